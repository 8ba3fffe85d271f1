/*
 * Keeps logon commands as string values under the current user's Run key, one value per name.
 * Setting and removing open the key for writing and close it again before they return, while a
 * lookup reads through the predefined root and has no handle to close. A registry call that fails
 * ends as false or no result.
 */
#include "platform/autostart.h"

#include <windows.h>

#include <string>

#include "platform/fault_seam.h"

const char kLogonCommandsPlace[] = "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const char kStopStationHint[] = "通知領域の Nelvarin のアイコンのメニューで「見張りを止める」を選んでください";
const char kStopStationHintEnglish[] =
    "choose \"見張りを止める\" (stop the watch) in the menu of the Nelvarin icon in the notification area";

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

}  // namespace

bool SetLogonCommand(std::u16string_view name, std::u16string_view commandLine) {
  HKEY key;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return false;
  const std::wstring value = Wide(name), data = Wide(commandLine);
  BeforeFileChange();
  // The size is in bytes and counts the terminator: a command of 10 units gives (10 + 1) * 2 = 22.
  const LONG written = RegSetValueExW(key, value.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                      static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
  return written == ERROR_SUCCESS;
}

bool RemoveLogonCommand(std::u16string_view name) {
  HKEY key;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS) return false;
  const std::wstring value = Wide(name);
  const LONG removed = RegDeleteValueW(key, value.c_str());
  RegCloseKey(key);
  return removed == ERROR_SUCCESS;
}

std::optional<std::u16string> LogonCommand(std::u16string_view name) {
  const std::wstring value = Wide(name);
  DWORD bytes = 0;
  // Without a buffer this call only asks for the size in bytes, terminator included.
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, value.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes < sizeof(wchar_t))
    return std::nullopt;
  std::wstring data(bytes / sizeof(wchar_t), L'\0');
  // A value that has grown since the size was asked no longer fits, and the call fails rather than
  // give a part.
  if (RegGetValueW(HKEY_CURRENT_USER, kRunKey, value.c_str(), RRF_RT_REG_SZ, nullptr, data.data(), &bytes) !=
      ERROR_SUCCESS)
    return std::nullopt;
  // Drops the terminator that the size counted: 22 bytes make 11 units, cut to 10 here.
  data.resize(wcsnlen(data.c_str(), data.size()));
  return std::u16string(data.begin(), data.end());
}
