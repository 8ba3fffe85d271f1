#pragma once
// A command the system starts at every logon of this user, under a name of
// ours. Windows keeps it in the user's Run key (no rights beyond the user's
// own); POSIX systems start such things through their service manager (the
// systemd user unit of the package), so there is nothing here for them.

#include <optional>
#include <string>
#include <string_view>

// Where the system keeps them, in words for a message (UTF-8); empty where
// this is not supported.
extern const char kLogonCommandsPlace[];

// Sets (or replaces) the command line run at logon under name. false when it
// could not be written, or the platform has no such place.
bool SetLogonCommand(std::u16string_view name, std::u16string_view commandLine);

// Removes it. false when there was none or it could not be removed.
bool RemoveLogonCommand(std::u16string_view name);

// The command line kept under name, if any.
std::optional<std::u16string> LogonCommand(std::u16string_view name);

// How the user stops a watch started that way (UTF-8, one line, Japanese as
// every message of the program; nelvarin-cli's own lines take the English
// one outside a Japanese locale).
extern const char kStopStationHint[];
extern const char kStopStationHintEnglish[];
