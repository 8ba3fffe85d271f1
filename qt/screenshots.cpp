// Shows the main dialog and the about box as a user sees them and saves each
// window's picture as PNG into the folder given (qt/screenshots.sh runs this
// under Xvfb). The program folder is a temporary one with a chosen spectrum
// folder, so the pictures show a label and touch nothing of the user's.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/nelvarin_dlg.h"
#include "app/param_rec.h"
#include "qt/about_dlg.h"
#include "qt/main_dialog.h"

namespace {

bool Save(QWidget& window, const QString& file) {
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  QTest::qWait(300);
  return window.grab().save(file);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QTemporaryDir programFolder;
  if (!programFolder.isValid() || !QDir(programFolder.path()).mkpath(QStringLiteral("work"))) return 1;

  ParamRec pref;
  std::memset(&pref, 0, sizeof pref);
  std::strcpy(pref.atsFolderPath, "/home/station/spectra/2012/");
  pref.showPdf = 1;
  pref.atsPairing = 1;
  QFile prefFile(programFolder.filePath(QStringLiteral("work/Nelvarin.pref")));
  if (!prefFile.open(QIODevice::WriteOnly)) return 1;
  prefFile.write(reinterpret_cast<const char*>(&pref), sizeof pref);
  prefFile.close();

  QString program = programFolder.filePath(QStringLiteral("nelvarin"));
  std::u16string programFile(reinterpret_cast<const char16_t*>(program.utf16()), static_cast<size_t>(program.size()));
  MainDialog view;
  CNelvarinDlg dlg(view, &programFile);
  view.Attach(dlg);
  dlg.OnInitDialog();

  bool ok = Save(view, out + QStringLiteral("/main_dialog.png"));
  CAboutDlg about(view, &view);
  ok = Save(about, out + QStringLiteral("/about_box.png")) && ok;
  if (!ok) std::fprintf(stderr, "cannot grab the dialogs into %s\n", qPrintable(out));
  return ok ? 0 : 1;
}
