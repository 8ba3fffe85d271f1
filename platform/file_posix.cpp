#include <cstring>

#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/sjis.h"

std::FILE* OpenFile(const char* cp932Path, const char* mode) {
  auto wide = SjisToWide(cp932Path);
  if (!wide || (wide->empty() && cp932Path[0] != '\0')) return nullptr;
  auto utf8 = Utf16ToUtf8(*wide);
  if (!utf8) return nullptr;
  return std::fopen(utf8->c_str(), mode);
}
