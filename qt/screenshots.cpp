// Shows the main dialog, the about box, the spectrum file picker, a question
// box and one-shot mode's window as a user sees them and saves each window's
// picture as PNG into the folder given (qt/screenshots.sh runs this under
// Xvfb, in Japanese). The program folder is a temporary one with a chosen
// spectrum folder, so the pictures show a label and touch nothing of the
// user's.

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPixmap>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "app/nelvarin_dlg.h"
#include "app/param_rec.h"
#include "qt/about_dlg.h"
#include "qt/main_dialog.h"
#include "qt/qt_message_boxes.h"
#include "qt/qt_translations.h"

namespace {

bool Grab(QWidget& window, const QString& file) {
  if (!QTest::qWaitForWindowExposed(&window)) return false;
  QTest::qWait(300);
  return window.grab().save(file);
}

bool Save(QWidget& window, const QString& file) {
  window.show();
  return Grab(window, file);
}

// Runs action, which opens a modal window, grabs that window into file and
// then closes it with close.
bool SaveModal(const std::function<void()>& action, const QString& file, const std::function<void(QWidget*)>& close) {
  bool saved = false;
  std::function<void()> poll = [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr) {
      QTimer::singleShot(20, poll);
      return;
    }
    saved = Grab(*modal, file);
    close(modal);
  };
  QTimer::singleShot(0, poll);
  action();
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QtTranslations translations;
  QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QTemporaryDir programFolder;
  if (!programFolder.isValid() || !QDir(programFolder.path()).mkpath(QStringLiteral("work"))) return 1;

  // A spectrum folder with a few files, for the picker to open in.
  QString spectra = programFolder.filePath(QStringLiteral("spectra/2012"));
  if (!QDir().mkpath(spectra)) return 1;
  for (const char* name : {"S20120408_102030.ats", "S20120408_134501.ats", "S20120409_090000.ats"}) {
    QFile spectrum(spectra + QLatin1Char('/') + QString::fromLatin1(name));
    if (!spectrum.open(QIODevice::WriteOnly)) return 1;
  }

  ParamRec pref;
  std::memset(&pref, 0, sizeof pref);
  QByteArray folder = (spectra + QLatin1Char('/')).toUtf8();
  if (folder.size() >= static_cast<qsizetype>(sizeof pref.atsFolderPath)) return 1;
  std::memcpy(pref.atsFolderPath, folder.constData(), static_cast<size_t>(folder.size()));
  pref.showPdf = 1;
  pref.atsPairing = 1;
  QFile prefFile(programFolder.filePath(QStringLiteral("work/Nelvarin.pref")));
  if (!prefFile.open(QIODevice::WriteOnly)) return 1;
  prefFile.write(reinterpret_cast<const char*>(&pref), sizeof pref);
  prefFile.close();

  QString program = programFolder.filePath(QStringLiteral("nelvarin"));
  std::u16string programFile(reinterpret_cast<const char16_t*>(program.utf16()), static_cast<size_t>(program.size()));
  MainDialog view;
  CNelvarinDlg dlg(view, PrepareApp(view, programFile));
  view.Attach(dlg);
  dlg.OnInitDialog();

  bool ok = Save(view, out + QStringLiteral("/main_dialog.png"));
  CAboutDlg about(view, &view);
  ok = Save(about, out + QStringLiteral("/about_box.png")) && ok;
  about.hide();

  // The select button's picker, cancelled: the stored folder stays.
  ok = SaveModal([&] { dlg.OnBnClickedSelect(); }, out + QStringLiteral("/spectrum_picker.png"),
                 [](QWidget* picker) { static_cast<QDialog*>(picker)->reject(); }) &&
       ok;
  // The question a drop asks first.
  QtMessageBoxes boxes(&view);
  ok = SaveModal([&] { boxes.ShowMessage(MessageKind::kQuestion, u"本当に実行するのけ？"); },
                 out + QStringLiteral("/question_box.png"),
                 [](QWidget* box) { qobject_cast<QMessageBox*>(box)->button(QMessageBox::Cancel)->click(); }) &&
       ok;
  view.hide();

  // One-shot mode's window, as it stands while the converter runs.
  MainDialog oneShot;
  oneShot.BeginOneShot(u"/home/station/reports/120408-01 分析レポート.pdf");
  QWidget* window = nullptr;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (top->objectName() == QStringLiteral("oneShot") && top->isVisible()) window = top;
  }
  ok = window != nullptr && Grab(*window, out + QStringLiteral("/one_shot.png")) && ok;
  oneShot.EndOneShot();

  if (!ok) std::fprintf(stderr, "cannot grab the dialogs into %s\n", qPrintable(out));
  return ok ? 0 : 1;
}
