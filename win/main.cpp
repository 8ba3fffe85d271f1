// Nelvarin.exe: the main dialog, or with a path on the command line the
// one-shot processing of that report.

#include <windows.h>
#include <commctrl.h>

#include <string>

#include "app/nelvarin_dlg.h"
#include "app/startup.h"
#include "platform/folder.h"
#include "win/main_dialog.h"
#include "win/win_message_boxes.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR commandLine, int) {
  INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_WIN95_CLASSES};
  InitCommonControlsEx(&controls);

  // The same mutex as nelvarin-cli.exe: one of the two at a time. Start-up's
  // messages come before the dialog is shown: boxes of their own.
  WinMessageBoxes boxes;
  std::optional<AppContext> started = StartApp(boxes, ProgramFilePath().value_or(std::u16string()));
  if (!started) return 0;

  WinMainDialog view(instance);
  CNelvarinDlg dlg(view, std::move(*started));
  view.Attach(dlg);

  // The text after the program's name is one path, blanks and all.
  const std::u16string line(reinterpret_cast<const char16_t*>(commandLine != nullptr ? commandLine : L""));
  // A path that code page 932 cannot hold was refused with a message; the
  // user asked for that one file, so there is nothing left to do.
  if (!line.empty() && !dlg.SetCommandLine(line)) return 0;

  view.DoModal();
  return 0;
}
