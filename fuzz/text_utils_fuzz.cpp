// Runs every text edit on arbitrary bytes and checks what each promises.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "text/fixed_text.h"
#include "text/text_utils.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// The input as a text: up to its first zero byte, in a buffer of exactly its
// size so that the sanitizer sees any step past the terminator.
std::string Run(void (*edit)(char*), const std::string& text) {
  char* buf = static_cast<char*>(std::malloc(text.size() + 1));
  std::memcpy(buf, text.c_str(), text.size() + 1);
  edit(buf);
  std::string result(buf);
  std::free(buf);
  Check(result.size() <= text.size());
  return result;
}

// true when no character of text, read character by character, is one that
// matches.
template <typename Match>
bool NoCharacter(const std::string& text, Match match) {
  for (size_t i = 0; i < text.size();) {
    const size_t n = Cp932CharLength(text, i);
    if (match(std::string_view(text).substr(i, n))) return false;
    i += n;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::string text(bytes.c_str());

  auto unquoted = UnquoteArg(bytes);
  Check(unquoted.has_value() == (bytes.size() <= 1023));
  if (unquoted) Check(unquoted->size() <= bytes.size());
  SjisToWide(bytes);
  std::u16string wide(size / 2, u'\0');
  std::memcpy(wide.data(), data, wide.size() * 2);
  WideToSjis(wide);

  const std::string blanks = Run(BlankToUnderscore, text);
  Check(blanks.size() == text.size());
  Check(NoCharacter(blanks, [](std::string_view c) { return c == " " || c == ","; }));
  const std::string sanitized = Run(SanitizeFileName, text);
  Check(sanitized.size() == text.size());
  Check(NoCharacter(sanitized, [](std::string_view c) { return c.size() == 1 && std::strchr("\\/:;*?\"<>|", c[0]); }));
  const std::string spaces = Run(RemoveSpaces, text);
  Check(NoCharacter(spaces, [](std::string_view c) { return c == " "; }));
  const std::string full = Run(FullSpaceToUnderscore, text);
  Check(NoCharacter(full, [](std::string_view c) { return c == "\x81\x40"; }));
  // Folded characters are single bytes, so the characters behind them keep
  // their boundaries and a second fold finds nothing more.
  const std::string folded = Run(FoldFullWidth, text);
  Check(Run(FoldFullWidth, folded) == folded);
  return 0;
}
