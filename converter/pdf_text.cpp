#include "converter/pdf_text.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>
#include <unistd.h>

#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace {

// MuPDF allocates through this, so that a file that would need more memory
// than the budget fails like any other broken file instead of taking the
// machine down. Each block carries its size in front.
struct MemoryBudget {
  size_t limit = 0;
  size_t used = 0;
};

constexpr size_t kHeader = 16;

void* BudgetMalloc(void* user, size_t size) {
  auto* budget = static_cast<MemoryBudget*>(user);
  if (size > budget->limit - budget->used) return nullptr;
  auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
  if (block == nullptr) return nullptr;
  std::memcpy(block, &size, sizeof size);
  budget->used += size;
  return block + kHeader;
}

void BudgetFree(void* user, void* ptr) {
  if (ptr == nullptr) return;
  auto* budget = static_cast<MemoryBudget*>(user);
  unsigned char* block = static_cast<unsigned char*>(ptr) - kHeader;
  size_t size;
  std::memcpy(&size, block, sizeof size);
  budget->used -= size;
  std::free(block);
}

void* BudgetRealloc(void* user, void* old, size_t size) {
  if (old == nullptr) return BudgetMalloc(user, size);
  if (size == 0) {
    BudgetFree(user, old);
    return nullptr;
  }
  auto* budget = static_cast<MemoryBudget*>(user);
  unsigned char* block = static_cast<unsigned char*>(old) - kHeader;
  size_t oldSize;
  std::memcpy(&oldSize, block, sizeof oldSize);
  if (size > oldSize && size - oldSize > budget->limit - budget->used) return nullptr;
  auto* grown = static_cast<unsigned char*>(std::realloc(block, size + kHeader));
  if (grown == nullptr) return nullptr;
  std::memcpy(grown, &size, sizeof size);
  budget->used = budget->used - oldSize + size;
  return grown + kHeader;
}

const char kTooMuchMemory[] = "needs more memory than allowed";

void IgnoreMessage(void*, const char*) {}

// Sets the cookie's abort flag when the time is up; MuPDF looks at it while
// it interprets a page. Should a page never come back to look, the process
// ends here: nothing has been written yet at that point.
class Watchdog {
 public:
  Watchdog(fz_cookie& cookie, std::chrono::milliseconds budget)
      : m_cookie(cookie), m_thread([this, budget] { Run(budget); }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_done = true;
    }
    m_wake.notify_one();
    m_thread.join();
  }

 private:
  void Run(std::chrono::milliseconds budget) {
    std::unique_lock<std::mutex> lock(m_mutex);
    if (m_wake.wait_for(lock, budget, [this] { return m_done; })) return;
    m_cookie.abort = 1;
    if (m_wake.wait_for(lock, std::chrono::milliseconds(1000), [this] { return m_done; })) return;
    static const char kMessage[] = "xdoc2txt: conversion did not finish in time\n";
    (void)!write(2, kMessage, sizeof kMessage - 1);
    _exit(3);
  }

  fz_cookie& m_cookie;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_done = false;
  std::thread m_thread;
};

size_t CountGlyphs(fz_stext_page* text) {
  size_t count = 0;
  for (fz_stext_block* block = text->first_block; block != nullptr; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line != nullptr; line = line->next) {
      for (fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next) {
        if (ch->c >= 0) ++count;
      }
    }
  }
  return count;
}

// The advances a page shows for one font at one size: the smallest step from
// a character to the next one drawn right behind it. For a font the PDF does
// not embed, MuPDF draws a stand-in whose own widths are not the PDF's; the
// steps between the characters are the PDF's, as its producer laid them out.
struct FontKey {
  const fz_font* font;
  float size;
  int c;
  bool operator==(const FontKey& o) const { return font == o.font && size == o.size && c == o.c; }
};

struct FontKeyHash {
  size_t operator()(const FontKey& k) const {
    size_t h = std::hash<const void*>()(k.font);
    h = h * 31 + std::hash<float>()(k.size);
    return h * 31 + std::hash<int>()(k.c);
  }
};

using StepTable = std::unordered_map<FontKey, float, FontKeyHash>;

// A step shorter than a tenth of the size is a glyph drawn over itself (a
// bold effect), not an advance.
bool DrawnRightBehind(const fz_stext_char* a, const fz_stext_char* b) {
  return b != nullptr && a->font == b->font && a->size == b->size && std::abs(b->origin.y - a->origin.y) < 0.01f &&
         b->origin.x - a->origin.x >= 0.1f * a->size;
}

// A character is at most this wide; a longer step is the character and a
// gap behind it (the end of a text run), not its advance.
float WidestAdvance(int c, float size) {
  const bool halfWidth = c < 0x2E80 || (c >= 0xFF61 && c <= 0xFF9F);
  return (halfWidth ? 1.0f : 1.25f) * size;
}

StepTable LearnSteps(fz_stext_page* text) {
  StepTable steps;
  for (fz_stext_block* block = text->first_block; block != nullptr; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line != nullptr; line = line->next) {
      for (fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next) {
        if (ch->c < 0 || !DrawnRightBehind(ch, ch->next)) continue;
        const float step = ch->next->origin.x - ch->origin.x;
        if (step > WidestAdvance(ch->c, ch->size)) continue;
        auto [it, added] = steps.try_emplace(FontKey{ch->font, ch->size, ch->c}, step);
        if (!added) it->second = std::min(it->second, step);
      }
    }
  }
  return steps;
}

bool IsStandIn(fz_font* font) { return font != nullptr && fz_font_flags(font)->ft_substitute; }

// How far the character moves the pen: a font of the PDF's own says so in
// the character's box. A stand-in's box is the stand-in's, which differs from
// one system's fonts to another's, so the steps on the page tell instead,
// where the character is followed by another; else it is not known (0), and
// the layout takes it as fixed-pitch.
float AdvanceOf(const fz_stext_char* ch, const StepTable& steps) {
  if (IsStandIn(ch->font)) {
    auto it = steps.find(FontKey{ch->font, ch->size, ch->c});
    return it != steps.end() ? it->second : 0;
  }
  const float box = ch->quad.lr.x - ch->quad.ll.x;
  return box > 0 ? box : 0;
}

// The font's own blank, scaled to size: 0 when it has none. MuPDF reports a
// glyph it cannot measure by throwing; such a font tells no blank.
float OwnBlank(fz_context* ctx, fz_font* font, float size) {
  float width = 0;
  fz_var(width);
  fz_try(ctx) {
    const int glyph = fz_encode_character(ctx, font, ' ');
    if (glyph > 0) width = fz_advance_glyph(ctx, font, glyph, 0) * size;
  }
  fz_catch(ctx) { width = 0; }
  return width;
}

// The width of a blank in each character's font: as the page draws one, or
// as the font's own blank is wide (not a stand-in's); 0 when neither tells.
class Blanks {
 public:
  Blanks(fz_context* ctx, const StepTable& steps) : m_ctx(ctx), m_steps(steps) {}

  float Of(const fz_stext_char* ch) {
    const FontKey key{ch->font, ch->size, ' '};
    auto it = m_known.find(key);
    if (it != m_known.end()) return it->second;
    float width = 0;
    if (auto step = m_steps.find(key); step != m_steps.end()) {
      width = step->second;
    } else if (ch->font != nullptr && !IsStandIn(ch->font)) {
      width = OwnBlank(m_ctx, ch->font, ch->size);
    }
    m_known.emplace(key, width);
    return width;
  }

 private:
  fz_context* m_ctx;
  const StepTable& m_steps;
  StepTable m_known;
};

void CollectGlyphs(fz_context* ctx, fz_stext_page* text, PageGlyphs& glyphs) {
  const StepTable steps = LearnSteps(text);
  Blanks blanks(ctx, steps);
  for (fz_stext_block* block = text->first_block; block != nullptr; block = block->next) {
    if (block->type != FZ_STEXT_BLOCK_TEXT) continue;
    for (fz_stext_line* line = block->u.t.first_line; line != nullptr; line = line->next) {
      for (fz_stext_char* ch = line->first_char; ch != nullptr; ch = ch->next) {
        if (ch->c < 0) continue;
        glyphs.push_back(Glyph{ch->origin.x, ch->origin.y, ch->size, static_cast<char32_t>(ch->c),
                               AdvanceOf(ch, steps), blanks.Of(ch)});
      }
    }
  }
}

}  // namespace

// Opens the document and counts its pages; the failure's reason, or null.
const char* OpenDocument(fz_context* ctx, const std::string& path, pdf_document*& docOut, int& pageCount) {
  pdf_document* doc = nullptr;
  const char* failure = nullptr;
  fz_var(doc);
  fz_var(failure);
  fz_try(ctx) {
    doc = pdf_open_document(ctx, path.c_str());
    if (pdf_needs_password(ctx, doc)) {
      failure = "encrypted";
    } else {
      pageCount = pdf_count_pages(ctx, doc);
    }
  }
  fz_catch(ctx) { failure = fz_caught(ctx) == FZ_ERROR_MEMORY ? kTooMuchMemory : "not a readable PDF"; }
  docOut = doc;
  return failure;
}

// One page's text. Kept out of the page loop: the loop's variables would
// otherwise live across MuPDF's setjmp.
fz_stext_page* LoadPageText(fz_context* ctx, pdf_document* doc, int index, const fz_stext_options& options,
                            fz_cookie& cookie, const char*& failure) {
  fz_page* page = nullptr;
  fz_stext_page* text = nullptr;
  fz_device* device = nullptr;
  fz_var(page);
  fz_var(text);
  fz_var(device);
  fz_try(ctx) {
    page = fz_load_page(ctx, reinterpret_cast<fz_document*>(doc), index);
    text = fz_new_stext_page(ctx, fz_bound_page(ctx, page));
    device = fz_new_stext_device(ctx, text, &options);
    fz_run_page(ctx, page, device, fz_identity, &cookie);
    fz_close_device(ctx, device);
  }
  fz_always(ctx) {
    fz_drop_device(ctx, device);
    fz_drop_page(ctx, page);
  }
  fz_catch(ctx) {
    if (cookie.abort) {
      failure = "conversion did not finish in time";
    } else {
      failure = fz_caught(ctx) == FZ_ERROR_MEMORY ? kTooMuchMemory : "damaged page";
    }
  }
  return text;
}

struct PdfPages::State {
  explicit State(const PdfLimits& l) : limits(l), budget{l.maxMemoryBytes, 0} {
    std::memset(&cookie, 0, sizeof cookie);
    std::memset(&options, 0, sizeof options);
    options.flags = FZ_STEXT_PRESERVE_WHITESPACE | FZ_STEXT_INHIBIT_SPACES;
  }
  ~State() {
    if (ctx != nullptr) {
      pdf_drop_document(ctx, doc);
      fz_drop_context(ctx);
    }
  }

  PdfLimits limits;
  MemoryBudget budget;
  fz_alloc_context alloc{&budget, BudgetMalloc, BudgetRealloc, BudgetFree};
  fz_context* ctx = nullptr;
  pdf_document* doc = nullptr;
  fz_cookie cookie;
  fz_stext_options options;
  std::chrono::steady_clock::time_point deadline;
  std::unique_ptr<Watchdog> watchdog;
};

PdfPages::PdfPages(const PdfLimits& limits) : m_state(std::make_unique<State>(limits)) {}

PdfPages::~PdfPages() {
  // The watchdog first: it must not fire into a context that is gone.
  m_state->watchdog.reset();
}

int PdfPages::Open(const std::string& path, std::string& error) {
  State& st = *m_state;
  std::error_code ec;
  // The path is UTF-8 on every platform (MuPDF opens it as such on Windows).
  const std::filesystem::path fsPath(std::u8string(path.begin(), path.end()));
  const auto status = std::filesystem::status(fsPath, ec);
  if (ec || !std::filesystem::exists(status)) {
    error = "file not found";
    return -1;
  }
  if (!std::filesystem::is_regular_file(status)) {
    error = "not a file";
    return -1;
  }
  const auto fileBytes = std::filesystem::file_size(fsPath, ec);
  if (ec) {
    error = "cannot read the file";
    return -1;
  }
  if (fileBytes > st.limits.maxFileBytes) {
    error = "file too large";
    return -1;
  }

  st.ctx = fz_new_context(&st.alloc, nullptr, 32u << 20);
  if (st.ctx == nullptr) {
    error = kTooMuchMemory;
    return -1;
  }
  fz_set_warning_callback(st.ctx, IgnoreMessage, nullptr);
  fz_set_error_callback(st.ctx, IgnoreMessage, nullptr);
  st.deadline = std::chrono::steady_clock::now() + st.limits.timeBudget;
  st.watchdog = std::make_unique<Watchdog>(st.cookie, st.limits.timeBudget);

  const char* failure = OpenDocument(st.ctx, path, st.doc, m_pageCount);
  if (failure == nullptr && m_pageCount <= 0) failure = "no pages";
  if (failure == nullptr && m_pageCount > st.limits.maxPages) failure = "too many pages";
  if (failure != nullptr) {
    error = failure;
    return -1;
  }
  return 0;
}

int PdfPages::ReadPage(int index, PageGlyphs& glyphs, std::string& error) {
  State& st = *m_state;
  // What the last page held goes first, so that it does not count twice.
  PageGlyphs().swap(glyphs);
  if (st.doc == nullptr || index < 0 || index >= m_pageCount) {
    error = "no such page";
    return -1;
  }
  if (std::chrono::steady_clock::now() > st.deadline) {
    error = "conversion did not finish in time";
    return -1;
  }
  // A stext page and device per PDF page; a page that throws fails the file,
  // because half a report read as a whole one would go unnoticed.
  const char* failure = nullptr;
  fz_stext_page* text = LoadPageText(st.ctx, st.doc, index, st.options, st.cookie, failure);
  if (failure == nullptr && st.cookie.abort) failure = "conversion did not finish in time";
  if (failure == nullptr && st.cookie.errors > 0) failure = "damaged page";
  if (failure == nullptr) {
    // The glyphs and their layout live outside MuPDF's allocator but within
    // the same budget: a page of millions of glyphs is refused before it
    // takes the machine.
    const size_t count = CountGlyphs(text);
    const size_t room = st.budget.limit - st.budget.used;
    if (count > room / (sizeof(Glyph) + kLayoutBytesPerGlyph)) {
      failure = "text too large";
    } else {
      glyphs.reserve(count);
      CollectGlyphs(st.ctx, text, glyphs);
    }
  }
  fz_drop_stext_page(st.ctx, text);
  if (failure != nullptr) {
    PageGlyphs().swap(glyphs);
    error = failure;
    return -1;
  }
  return 0;
}

int PdfPages::Finish(std::string& error) {
  State& st = *m_state;
  // MuPDF rebuilds a broken cross-reference table quietly; such a file is
  // most often one cut short while it was copied, with pages missing.
  if (st.doc != nullptr && pdf_was_repaired(st.ctx, st.doc)) {
    error = "damaged file";
    return -1;
  }
  return 0;
}

int ReadPdfGlyphs(const std::string& path, const PdfLimits& limits, std::vector<PageGlyphs>& pages,
                  std::string& error) {
  pages.clear();
  PdfPages pdf(limits);
  int result = pdf.Open(path, error);
  for (int i = 0; result == 0 && i < pdf.pageCount(); ++i) {
    pages.emplace_back();
    result = pdf.ReadPage(i, pages.back(), error);
  }
  if (result == 0) result = pdf.Finish(error);
  if (result != 0) pages.clear();
  return result;
}
