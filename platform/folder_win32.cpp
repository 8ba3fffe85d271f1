#include "platform/folder.h"

#include <windows.h>
#include <shlobj.h>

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

std::optional<std::u16string> UserStateFolderPath() {
  // The environment first, as every program of the user's sees it (and a
  // test can set it); the shell's answer where it is not set.
  std::wstring base;
  DWORD units = GetEnvironmentVariableW(L"LOCALAPPDATA", nullptr, 0);
  if (units > 1) {
    base.resize(units);
    DWORD n = GetEnvironmentVariableW(L"LOCALAPPDATA", base.data(), units);
    base.resize(n < units ? n : 0);
  }
  if (base.empty()) {
    wchar_t buf[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, buf) != S_OK) return std::nullopt;
    base = buf;
  }
  // Only a full path: a relative one would put the data wherever we started.
  const bool full = base.size() >= 3 && base[1] == L':' && (base[2] == L'\\' || base[2] == L'/');
  const bool unc = base.size() >= 3 && base[0] == L'\\' && base[1] == L'\\';
  if (!full && !unc) return std::nullopt;
  if (base.back() != L'\\') base += L'\\';
  base += L"Nelvarin";
  return std::u16string(reinterpret_cast<const char16_t*>(base.data()), base.size());
}
