#pragma once
// A page the program wrote, parsed by a real HTML parser (gumbo), with the few
// look-ups the tests need: elements by id, tag and class, their text and
// attributes.

#include <gumbo.h>

#include <functional>
#include <string>
#include <vector>

class HtmlPage {
 public:
  explicit HtmlPage(const std::string& html) : m_html(html) {
    m_output = gumbo_parse_with_options(&kGumboDefaultOptions, m_html.data(), m_html.size());
  }
  ~HtmlPage() { gumbo_destroy_output(&kGumboDefaultOptions, m_output); }
  HtmlPage(const HtmlPage&) = delete;
  HtmlPage& operator=(const HtmlPage&) = delete;

  const GumboNode* root() const { return m_output->root; }
  // Parse errors gumbo counted (unclosed elements, stray end tags...).
  size_t ErrorCount() const { return m_output->errors.length; }

  static const char* Attribute(const GumboNode* node, const char* name) {
    if (node == nullptr || node->type != GUMBO_NODE_ELEMENT) return nullptr;
    const GumboAttribute* a = gumbo_get_attribute(&node->v.element.attributes, name);
    return a != nullptr ? a->value : nullptr;
  }

  static bool HasClass(const GumboNode* node, const std::string& cls) {
    const char* value = Attribute(node, "class");
    if (value == nullptr) return false;
    const std::string text = " " + std::string(value) + " ";
    return text.find(" " + cls + " ") != std::string::npos;
  }

  // Every element under node (node included) for which match holds, in document order.
  static std::vector<const GumboNode*> FindAll(const GumboNode* node,
                                               const std::function<bool(const GumboNode*)>& match) {
    std::vector<const GumboNode*> found;
    Walk(node, match, found);
    return found;
  }

  const GumboNode* ById(const std::string& id) const {
    auto found = FindAll(root(), [&](const GumboNode* n) {
      const char* value = Attribute(n, "id");
      return value != nullptr && id == value;
    });
    return found.empty() ? nullptr : found.front();
  }

  static std::vector<const GumboNode*> ByTag(const GumboNode* node, GumboTag tag) {
    if (node == nullptr) return {};
    return FindAll(node, [&](const GumboNode* n) { return n->v.element.tag == tag; });
  }
  // SVG elements have no tag of their own in gumbo: they are found by name.
  static std::vector<const GumboNode*> ByTagName(const GumboNode* node, const std::string& name) {
    if (node == nullptr) return {};
    return FindAll(node, [&](const GumboNode* n) {
      return n->v.element.original_tag.data != nullptr &&
             TagName(n) == name;
    });
  }
  static std::vector<const GumboNode*> ByClass(const GumboNode* node, const std::string& cls) {
    if (node == nullptr) return {};
    return FindAll(node, [&](const GumboNode* n) { return HasClass(n, cls); });
  }

  // The text of node and everything under it.
  static std::string Text(const GumboNode* node) {
    if (node == nullptr) return std::string();
    if (node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE) return node->v.text.text;
    if (node->type != GUMBO_NODE_ELEMENT) return std::string();
    std::string text;
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) text += Text(static_cast<const GumboNode*>(children.data[i]));
    return text;
  }

 private:
  static std::string TagName(const GumboNode* n) {
    GumboStringPiece piece = n->v.element.original_tag;
    gumbo_tag_from_original_text(&piece);
    return std::string(piece.data, piece.length);
  }

  static void Walk(const GumboNode* node, const std::function<bool(const GumboNode*)>& match,
                   std::vector<const GumboNode*>& found) {
    if (node == nullptr || node->type != GUMBO_NODE_ELEMENT) return;
    if (match(node)) found.push_back(node);
    const GumboVector& children = node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i) Walk(static_cast<const GumboNode*>(children.data[i]), match, found);
  }

  std::string m_html;
  GumboOutput* m_output;
};
