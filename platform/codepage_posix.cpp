#include "platform/codepage.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>

namespace {

// One conversion object per direction and thread: opening one costs more
// than most conversions, and an object must not be shared between threads.
class Converter {
 public:
  Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
  ~Converter() {
    if (ok()) iconv_close(m_cd);
  }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
  // Back to the initial state, whatever an earlier conversion left behind.
  iconv_t Fresh() {
    iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
    return m_cd;
  }

 private:
  iconv_t m_cd;
};

enum class Direction { kCp932ToUtf16, kUtf16ToCp932 };

Converter& ConverterFor(Direction direction) {
  thread_local Converter toUtf16("UTF-16LE", "CP932");
  thread_local Converter toCp932("CP932", "UTF-16LE");
  return direction == Direction::kCp932ToUtf16 ? toUtf16 : toCp932;
}

// One iconv run over the whole input; any byte or character that does not
// convert fails the whole conversion.
template <typename Out, typename In>
std::optional<Out> Convert(Direction direction, const In& in) {
  Converter& converter = ConverterFor(direction);
  if (!converter.ok()) return std::nullopt;
  iconv_t cd = converter.Fresh();
  using OutUnit = typename Out::value_type;
  const size_t inBytes = in.size() * sizeof(typename In::value_type);
  std::string buf(inBytes * 2 + 16, '\0');
  char* inPtr = const_cast<char*>(reinterpret_cast<const char*>(in.data()));
  size_t inLeft = inBytes;
  char* outPtr = buf.data();
  size_t outLeft = buf.size();
  bool ok = true;
  while (inLeft > 0) {
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (r == static_cast<size_t>(-1)) {
      if (errno == E2BIG) {
        size_t used = buf.size() - outLeft;
        buf.resize(buf.size() * 2);
        outPtr = buf.data() + used;
        outLeft = buf.size() - used;
        continue;
      }
      ok = false;
      break;
    }
    // glibc counts characters it replaced by a substitute as irreversible;
    // a substitute is a character that did not convert.
    if (r != 0) {
      ok = false;
      break;
    }
  }
  if (ok) {
    size_t r = iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    if (r == static_cast<size_t>(-1)) ok = false;
  }
  if (!ok) return std::nullopt;
  const size_t outBytes = buf.size() - outLeft;
  Out out(outBytes / sizeof(OutUnit), OutUnit{});
  std::memcpy(out.data(), buf.data(), outBytes - outBytes % sizeof(OutUnit));
  return out;
}

}  // namespace

std::optional<std::u16string> Cp932ToUtf16(std::string_view cp932) {
  if (cp932.empty()) return std::u16string();
  // Code page 932 keeps ASCII as it is; most names and paths are nothing else.
  if (std::all_of(cp932.begin(), cp932.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
    return std::u16string(cp932.begin(), cp932.end());
  return Convert<std::u16string>(Direction::kCp932ToUtf16, cp932);
}

std::optional<std::string> Utf16ToCp932(std::u16string_view utf16) {
  if (utf16.empty()) return std::string();
  const bool ascii = std::all_of(utf16.begin(), utf16.end(), [](char16_t u) { return u < 0x80; });
  if (ascii) return std::string(utf16.begin(), utf16.end());
  auto cp932 = Convert<std::string>(Direction::kUtf16ToCp932, utf16);
  if (!cp932) return std::nullopt;
  // glibc gives some characters the bytes of another one (〜 U+301C becomes
  // the bytes of ～ U+FF5E, ¥ becomes '\'). Read back, such a name would be
  // another file's, so a text that does not come back whole does not convert,
  // as on Windows without best-fit mapping.
  if (Cp932ToUtf16(*cp932) != utf16) return std::nullopt;
  return cp932;
}
