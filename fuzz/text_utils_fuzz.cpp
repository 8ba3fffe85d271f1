// Runs every text edit on arbitrary bytes and checks what each promises.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "report/fixed_text.h"
#include "report/text_utils.h"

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
  for (size_t i = 0; i < blanks.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(blanks[i]))) {
      ++i;
    } else {
      Check(blanks[i] != ' ' && blanks[i] != ',');
    }
  }
  const std::string sanitized = Run(SanitizeFileName, text);
  Check(sanitized.size() == text.size());
  const std::string spaces = Run(RemoveSpaces, text);
  for (size_t i = 0; i < spaces.size(); ++i) {
    if (IsLeadByte(static_cast<unsigned char>(spaces[i]))) {
      ++i;
    } else {
      Check(spaces[i] != ' ');
    }
  }
  const std::string full = Run(FullSpaceToUnderscore, text);
  Check(full.find("\x81\x40") == std::string::npos);
  Run(FoldFullWidth, text);
  return 0;
}
