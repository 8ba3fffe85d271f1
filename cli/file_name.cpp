#include "cli/file_name.h"

#include <optional>

#include "platform/codepage.h"

// Bytes that are not UTF-8 still give a name, so that the file reaches the
// batch, which counts and logs it as a failed report instead of the run
// leaving it out and ending with success.
std::u16string FileNameToUtf16(std::string_view bytes, bool& lossy) {
  std::u16string out;
  size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    auto piece = i + len <= bytes.size() ? Utf8ToUtf16(bytes.substr(i, len)) : std::nullopt;
    if (piece) {
      out += *piece;
      i += len;
    } else {
      out += u'\xFFFD';
      lossy = true;
      ++i;
    }
  }
  return out;
}
