/*
 * Name checks on the text alone, without touching the disk. One template compares endings for
 * UTF-16 and UTF-8 alike, and the folder rule first cuts a path down to its last part.
 */
#include "text/file_kind.h"

#include <type_traits>

namespace {

template <typename Char>
bool EndsWithNoCaseOf(std::basic_string_view<Char> text, std::u16string_view end) {
  if (text.size() < end.size()) return false;
  for (size_t i = 0; i < end.size(); ++i) {
    // Going through the unsigned type keeps a UTF-8 byte such as 0xE3 at 0x00E3 where char is
    // signed.
    char16_t a = static_cast<char16_t>(static_cast<std::make_unsigned_t<Char>>(text[text.size() - end.size() + i]));
    if (a >= u'A' && a <= u'Z') a = static_cast<char16_t>(a - u'A' + u'a');
    if (a != end[i]) return false;
  }
  return true;
}

template <typename Char>
bool IsPdfNameOf(std::basic_string_view<Char> name) {
  // Only the last part of a path is the file's name.
  for (size_t i = name.size(); i > 0; --i) {
    if (name[i - 1] == Char('/') || name[i - 1] == Char('\\')) {
      name.remove_prefix(i);
      break;
    }
  }
  // ".pdf" alone has 4 characters and fails; "a.pdf" has 5 and passes.
  return name.size() > 4 && EndsWithNoCaseOf(name, u".pdf");
}

}  // namespace

bool EndsWithNoCase(std::u16string_view text, std::u16string_view end) { return EndsWithNoCaseOf(text, end); }

bool EndsInPdf(std::u16string_view path) { return EndsWithNoCaseOf(path, u"pdf"); }

bool IsPdfName(std::u16string_view name) { return IsPdfNameOf(name); }

bool IsPdfName(std::string_view utf8Name) { return IsPdfNameOf(utf8Name); }
