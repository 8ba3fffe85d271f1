/*
 * Shows the about box as a real window and checks where its pictures and texts stand, then what a
 * click on each picture button asks and opens. A recorder with queued answers stands in for the
 * message boxes, and a handler collects the addresses that would be opened. Each data row gets its
 * own recorder and dialog, so no answer carries over to the next.
 */
#include "qt/about_dlg.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <string>
#include <vector>

#include "app/about_links.h"
#include "process/launch.h"
#include "qt/dialog_font.h"
#include "qt/dialog_units.h"
#include "test/qt_test_support.h"
#include "test/seams.h"

// Qt Test runs the private slots as tests, except that a slot ending in _data supplies the rows
// for the slot of the same name, which then runs once per row.
class AboutDlgTest : public QObject {
  Q_OBJECT

 private slots:
  void bannersStandSideBySide();
  void linksAskAndOpenOnlyOnOk_data();
  void linksAskAndOpenOnlyOnOk();
};

void AboutDlgTest::bannersStandSideBySide() {
  RecordingMessageBoxes boxes;
  CAboutDlg about(boxes);
  about.show();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  QCOMPARE(about.windowTitle(), QStringLiteral("バージョン情報 Nelvarin"));
  auto* maker = about.findChild<QPushButton*>(QStringLiteral("1000"));
  auto* developer = about.findChild<QPushButton*>(QStringLiteral("1002"));
  // The dialog sets this same font, so both sides compute the same pixels on any desktop.
  DialogUnits du = DialogUnits::ForFont(DialogFont());
  // Sized to their pictures, the first where the template puts it, the
  // second 15 pixels to its right.
  QCOMPARE(maker->geometry(), QRect(du.X(8), du.Y(109), 352, 48));
  QCOMPARE(developer->geometry(), QRect(du.X(8) + 352 + 15, du.Y(109), 119, 48));
  QCOMPARE(maker->iconSize(), QSize(352, 48));
  QCOMPARE(developer->iconSize(), QSize(119, 48));
  QVERIFY(about.rect().contains(developer->geometry()));
  QVERIFY(about.width() >= du.X(293) && about.height() >= du.Y(153));

  QStringList texts;
  // Children are listed in the order they were added, so the texts come out as the constructor
  // adds them: name, version, description.
  for (QLabel* label : about.findChildren<QLabel*>()) {
    if (label->pixmap().isNull()) {
      texts << label->text();
      // A wrapped text must fit its label's height and a single line its label's width; each check
      // lets the other kind pass.
      QVERIFY2(label->heightForWidth(label->width()) <= label->height() || !label->wordWrap(), qPrintable(label->text()));
      QVERIFY2(label->sizeHint().width() <= label->width() || label->wordWrap(), qPrintable(label->text()));
    } else {
      QCOMPARE(label->pixmap().size(), QSize(32, 32));  // the application icon
    }
  }
  QCOMPARE(texts.size(), 3);
  QCOMPARE(texts[0], QStringLiteral("Nelvarin"));
  QVERIFY(texts[2].contains(QStringLiteral("コルタ計測室")) && texts[2].contains(QStringLiteral("ミルテ")));
}

void AboutDlgTest::linksAskAndOpenOnlyOnOk_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<bool>("ok");
  QTest::addColumn<QString>("question");
  QTest::addColumn<QString>("opened");
  const QString maker = QStringLiteral("インターネットに接続して、コルタ計測室のWebを表示します。\nよろしいですか？");
  const QString developer = QStringLiteral("インターネットに接続して、ミルテのWebを表示します。\nよろしいですか？");
  QTest::newRow("maker, OK") << "1000" << true << maker << QString::fromLatin1(kMakerWebAddress);
  QTest::newRow("maker, Cancel") << "1000" << false << maker << QString();
  QTest::newRow("developer, OK") << "1002" << true << developer << QString::fromLatin1(kDeveloperWebAddress);
  QTest::newRow("developer, Cancel") << "1002" << false << developer << QString();
}

void AboutDlgTest::linksAskAndOpenOnlyOnOk() {
  QFETCH(QString, id);
  QFETCH(bool, ok);
  QFETCH(QString, question);
  QFETCH(QString, opened);
  RecordingMessageBoxes boxes;
  // Queued before the click, because the click handler asks its question and needs the answer
  // before mouseClick returns.
  boxes.QueueAnswer(ok ? MessageAnswer::kOk : MessageAnswer::kCancel);
  CAboutDlg about(boxes);
  std::vector<std::string> addresses;
  SetShellOpenHandlerForTesting([&](const char* address) { addresses.push_back(address); });
  about.show();
  QVERIFY(QTest::qWaitForWindowExposed(&about));
  QTest::mouseClick(about.findChild<QPushButton*>(id), Qt::LeftButton);

  // The handler holds a reference to the local addresses. It is removed ahead of the checks below
  // because a failing QCOMPARE returns from the function at once.
  SetShellOpenHandlerForTesting(nullptr);
  QCOMPARE(boxes.boxes().size(), size_t(1));
  QCOMPARE(boxes.boxes()[0].kind, MessageKind::kQuestion);
  QCOMPARE(QString::fromStdString(boxes.boxes()[0].text), question);
  // An empty address in the row means that nothing may be opened.
  if (opened.isEmpty()) {
    QVERIFY(addresses.empty());
  } else {
    QCOMPARE(addresses, std::vector<std::string>{opened.toStdString()});
  }
  QVERIFY(about.isVisible());  // neither answer closes the box
}

// Needs a QApplication to exist already, since the tests create widgets. The result is 0 when all
// tests pass.
int RunAboutDlgTests(int argc, char** argv) {
  AboutDlgTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "about_dlg_test.moc"
