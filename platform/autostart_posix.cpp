/*
 * Stubs for POSIX: setting and removing report false and a lookup gives no result, so callers need
 * no platform check of their own.
 */
#include "platform/autostart.h"

const char kLogonCommandsPlace[] = "";
const char kStopStationHint[] = "サービスなら: systemctl --user stop nelvarin-watch";
const char kStopStationHintEnglish[] = "as a service: systemctl --user stop nelvarin-watch";

bool SetLogonCommand(std::u16string_view, std::u16string_view) { return false; }
bool RemoveLogonCommand(std::u16string_view) { return false; }
std::optional<std::u16string> LogonCommand(std::u16string_view) { return std::nullopt; }
