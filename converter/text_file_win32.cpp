#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <system_error>

#include "converter/output_path.h"
#include "converter/text_file.h"
#include "platform/codepage.h"
#include "platform/file_ops.h"

namespace {

std::wstring Wide(const std::string& utf8) {
  const auto utf16 = Utf8ToUtf16(utf8);
  if (!utf16) return std::wstring();
  return std::wstring(utf16->begin(), utf16->end());
}

std::string LastError() { return std::system_category().message(static_cast<int>(GetLastError())); }

bool WriteAll(HANDLE file, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return true;
}

}  // namespace

int WriteTextFile(const std::string& target, const std::string& text, std::string& error) {
  const std::wstring wideTarget = Wide(target);
  if (wideTarget.empty()) {
    error = "cannot create the text file: the path is not UTF-8";
    return -1;
  }
  // The random part takes the place of the X's of the POSIX pattern; CREATE_NEW
  // never opens a file that another run made under the same name.
  std::string pattern = TemporarySibling(target);
  pattern.resize(pattern.size() - 6);
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring temp;
  for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = Wide(pattern + RandomNamePart().substr(0, 6));
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (file == INVALID_HANDLE_VALUE) {
    error = "cannot create the text file: " + LastError();
    return -1;
  }
  // No flush to the disk: a text is made again from its PDF at will and read
  // at once by whoever asked for it; the move alone keeps a reader from ever
  // seeing half a text.
  bool ok = WriteAll(file, text);
  if (!CloseHandle(file)) ok = false;
  if (ok) ok = MoveFileExW(temp.c_str(), wideTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    error = "cannot write the text file: " + LastError();
    DeleteFileW(temp.c_str());
    return -1;
  }
  return 0;
}

void RemoveTextFile(const std::string& path) {
  const std::wstring wide = Wide(path);
  if (!wide.empty()) DeleteFileW(wide.c_str());
}

bool WriteStandardOutput(const std::string& bytes) {
  // The text carries its own CR LF ends; text mode would double the CRs.
  _setmode(1, _O_BINARY);
  return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() && std::fflush(stdout) == 0;
}
