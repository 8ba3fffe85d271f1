#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include "platform/codepage.h"
#include "platform/terminal.h"

bool IsTerminal(int stream) { return _isatty(stream) != 0; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> args;
  for (int i = 0; i < count; ++i) {
    const std::u16string_view arg(reinterpret_cast<const char16_t*>(wide[i]), wcslen(wide[i]));
    // An argument with a lone surrogate has no UTF-8 form; it stays as the
    // C runtime gave it, and the command reports the path it cannot use.
    auto utf8 = Utf16ToUtf8(arg);
    args.push_back(utf8 ? *utf8 : (i < argc ? std::string(argv[i]) : std::string()));
  }
  LocalFree(wide);
  return args;
}

void UseUtf8Console() {
  SetConsoleOutputCP(CP_UTF8);
}
