#include "platform/folder.h"

#include <windows.h>

#include <string>

#include "platform/fault_seam.h"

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

std::optional<std::u16string> CurrentFolderPath() {
  DWORD units = GetCurrentDirectoryW(0, nullptr);
  if (units == 0) return std::nullopt;
  std::wstring buf(units, L'\0');
  DWORD n = GetCurrentDirectoryW(units, buf.data());
  if (n == 0 || n >= units) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(buf.data()), n);
}

CreateFolderResult CreateFolder(std::u16string_view path) {
  std::u16string text(path);
  const wchar_t* wide = reinterpret_cast<const wchar_t*>(text.c_str());
  BeforeFileChange();
  if (CreateDirectoryW(wide, nullptr)) return CreateFolderResult::kCreated;
  if (GetLastError() != ERROR_ALREADY_EXISTS) return CreateFolderResult::kFailed;
  DWORD attributes = GetFileAttributesW(wide);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return CreateFolderResult::kExists;
  return CreateFolderResult::kFailed;
}

int RemoveEmptyFolder(std::u16string_view path) {
  std::u16string text(path);
  return RemoveDirectoryW(reinterpret_cast<const wchar_t*>(text.c_str())) ? 0 : -1;
}

// The program folder is the user's own on Windows (the zip is unpacked where
// the user can write), so no other place is looked for.
std::optional<std::u16string> UserStateFolderPath() { return std::nullopt; }
