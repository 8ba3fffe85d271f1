// A file name from the command line or a folder listing, as bytes: UTF-8 as a
// rule, code page 932 from a Windows share, or anything. It becomes the UTF-16
// path of the drop and then the code page 932 path the processing works on.
// Valid UTF-8 converts exactly; other bytes only ever become U+FFFD, so that
// no separator is gained or lost and no name turns into another valid one.

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "cli/file_name.h"
#include "fuzz/fuzz_support.h"
#include "platform/codepage.h"

namespace {

template <typename Text, typename Char>
size_t Count(const Text& text, Char c) {
  size_t n = 0;
  for (auto x : text) n += x == c;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  bool lossy = false;
  const std::u16string wide = FileNameToUtf16(bytes, lossy);
  Check(wide.size() <= bytes.size());
  Check(Count(wide, u'/') == Count(bytes, '/'));
  Check(Count(wide, u'\0') == Count(bytes, '\0'));
  Check(Utf16ToUtf8(wide).has_value());  // never half a surrogate pair

  const auto exact = Utf8ToUtf16(bytes);
  if (exact) {
    Check(!lossy);
    Check(wide == *exact);
    Check(Utf16ToUtf8(wide).value() == bytes);
  } else {
    Check(lossy);
    Check(wide.find(u'\xFFFD') != std::u16string::npos);
  }

  // The path the processing works on: a lossy name has none, and a name that
  // has one converts back to the same characters.
  const auto narrow = WideToSjis(wide);
  if (narrow && !narrow->empty()) {
    Check(!lossy);
    Check(Count(*narrow, '/') == Count(bytes, '/'));
    const auto back = SjisToWide(*narrow);
    Check(back.has_value() && *back == wide);
  }

  return 0;
}
