// Decodes arbitrary bytes as the file names the command line's folders hold,
// and checks that valid UTF-8 comes through unchanged and anything else is
// marked lossy with one replacement character per undecodable byte at most.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "cli/process_command.h"
#include "platform/codepage.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bool lossy = false;
  const std::u16string decoded = FileNameToUtf16(bytes, lossy);
  Check(decoded.size() <= bytes.size());
  const auto whole = Utf8ToUtf16(bytes);
  if (whole) {
    Check(!lossy);
    Check(decoded == *whole);
  }
  if (!lossy) {
    const auto back = Utf16ToUtf8(decoded);
    Check(back.has_value() && *back == bytes);
  } else {
    Check(decoded.find(u'\xFFFD') != std::u16string::npos);
  }
  return 0;
}
