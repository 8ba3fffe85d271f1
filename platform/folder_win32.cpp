#include "platform/folder.h"

#include <windows.h>

namespace {
constexpr DWORD kModulePathUnits = 1024;
}

std::optional<std::u16string> ProgramFilePath() {
  wchar_t buf[kModulePathUnits];
  DWORD n = GetModuleFileNameW(nullptr, buf, kModulePathUnits);
  // A result that fills the buffer has been cut off.
  if (n == 0 || n >= kModulePathUnits) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(buf), n);
}

CreateFolderResult CreateFolder(std::u16string_view path) {
  std::u16string text(path);
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(text.c_str());
  if (CreateDirectoryW(wide, nullptr)) return CreateFolderResult::kCreated;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return CreateFolderResult::kFailed;
  DWORD attributes = GetFileAttributesW(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return CreateFolderResult::kExists;
  return CreateFolderResult::kFailed;
}
