#include <string>

#include "platform/file.h"
#include "report/text_utils.h"

std::FILE* OpenFile(const char* cp932Path, const char* mode) {
  auto wide = SjisToWide(cp932Path);
  if (!wide || (wide->empty() && cp932Path[0] != '\0')) return nullptr;
  std::wstring wmode(mode, mode + std::char_traits<char>::length(mode));
  return _wfopen(reinterpret_cast<const wchar_t*>(wide->c_str()), wmode.c_str());
}
