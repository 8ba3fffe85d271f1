// nelvarin: the main dialog, or with a path on the command line the one-shot
// processing of that report.

#include <QApplication>
#include <QIcon>
#include <QStringList>
#include <string>

#include "app/nelvarin_dlg.h"
#include "app/startup.h"
#include "platform/folder.h"
#include "qt/main_dialog.h"
#include "qt/qt_message_boxes.h"
#include "qt/qt_translations.h"
#include "qt/resources.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QtTranslations translations;
  LoadNelvarinResources();
  QIcon icon;
  for (const char* size : {"icon16.png", "icon.png", "icon48.png"}) {
    icon.addFile(QStringLiteral(":/nelvarin/") + QString::fromLatin1(size));
  }
  QApplication::setWindowIcon(icon);

  // Start-up's messages come before the dialog is shown: boxes of their own.
  QtMessageBoxes boxes;
  std::optional<AppContext> started = StartApp(boxes, ProgramFilePath().value_or(std::u16string()));
  if (!started) return 0;

  MainDialog view;
  CNelvarinDlg dlg(view, std::move(*started));
  view.Attach(dlg);

  // The arguments are a batch of files, unless joined again at their blanks
  // they name one file (a path the shell split at its blanks).
  QStringList args = QCoreApplication::arguments();
  args.removeFirst();
  QString commandLine = args.join(QLatin1Char(' '));
  auto u16 = [](const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
  };
  if (!commandLine.isEmpty()) {
    std::vector<std::u16string> split;
    for (const QString& arg : args) split.push_back(u16(arg));
    // A path that code page 932 cannot hold was refused with a message; the
    // user asked for that one file, so there is nothing left to do.
    if (!dlg.SetCommandLineArguments(u16(commandLine), split)) return 1;
  }

  dlg.OnInitDialog();
  if (!view.Ended()) view.exec();
  return dlg.m_ExitStatus;
}
