/*
 * Drives the real main dialog and its logic with made-up clicks, keys, drops and scripted answers,
 * then compares what reached the screen, the preference file, the log and the report folders.
 * Harness ties the pieces together in the order they need: message boxes first, then the view,
 * then the logic, then initialisation. The one-shot tests build the same pair by hand, because
 * their command line has to be set before OnInitDialog. A batch starts from the event loop after a
 * drop, so tests poll for its last message box instead of checking straight away. Modal windows
 * block the caller, so a timer armed beforehand answers them.
 */
#include "qt/main_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QProgressDialog>
#include <QScreen>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QUrl>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "app/dialog_controls.h"
#include "app/nelvarin_dlg.h"
#include "app/param_rec.h"
#include "output/result_csv.h"
#include "process/ownership.h"
#include "process/run_record.h"
#include "qt/about_dlg.h"
#include "qt/dialog_font.h"
#include "qt/dialog_units.h"
#include "qt/qt_message_boxes.h"
#include "qt/qt_translations.h"
#include "test/qt_test_support.h"
#include "test/program_folder.h"

namespace {

// Byte offsets of the flags inside a stored ParamRec. Tests index the raw file with them instead
// of going through the struct, so a shift in the layout fails here even if reading and writing
// still agree with each other.
constexpr size_t kShowPdf = 1024, kAtsPairing = 1025, kRenameMode = 1026, kDuplicateMode = 1027,
                 kPerReportCsv = 1028, kDebugMode = 1029;

// Matched by exact text, both to count how often it was asked and to recognise the moment a batch
// begins. A change of wording in the program has to be repeated here.
const QString kRunQuestion = QStringLiteral("本当に実行するのけ？");
// Asked from five files upwards while the show-pdf tick is on; also matched by its exact text.
const QString kManyPdfQuestion = QStringLiteral(
    "5枚以上のpdfファイルが指定されましたが、『ファイル名変更後に pdf ファイルを表示する。』 がONになっています。\n"
    "大量のpdfファイルを開くとPCの動作が不安定になる可能性があります。\n\n"
    "一時的に 『ファイル名変更後に pdf ファイルを表示する。』 をOFFにしますか？\n"
    "（OFFにすることを強く推奨します！）");

// The settings of a program that has never saved any: the show-pdf flag set, the rest zero, the
// folder path empty. Tests change single members before writing the record out.
ParamRec Defaults() {
  ParamRec record;
  // Clears the whole object, any padding included, because records are written and compared byte
  // for byte.
  std::memset(&record, 0, sizeof record);
  record.showPdf = 1;
  return record;
}

// Passes the length along, so the text is not cut at an embedded zero.
QString Utf8(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The main dialog with its logic over a program folder of its own, answering
// message boxes from a script.
struct Harness {
  ProgramFolder folder{""};  // no converter: every report fails at once
  // Declared before the view, which keeps a pointer to it: members go in reverse order, so the
  // boxes outlive the view and the logic.
  ScriptedBoxes boxes;
  std::unique_ptr<MainDialog> view;
  // Declared after the view it refers to, so it is destroyed first.
  std::unique_ptr<CNelvarinDlg> logic;

  // Brings the dialog up as the program does. View may be a subclass that watches the batch.
  // Preferences are read in here, so WritePref has to come before it. The QVERIFY at the end
  // leaves only this function, not the test that called it.
  template <typename View = MainDialog>
  void Start() {
    view = std::make_unique<View>();
    // Must precede the logic: PrepareApp and the constructor both get the view and may already
    // show messages, and a real box would block the test.
    view->SetMessageBoxes(&boxes);
    std::u16string program = Utf8ToUtf16(folder.dir() / "nelvarin").value();
    logic = std::make_unique<CNelvarinDlg>(*view, PrepareApp(*view, program));
    view->Attach(*logic);
    logic->OnInitDialog();
    view->show();
    // Mouse and focus events need a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
  }

  // Finds a control by its template number, which is its object name. The result is null when
  // there is no such control or it is of another type, and the tests use it unchecked.
  template <typename T = QWidget>
  T* Control(const char* id) const {
    return view->findChild<T*>(QString::fromLatin1(id));
  }

  // A real press and release in the middle of the control, so the click takes the user's path
  // through Qt. Check boxes, radio buttons and push buttons are all QAbstractButton.
  void Click(const char* id) const { QTest::mouseClick(Control<QAbstractButton>(id), Qt::LeftButton); }

  // The name is appended directly, with no separator added in between.
  std::string PrefFile() const { return folder.workFolder() + "Nelvarin.pref"; }
  std::string Pref() const { return ReadFileBytes(PrefFile()); }
  // Writes the struct's raw bytes, which is the file's format. Call it before Start, which reads
  // the file.
  void WritePref(const ParamRec& record) const {
    WriteFileBytes(PrefFile(), std::string(reinterpret_cast<const char*>(&record), sizeof record));
  }

  // Files dropped from a file manager, as Qt delivers them; the batch runs
  // once the drop is over.
  void Drop(const std::vector<QUrl>& urls) const {
    // Lives only as long as this call, and the events merely point to it. sendEvent delivers both
    // before returning, so the view has to take the paths out during the drop; the batch that runs
    // later can't come back for them.
    QMimeData data;
    data.setUrls(QList<QUrl>(urls.begin(), urls.end()));
    // Qt hands the drop to the widget that accepted the drag's entry.
    QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &enter);
    QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.get(), &drop);
  }

  // Writes "report 0.pdf" up to "report count-1.pdf" into the program folder and returns their
  // addresses in that order. The progress texts expected later rely on these names and this order.
  // A second call writes the same files again.
  std::vector<QUrl> MakePdfs(int count) const {
    std::vector<QUrl> urls;
    for (int i = 0; i < count; ++i) {
      std::string path = folder.dir() / ("report " + std::to_string(i) + ".pdf");
      // Only the first line of a pdf: enough for a file to be there, since without a converter no
      // report gets any further.
      WriteFileBytes(path, "%PDF-1.4\n");
      urls.push_back(QUrl::fromLocalFile(Utf8(path)));
    }
    return urls;
  }
};

// Checks the flag bytes of the preference file against what the dialog shows.
void ExpectPrefMatchesDialog(const Harness& h) {
  std::string pref = h.Pref();
  // Comes first so that the offsets below are inside the string; on a mismatch the function
  // returns before it indexes.
  QCOMPARE(pref.size(), sizeof(ParamRec));
  ControlValues shown = h.view->ReadControls();
  // The detour through int8_t turns a stored 0xFF into -1 whether or not plain char is signed,
  // which is the value ControlValues uses for a group without a selection.
  QCOMPARE(static_cast<int>(static_cast<int8_t>(pref[kShowPdf])), shown.showPdf);
  QCOMPARE(static_cast<int>(static_cast<int8_t>(pref[kAtsPairing])), shown.atsPairing);
  QCOMPARE(static_cast<int>(static_cast<int8_t>(pref[kRenameMode])), shown.renameMode);
  QCOMPARE(static_cast<int>(static_cast<int8_t>(pref[kDuplicateMode])), shown.duplicateMode);
  QCOMPARE(static_cast<int>(static_cast<int8_t>(pref[kPerReportCsv])), shown.perReportCsv);
  QCOMPARE(static_cast<int>(static_cast<int8_t>(pref[kDebugMode])), shown.debug);
}

// Runs action, then answers the modal window it opens with answer.
void WithModal(const std::function<void()>& action, const std::function<void(QWidget*)>& answer) {
  // Tells a window that was answered from an action that never opened one.
  bool answered = false;
  // Looks for a modal window and, while there is none, arms itself again for 10 ms later. It runs
  // inside the modal window's own event loop, so answer has to close that window or action never
  // returns. A failed check inside answer leaves only that lambda.
  std::function<void()> poll = [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      answered = true;
      answer(modal);
    } else {
      QTimer::singleShot(10, poll);
    }
  };
  // Armed before the action, because the action does not return until its modal window is closed.
  QTimer::singleShot(0, poll);
  action();
  QVERIFY(answered);
}

// Clicks Cancel in the progress window while the second report is under way,
// the way a user's mouse does it: events that go through the event loop.
class CancellingDialog : public MainDialog {
 public:
  void ShowProgress(int index, int total, std::u16string_view file) override {
    // The base class goes first: it puts up or updates the progress window that is searched for
    // below.
    MainDialog::ShowProgress(index, total, file);
    // The index counts from 0, so 1 is the second report; the cancel is thus asked for with one
    // report done and one under way.
    if (index != 1) return;
    auto* progress = findChild<QProgressDialog*>(QStringLiteral("progress"));
    QPushButton* cancel = progress != nullptr ? progress->findChild<QPushButton*>() : nullptr;
    if (cancel == nullptr) return;
    cancelText = cancel->text();
    QPointF at(cancel->rect().center());
    QPointF global(cancel->mapToGlobal(at.toPoint()));
    // Posted, not sent, so the click waits in the queue and has to get through the dialog's own
    // handling of input during a batch. Qt takes ownership of a posted event, hence the plain new.
    QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                        Qt::LeftButton, Qt::NoModifier));
    // The buttons held after a release no longer include the left one, hence NoButton here where
    // the press has LeftButton.
    QCoreApplication::postEvent(cancel, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                        Qt::NoButton, Qt::NoModifier));
    // Handles the two queued events, so the label and the button read next show the state after
    // the cancel.
    KeepResponsive();
    labelAfterCancel = progress->labelText();
    buttonEnabledAfterCancel = cancel->isEnabled();
  }
  QString cancelText;
  QString labelAfterCancel;
  // Starts as true, so a click that never arrived fails the test.
  bool buttonEnabledAfterCancel = true;
};

// Answers the message boxes inside the batch and notes what the progress
// window showed.
class ProbeDialog : public MainDialog {
 public:
  void ShowProgress(int index, int total, std::u16string_view file) override {
    MainDialog::ShowProgress(index, total, file);
    auto* progress = findChild<QProgressDialog*>(QStringLiteral("progress"));
    // Notes one text per call. The call that ends the batch finds no visible window and leaves
    // "(none)", so five reports give six entries.
    progressTexts << (progress != nullptr && progress->isVisible() ? progress->labelText() : QStringLiteral("(none)"));
    // Overwritten on each call, so what the test reads is the state at the last one: the wait
    // cursor has to last until the progress window is taken down.
    cursorDuringBatch = QApplication::overrideCursor() != nullptr &&
                        QApplication::overrideCursor()->shape() == Qt::WaitCursor;
  }
  QStringList progressTexts;
  bool cursorDuringBatch = false;
};

}  // namespace

// Qt Test runs each private slot as a test. A slot with the suffix _data fills a table first, and
// its partner then runs once per row, with a fresh dialog each time. The slots are found through
// the meta-object, so a test that is not declared here does not run.
class MainDialogTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsFollowTheTemplate_data();
  void controlsFollowTheTemplate();
  void windowFitsItsControls();
  void firstStartShowsDefaults();
  void settingClickStoresTheDialog_data();
  void settingClickStoresTheDialog();
  void radioStoredAsFFShowsNoSelection_data();
  void radioStoredAsFFShowsNoSelection();
  void choosingSpectrumFileSetsLabelAndLogs();
  void cancellingTheFileDialogStillSaves();
  void pickerStartsInTheChosenFolder();
  void dropOfFivePdfsAsksOnceAndTickStays();
  void dropTakesLocalFilesOnly();
  void inputDuringBatchIsDropped();
  void cancelInTheProgressWindowStopsTheBatch();
  void buttonsReachTheirHandlers();
  void monthPageOpensInTheBrowser();
  void undoEntryIsGreyWithoutARun();
  void keysEndTheDialogAsWindowsDoes_data();
  void keysEndTheDialogAsWindowsDoes();
  void oneShotEndsWithoutWaiting();
  void oneShotShowsTheReportWhileItRuns();
  void messageBoxesStandCentredOnTheirOwner_data();
  void messageBoxesStandCentredOnTheirOwner();
  void qtTextsFollowTheDesktopLanguage_data();
  void qtTextsFollowTheDesktopLanguage();
  void messageBoxesShowKindAndAnswer_data();
  void messageBoxesShowKindAndAnswer();
  void fileFilterInQtForm_data();
  void fileFilterInQtForm();
};

// Every control with an id, as the table of app/dialog_controls.h places it;
// the folder label's text is replaced at initialisation.
void MainDialogTest::controlsFollowTheTemplate_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("text");
  QTest::addColumn<QRect>("units");
  int rows = 0;
  for (const DialogControl& control : kMainDialogControls) {
    // Controls without an id can't be looked up by name; windowFitsItsControls covers them through
    // its counts and texts.
    if (control.id == ControlId::kNone) continue;
    const char* kind = "";
    // The names are compared with the widget's own class name, so a control of a derived class
    // with its own meta-object would not match.
    switch (control.kind) {
      case ControlKind::kCheckBox: kind = "QCheckBox"; break;
      case ControlKind::kPushButton: kind = "QPushButton"; break;
      case ControlKind::kRadioButton: kind = "QRadioButton"; break;
      case ControlKind::kStaticText: kind = "QLabel"; break;
      case ControlKind::kGroupBox: kind = "QGroupBox"; break;
    }
    const QString id = QString::number(ToInt(control.id));
    const QString text = control.kind == ControlKind::kStaticText
                             ? QString()
                             : QString::fromUtf16(control.text.data(), static_cast<qsizetype>(control.text.size()));
    QTest::newRow(qPrintable(id)) << id << kind << text
                                  << QRect(control.x, control.y, control.width, control.height);
    ++rows;
  }
  // Ids 1000 to 1012. Without the count, a control dropped from the table would simply go
  // untested.
  QCOMPARE(rows, 13);
}

void MainDialogTest::controlsFollowTheTemplate() {
  QFETCH(QString, id);
  QFETCH(QString, kind);
  QFETCH(QString, text);
  QFETCH(QRect, units);
  Harness h;
  h.Start();
  QWidget* control = h.view->findChild<QWidget*>(id);
  QVERIFY(control != nullptr);
  // Asks for the exact class, where qobject_cast would also accept a derived one.
  QCOMPARE(control->metaObject()->className(), kind.toLatin1());
  if (auto* button = qobject_cast<QPushButton*>(control)) {
    QCOMPARE(button->text(), text);
    // Asks for eight pixels more than the text itself takes, so that it does not touch the
    // button's frame.
    QVERIFY2(button->fontMetrics().horizontalAdvance(text) + 8 <= button->width(), qPrintable(id + " cuts its text"));
  } else if (auto* box = qobject_cast<QAbstractButton*>(control)) {
    QCOMPARE(box->text(), text);
    // Widened where our font needs it, never cut.
    QVERIFY2(box->sizeHint().width() <= box->width(), qPrintable(id + " cuts its text"));
  } else {
    QCOMPARE(qobject_cast<QLabel*>(control)->text(), QString());  // an empty spectrum folder
  }
  // Built from the same font as the dialog, because the size of a dialog unit in pixels depends on
  // it. The expected places thus hold on any machine.
  DialogUnits du = DialogUnits::ForFont(DialogFont());
  QCOMPARE(control->pos(), QPoint(du.X(units.x()), du.Y(units.y())));
  QCOMPARE(control->height(), du.Y(units.height()));
  // Position and height must match exactly; the width is only a lower limit, as a control may be
  // widened to fit its text.
  QVERIFY(control->width() >= du.X(units.width()));
}

void MainDialogTest::windowFitsItsControls() {
  Harness h;
  h.Start();
  MainDialog& view = *h.view;
  DialogUnits du = DialogUnits::ForFont(DialogFont());
  QCOMPARE(view.size(), QSize(du.X(303), du.Y(203)));
  QCOMPARE(view.windowTitle(), QStringLiteral("Nelvarin（2012.04.08/01）"));
  QVERIFY(!(view.windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
  QVERIFY(view.acceptDrops());

  // Nothing sticks out of the window, and no two controls share pixels apart
  // from the group boxes around them.
  QList<QWidget*> controls;
  // Direct children only: their geometry is relative to the window, while that of a nested widget
  // would be relative to its own parent and could not be compared here.
  for (QWidget* child : view.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
    // A child dialog has this window as its parent but lies on the screen, not inside it.
    if (child->isWindow()) continue;
    QVERIFY2(view.rect().contains(child->geometry()), qPrintable(child->objectName()));
    if (qobject_cast<QGroupBox*>(child) == nullptr) controls << child;
  }
  // The 13 controls with an id and the warning label, which has none.
  QCOMPARE(controls.size(), 14);
  for (int i = 0; i < controls.size(); ++i) {
    // Starting at i + 1 compares each pair once and no control with itself: 91 pairs for 14
    // controls.
    for (int j = i + 1; j < controls.size(); ++j) {
      QVERIFY2(!controls[i]->geometry().intersects(controls[j]->geometry()),
               qPrintable(controls[i]->objectName() + " overlaps " + controls[j]->objectName()));
    }
  }
  // The label has no id to look it up by, so its leading star finds it.
  QLabel* warning = nullptr;
  for (QLabel* label : view.findChildren<QLabel*>()) {
    if (label->text().startsWith(QStringLiteral("★"))) warning = label;
  }
  QVERIFY(warning != nullptr);
  QCOMPARE(warning->text(), QStringLiteral("★絶対押すな！\n↓↓↓"));
  // The height the wrapped text needs at the label's present width has to fit into the label.
  QVERIFY(warning->heightForWidth(warning->width()) <= warning->height());

  QStringList titles;
  for (QGroupBox* frame : view.findChildren<QGroupBox*>()) titles << frame->title();
  // Sorted because the order in which the frames were created does not matter here. The frame
  // without a title comes out first, as an empty string.
  titles.sort();
  QCOMPARE(titles, QStringList({QString(), QStringLiteral("ATSファイルとのペアリング設定"),
                                QStringLiteral("pdfファイル名変更設定"), QStringLiteral("pdfファイル名重複時処理")}));

  // Tab visits the tab stops in template order and passes the radio buttons by.
  QStringList tabOrder;
  // Starts at the first tab stop. The focus chain is a ring, so the walk ends when it is back at
  // this control.
  QWidget* w = h.Control("1007");
  do {
    // The chain holds every widget, so those Tab passes by are filtered out by their focus policy.
    // The dialog itself is part of the ring and is left out as a window.
    if ((w->focusPolicy() & Qt::TabFocus) && !w->isWindow()) tabOrder << w->objectName();
    w = w->nextInFocusChain();
  } while (w != h.Control("1007"));
  QStringList tabStops;
  for (const DialogControl& control : kMainDialogControls) {
    if (control.tabStop) tabStops << QString::number(ToInt(control.id));
  }
  // The table's order is written out as well; otherwise a change in the table would move both
  // sides of the next comparison together.
  QCOMPARE(tabStops, QStringList({"1007", "1000", "1006", "1003", "1005", "1004", "1002"}));
  QCOMPARE(tabOrder, tabStops);
}

// Without a preference file the dialog shows the built-in settings and says nothing about it: only
// 1003 ticked and the first button of each radio group chosen.
void MainDialogTest::firstStartShowsDefaults() {
  Harness h;
  h.Start();
  QVERIFY(h.boxes.boxes().empty());
  QVERIFY(h.Control<QCheckBox>("1003")->isChecked());
  for (const char* id : {"1004", "1006", "1007"}) QVERIFY2(!h.Control<QCheckBox>(id)->isChecked(), id);
  QVERIFY(h.Control<QRadioButton>("1008")->isChecked());
  QVERIFY(h.Control<QRadioButton>("1011")->isChecked());
  QCOMPARE(h.Control<QLabel>("1001")->text(), QString());
  QVERIFY(!FileExists(h.PrefFile()));  // nothing is saved until the user changes something
}

// One row per click: the control, the byte it changes and the value expected there. A radio button
// stores its place in its group, so 1008, 1009 and 1010 give 0, 1 and 2.
void MainDialogTest::settingClickStoresTheDialog_data() {
  QTest::addColumn<QString>("id");
  QTest::addColumn<int>("offset");
  QTest::addColumn<int>("stored");
  QTest::newRow("show pdf off") << "1003" << int(kShowPdf) << 0;
  QTest::newRow("debug on") << "1004" << int(kDebugMode) << 1;
  QTest::newRow("pairing on") << "1007" << int(kAtsPairing) << 1;
  QTest::newRow("per-report csv on") << "1006" << int(kPerReportCsv) << 1;
  QTest::newRow("rename by date") << "1009" << int(kRenameMode) << 1;
  QTest::newRow("keep the name") << "1010" << int(kRenameMode) << 2;
  QTest::newRow("rename by number again") << "1008" << int(kRenameMode) << 0;
  QTest::newRow("duration suffix") << "1012" << int(kDuplicateMode) << 1;
  QTest::newRow("branch number again") << "1011" << int(kDuplicateMode) << 0;
}

void MainDialogTest::settingClickStoresTheDialog() {
  QFETCH(QString, id);
  QFETCH(int, offset);
  QFETCH(int, stored);
  Harness h;
  ParamRec start = Defaults();
  start.renameMode = 1;  // so that clicking 1008 changes something
  // Has the same use for the click on 1011, which must bring the byte back to 0.
  start.duplicateMode = 1;
  // A folder in the record shows whether saving one setting keeps what the controls do not hold.
  std::strcpy(start.atsFolderPath, "/data/ats/");
  h.WritePref(start);
  h.Start();
  h.Click(id.toLatin1().constData());
  std::string pref = h.Pref();
  QCOMPARE(pref.size(), sizeof(ParamRec));
  QCOMPARE(static_cast<int>(static_cast<int8_t>(pref[offset])), stored);
  // The path stands at the start of the record and ends with a zero, so c_str() yields just the
  // path.
  QCOMPARE(std::string(pref.c_str()), std::string("/data/ats/"));
  // Checks the other flags too: a click stores the whole dialog, not only the setting that was
  // clicked.
  ExpectPrefMatchesDialog(h);
  QVERIFY(h.boxes.boxes().empty());
}

// Gives the group's first id and its number of buttons, from which the test works out the others,
// and a button other than the first to pick.
void MainDialogTest::radioStoredAsFFShowsNoSelection_data() {
  QTest::addColumn<int>("offset");
  QTest::addColumn<QString>("firstId");
  QTest::addColumn<int>("buttons");
  QTest::addColumn<QString>("pickId");
  QTest::newRow("rename mode") << int(kRenameMode) << "1008" << 3 << "1010";
  QTest::newRow("duplicate mode") << int(kDuplicateMode) << "1011" << 2 << "1012";
}

void MainDialogTest::radioStoredAsFFShowsNoSelection() {
  QFETCH(int, offset);
  QFETCH(QString, firstId);
  QFETCH(int, buttons);
  QFETCH(QString, pickId);
  Harness h;
  ParamRec start = Defaults();
  // Set through the offset, so the same code serves both groups. Read as a signed byte, 0xFF is
  // -1: no button chosen.
  reinterpret_cast<unsigned char*>(&start)[offset] = 0xFF;
  h.WritePref(start);
  h.Start();
  // The ids of a group follow one another: from 1008, i = 2 gives 1010.
  auto radio = [&](int i) { return h.view->findChild<QRadioButton*>(QString::number(firstId.toInt() + i)); };
  for (int i = 0; i < buttons; ++i) QVERIFY(!radio(i)->isChecked());

  // Another setting's click writes the untouched group back as it was.
  h.Click("1004");
  // Had the unselected group been read as 0, this save would quietly have turned it into a choice
  // of the first button.
  QCOMPARE(static_cast<unsigned char>(h.Pref()[offset]), 0xFF);
  for (int i = 0; i < buttons; ++i) QVERIFY(!radio(i)->isChecked());

  // Picking a button selects it alone, and the group is exclusive again.
  h.Click(pickId.toLatin1().constData());
  // Two picks in a row. A group that had stopped being exclusive, as it may have to in order to
  // show no selection, would now have two buttons on.
  h.Click(firstId.toLatin1().constData());
  QVERIFY(radio(0)->isChecked());
  for (int i = 1; i < buttons; ++i) QVERIFY(!radio(i)->isChecked());
  QCOMPARE(static_cast<int>(h.Pref()[offset]), 0);

  // Showing -1 again clears a group that has a selection.
  ControlValues values = h.view->ReadControls();
  (offset == int(kRenameMode) ? values.renameMode : values.duplicateMode) = -1;
  h.view->WriteControls(values);
  for (int i = 0; i < buttons; ++i) QVERIFY(!radio(i)->isChecked());
  // Both groups are read back: the cleared one must give -1 and the other must still have its
  // value.
  QCOMPARE(h.view->ReadControls().renameMode, values.renameMode);
  QCOMPARE(h.view->ReadControls().duplicateMode, values.duplicateMode);
}

void MainDialogTest::choosingSpectrumFileSetsLabelAndLogs() {
  Harness h;
  h.Start();
  // A name with Japanese letters and a space, so that the conversion to the stored code page has
  // something to do.
  std::string folder = h.folder.dir() / "スペクトル 2012";
  std::filesystem::create_directories(folder);
  WriteFileBytes(folder + "/0001.ats", "x");
  QString askedFilter;
  h.view->SetOpenFileAnswer([&](const QString& filter) -> std::optional<std::u16string> {
    askedFilter = filter;
    QString chosen = Utf8(folder + "/0001.ats");
    // QString and u16string both hold UTF-16, so the units are taken over as they are, with their
    // count.
    return std::u16string(reinterpret_cast<const char16_t*>(chosen.utf16()), static_cast<size_t>(chosen.size()));
  });
  h.Click("1000");
  QCOMPARE(askedFilter, QStringLiteral("atsファイル (*.ats);;全てのファイル (*)"));
  // The user picks a file, but the setting is its folder, closed with a slash.
  QCOMPARE(h.Control<QLabel>("1001")->text(), Utf8(folder + "/"));

  // The record and the log hold the folder in code page 932.
  std::string pref = h.Pref();
  QCOMPARE(pref.size(), sizeof(ParamRec));
  std::string storedFolder(pref.c_str());
  // Only the end of the path is looked for, since the temporary folder in front of it differs from
  // run to run.
  QVERIFY(storedFolder.find("\x83\x58\x83\x79\x83\x4e\x83\x67\x83\x8b 2012/") != std::string::npos);  // スペクトル
  std::string log = ReadFileBytes(h.folder.workFolder() + "log.txt");
  // Uses the bytes read from the record, so the log must have the folder in the very same
  // encoding.
  QVERIFY2(log.find("SelectATSFile() : " + storedFolder) != std::string::npos, log.c_str());
  QVERIFY(h.boxes.boxes().empty());
}

void MainDialogTest::cancellingTheFileDialogStillSaves() {
  Harness h;
  ParamRec start = Defaults();
  std::strcpy(start.atsFolderPath, "/data/ats/");
  start.perReportCsv = 1;
  h.WritePref(start);
  h.Start();
  // The settings are already in memory, so a file found afterwards can only come from the click.
  std::filesystem::remove(h.PrefFile());
  int asked = 0;
  h.view->SetOpenFileAnswer([&](const QString&) -> std::optional<std::u16string> {
    ++asked;
    return std::nullopt;
  });
  h.Click("1000");
  QCOMPARE(asked, 1);
  QCOMPARE(h.Control<QLabel>("1001")->text(), QStringLiteral("/data/ats/"));
  // The entire record has to come back byte for byte, although the dialog was cancelled and the
  // file was gone.
  QCOMPARE(h.Pref(), std::string(reinterpret_cast<const char*>(&start), sizeof start));
}

void MainDialogTest::pickerStartsInTheChosenFolder() {
  Harness h;
  std::string chosen = h.folder.dir() / "spectra 2012";
  std::string other = h.folder.dir() / "spectra 2013";
  for (const std::string& folder : {chosen, other}) {
    std::filesystem::create_directories(folder);
    WriteFileBytes(folder + "/0001.ats", "x");
  }
  ParamRec start = Defaults();
  // Stored with its closing slash, the way the dialog saves it; the picker reports the same folder
  // without one.
  std::strcpy(start.atsFolderPath, (chosen + "/").c_str());
  h.WritePref(start);
  h.Start();

  // The real dialog: it opens in the stored folder, and the choice is still
  // a pick of one existing file, here in another folder.
  QString shownFolder;
  // Starts with a wrong value, so the comparison below shows that the real one was read.
  QFileDialog::FileMode mode = QFileDialog::Directory;
  WithModal([&] { h.Click("1000"); },
            [&](QWidget* modal) {
              auto* picker = qobject_cast<QFileDialog*>(modal);
              QVERIFY(picker != nullptr);
              shownFolder = picker->directory().absolutePath();
              mode = picker->fileMode();
              picker->selectFile(Utf8(other + "/0001.ats"));
              // QFileDialog keeps its accept() protected. The call through the base class is
              // allowed and, being virtual, still runs the file dialog's own version with its
              // checks.
              static_cast<QDialog*>(picker)->accept();
            });
  QCOMPARE(shownFolder, Utf8(chosen));
  QCOMPARE(mode, QFileDialog::ExistingFile);
  QCOMPARE(h.Control<QLabel>("1001")->text(), Utf8(other + "/"));

  // The next pick starts in the folder just chosen.
  WithModal([&] { h.Click("1000"); },
            [&](QWidget* modal) {
              auto* picker = qobject_cast<QFileDialog*>(modal);
              QVERIFY(picker != nullptr);
              shownFolder = picker->directory().absolutePath();
              // Cancelling must leave the label at the folder of the pick before.
              picker->reject();
            });
  QCOMPARE(shownFolder, Utf8(other));
  QCOMPARE(h.Control<QLabel>("1001")->text(), Utf8(other + "/"));
}

void MainDialogTest::dropOfFivePdfsAsksOnceAndTickStays() {
  Harness h;
  h.Start<ProbeDialog>();
  // Valid because Start was given this very type to create.
  auto& probe = static_cast<ProbeDialog&>(*h.view);
  // One answer for the question whether to run at all and one for the offer to switch the pdf
  // display off.
  h.boxes.QueueAnswer(MessageAnswer::kOk);
  h.boxes.QueueAnswer(MessageAnswer::kOk);
  h.Drop(h.MakePdfs(5));
  // The drop only queues the batch, so the check is repeated while the event loop runs, until the
  // closing error message is there.
  QTRY_VERIFY(h.boxes.LastIs(MessageKind::kError));

  QCOMPARE(h.boxes.Count(kRunQuestion), 1);
  QCOMPARE(h.boxes.Count(kManyPdfQuestion), 1);
  QVERIFY(h.Control<QCheckBox>("1003")->isChecked());
  QVERIFY(!FileExists(h.PrefFile()));  // the switch-off is for this batch only
  // No converter in this program folder: every report fails and the batch says so.
  QCOMPARE(h.boxes.Texts().back(),
           QStringLiteral("正常に処理できなたっかpdfファイルがあります。\n\n5 枚のpdfファイル中、0 枚を処理しました。\n\n処理エラーが 5 枚ありました。"));

  // The progress window counted along and was gone when the batch ended.
  QCOMPARE(probe.progressTexts.size(), 6);
  // The first number counts finished reports, so the window says 0 while the first file is being
  // processed and 4 during the last of five.
  QCOMPARE(probe.progressTexts[0], QStringLiteral("0 / 5 件を処理しました。\n処理中: report 0.pdf"));
  QCOMPARE(probe.progressTexts[4], QStringLiteral("4 / 5 件を処理しました。\n処理中: report 4.pdf"));
  QCOMPARE(probe.progressTexts[5], QStringLiteral("(none)"));
  QVERIFY(probe.cursorDuringBatch);
  // No cursor may be left over: each wait cursor that was begun has been ended.
  QVERIFY(QApplication::overrideCursor() == nullptr);
  QVERIFY(!h.view->Busy());

  // The next drop of five asks again.
  h.boxes.Clear();
  h.boxes.QueueAnswer(MessageAnswer::kOk);
  // Answers the pdf question, as Cancel to the first question would end the drop before any error
  // message. The tick still being on, the question has to come again.
  h.boxes.QueueAnswer(MessageAnswer::kCancel);
  h.Drop(h.MakePdfs(5));
  QTRY_VERIFY(h.boxes.LastIs(MessageKind::kError));
  QCOMPARE(h.boxes.Count(kManyPdfQuestion), 1);
}

void MainDialogTest::dropTakesLocalFilesOnly() {
  Harness h;
  h.Start();
  QMimeData remote;
  remote.setUrls({QUrl(QStringLiteral("https://example.com/a.pdf"))});
  QDragEnterEvent enterRemote(QPoint(20, 20), Qt::CopyAction, &remote, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(h.view.get(), &enterRemote);
  // A refusal on entry already shows the user that there is nothing here to drop.
  QVERIFY(!enterRemote.isAccepted());

  std::vector<QUrl> urls = h.MakePdfs(1);
  QMimeData local;
  // One local file among the addresses is enough for the drag to be accepted.
  local.setUrls({QUrl(QStringLiteral("https://example.com/a.pdf")), urls[0]});
  QDragEnterEvent enterLocal(QPoint(20, 20), Qt::CopyAction, &local, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(h.view.get(), &enterLocal);
  QVERIFY(enterLocal.isAccepted());

  // A drop of remote addresses only starts no batch at all.
  h.Drop({QUrl(QStringLiteral("https://example.com/a.pdf"))});
  // That nothing happens can't be waited for, so a queued batch gets 50 ms in which it would show
  // itself.
  QTest::qWait(50);
  QVERIFY(h.boxes.boxes().empty());

  h.boxes.QueueAnswer(MessageAnswer::kCancel);
  h.Drop({QUrl(QStringLiteral("https://example.com/a.pdf")), urls[0]});
  QTRY_COMPARE(h.boxes.Count(kRunQuestion), 1);
  // The question alone: a declined run ends without a closing message.
  QCOMPARE(h.boxes.boxes().size(), size_t(1));
}

void MainDialogTest::inputDuringBatchIsDropped() {
  Harness h;
  h.Start();
  QCheckBox* csv = h.Control<QCheckBox>("1006");
  auto postClick = [&] {
    QPointF at(csv->rect().center());
    QPointF global(csv->mapToGlobal(at.toPoint()));
    QCoreApplication::postEvent(csv, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton,
                                                     Qt::LeftButton, Qt::NoModifier));
    QCoreApplication::postEvent(csv, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton,
                                                     Qt::NoButton, Qt::NoModifier));
  };
  // Once the batch has begun, the user clicks a setting and the close box.
  h.boxes.onShow = [&](const QString& text) {
    // Acts at the question that opens the batch and at no other box. The posted events then lie in
    // the queue when the reports start and come out while the batch keeps the windows alive.
    if (text != kRunQuestion) return;
    postClick();
    QCoreApplication::postEvent(h.view.get(), new QCloseEvent);
  };
  h.Drop(h.MakePdfs(1));
  QTRY_VERIFY(h.boxes.LastIs(MessageKind::kError));
  // Gives input that was merely put off, not dropped, time to arrive and spoil the checks below.
  QTest::qWait(50);
  QVERIFY(!csv->isChecked());
  QVERIFY(h.view->isVisible());
  QVERIFY(!FileExists(h.PrefFile()));

  // The same click after the batch does reach the check box.
  postClick();
  // Also shows that the click itself was aimed well; otherwise the test could pass with a click
  // that never hits anything.
  QTRY_VERIFY(csv->isChecked());
  QCOMPARE(h.Pref()[kPerReportCsv], '\x01');
}

void MainDialogTest::cancelInTheProgressWindowStopsTheBatch() {
  Harness h;
  h.Start<CancellingDialog>();
  auto& dialog = static_cast<CancellingDialog&>(*h.view);
  h.boxes.QueueAnswer(MessageAnswer::kOk);
  h.Control<QCheckBox>("1003")->setChecked(false);
  // Reports 0 and 1 are started and the cancel comes during 1, so of the four files two fail and
  // two remain.
  h.Drop(h.MakePdfs(4));
  QTRY_VERIFY(h.boxes.LastIs(MessageKind::kError));
  QCOMPARE(dialog.cancelText, QStringLiteral("キャンセル"));
  // The request is acknowledged at once, by a greyed button and a changed text, although the
  // current file is still being finished.
  QVERIFY(!dialog.buttonEnabledAfterCancel);
  QVERIFY(dialog.labelAfterCancel.endsWith(QStringLiteral("このファイルの処理が終わったところで中止します。")));
  // No converter here, so the two reports started both failed; two were never started.
  QCOMPARE(h.boxes.Texts().back(),
           QStringLiteral("処理を中止しました。\n\n4 枚のpdfファイル中、0 枚を処理しました。\n\n処理エラーが 2 枚ありました。"
                          "\n\n残りの 2 枚は処理していません。"));
  QVERIFY(!h.view->Busy());
  // The window has to be destroyed, not just hidden, or a later search by name would find the old
  // one.
  QVERIFY(h.view->findChild<QProgressDialog*>(QStringLiteral("progress")) == nullptr);
  const std::string log = ReadFileBytes(h.folder.workFolder() + "log.txt");
  QVERIFY(log.find(",  Cancelled : 2 not started,0\r\n") != std::string::npos);

  // The next drop runs to its end again.
  h.boxes.Clear();
  // The request to cancel must not outlive its batch. If it did, this one would end with the
  // message about a cancelled run.
  h.boxes.QueueAnswer(MessageAnswer::kOk);
  h.Drop(h.MakePdfs(1));
  QTRY_VERIFY(h.boxes.LastIs(MessageKind::kError));
  QVERIFY(h.boxes.Texts().back().startsWith(QStringLiteral("正常に処理できなたっか")));
}

namespace {

// Points a variable of the environment elsewhere while it lives.
class ScopedEnv {
 public:
  // Keeps the pointer to the name, not a copy, so the name has to live as long as the object; a
  // string literal does. Objects for the same variable have to be destroyed in reverse order, as
  // each one restores what it found.
  ScopedEnv(const char* name, const std::string& value) : m_name(name) {
    const char* old = getenv(name);
    // Remembered apart from the value, because a variable that is set but empty differs from one
    // that is not set.
    m_had = old != nullptr;
    // Copied before setenv, which may invalidate what getenv returned.
    if (m_had) m_old = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (m_had) {
      setenv(m_name, m_old.c_str(), 1);
    } else {
      unsetenv(m_name);
    }
  }

 private:
  const char* m_name;
  bool m_had = false;
  std::string m_old;
};

}  // namespace

void MainDialogTest::monthPageOpensInTheBrowser() {
  Harness h;
  h.Start();
  // A stand-in for the desktop's opener notes what it was given.
  TempDir desktop;
  const std::string opened = desktop / "opened.txt";
  // Writes under another name and then renames, so the test never sees a half-written file. printf
  // adds no line end, so the content can be compared with the path as it is.
  WriteFileBytes(desktop / "xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + ".tmp'\nmv '" + opened +
                                           ".tmp' '" + opened + "'\n");
  std::filesystem::permissions(desktop / "xdg-open", std::filesystem::perms::owner_all);
  auto path = std::make_unique<ScopedEnv>("PATH", desktop.path().string() + ":/usr/bin:/bin");

  // A folder with March's and April's summaries and April's report; a drop
  // there fails (no converter), which the page shows as the last run's
  // failure.
  TempDir reports;
  MeasureInfo info;
  info.date = 20120408;
  info.time = 102030;
  info.measureNo.Assign("120408-01");
  AppendResultRow(SummaryCSVPath(reports.folder().c_str(), info.date).c_str(), BuildResultRow(info, "23.5"));
  // March is added after April, so the order of the months offered later can't simply be the order
  // in which they were written.
  info.date = 20120315;
  AppendResultRow(SummaryCSVPath(reports.folder().c_str(), info.date).c_str(), BuildResultRow(info, "23.5"));
  WriteFileBytes(reports / "120408-01.pdf", "%PDF-1.4\n");
  WriteFileBytes(reports / "new.pdf", "%PDF-1.4\n");
  h.Drop({QUrl::fromLocalFile(Utf8(reports / "new.pdf"))});
  QTRY_COMPARE(h.boxes.Count(kRunQuestion), 1);
  // Waits for the question and the closing message as well as for the end of the batch, so the box
  // count taken next no longer changes.
  QTRY_VERIFY(!h.view->Busy() && h.boxes.boxes().size() >= 2);
  const size_t boxesBefore = h.boxes.boxes().size();

  QAction* action = h.view->findChild<QAction*>(QStringLiteral("MonthPage"));
  QVERIFY(action != nullptr);
  QCOMPARE(action->text(), QStringLiteral("集計レポートを表示..."));
  const std::string aprilPage = reports / "_201204_report.html";
  auto folderPages = [&] {
    int n = 0;
    // The comparison counts as 0 or 1.
    for (const auto& e : std::filesystem::directory_iterator(reports.path())) n += e.path().extension() == ".html";
    return n;
  };

  // Cancelled at the folder or at the month: nothing is written or opened.
  QString asked;
  QStringList offered;
  int preselected = -1;
  h.view->SetFolderAnswer([&](const QString& start) -> std::optional<std::u16string> {
    asked = start;
    return std::nullopt;
  });
  h.view->SetMonthAnswer([&](const QStringList& months, int current) -> std::optional<size_t> {
    offered = months;
    preselected = current;
    return std::nullopt;
  });
  action->trigger();
  // The folder of the last drop is proposed as the start.
  QCOMPARE(asked, Utf8(reports.folder()));
  // Still empty: after a cancel at the folder the month is not asked for.
  QVERIFY(offered.isEmpty());
  h.view->SetFolderAnswer([&](const QString& start) -> std::optional<std::u16string> {
    return start.toStdU16String();
  });
  action->trigger();
  // The folder's months, the latest offered.
  QCOMPARE(offered, QStringList({QStringLiteral("2012年3月"), QStringLiteral("2012年4月")}));
  QCOMPARE(preselected, 1);
  // The opener would run as a process of its own, so it gets a moment to leave its trace.
  QTest::qWait(50);
  QCOMPARE(folderPages(), 0);
  QVERIFY(!FileExists(opened));

  // April: the page goes beside the summaries, as the command line's report
  // puts it, and the desktop is asked to open it.
  h.view->SetMonthAnswer([](const QStringList&, int current) -> std::optional<size_t> { return current; });
  action->trigger();
  QTRY_VERIFY(FileExists(opened));
  QCOMPARE(ReadFileBytes(opened), aprilPage);
  const std::string html = ReadFileBytes(aprilPage);
  // Searching backwards from position 0 can only match at the very start, so this tests for a
  // prefix.
  QVERIFY(html.rfind("<!DOCTYPE html>", 0) == 0);
  QVERIFY(html.find("2012年4月") != std::string::npos);
  QVERIFY(html.find("120408-01") != std::string::npos);
  // The failure in words, its log line as a detail.
  QVERIFY(html.find("<b>new.pdf</b> pdf変換プログラムを起動できません <span class=\"log-line\">ログ: ## ERR : DoProcess() / ") !=
          std::string::npos);
  QCOMPARE(h.boxes.boxes().size(), boxesBefore);

  // A month whose summary has no rows: a message, no page.
  const std::string march = reports / "_201203_summary.csv";
  const std::string marchText = ReadFileBytes(march);
  // Keeps the first line with its line end, which is the heading, and drops the rows.
  WriteFileBytes(march, marchText.substr(0, marchText.find('\n') + 1));
  std::filesystem::remove(opened);
  // Index 0 is March, the older of the two months.
  h.view->SetMonthAnswer([](const QStringList&, int) -> std::optional<size_t> { return 0; });
  action->trigger();
  QCOMPARE(h.boxes.boxes().size(), boxesBefore + 1);
  QCOMPARE(h.boxes.boxes().back().kind, MessageKind::kError);
  QVERIFY(h.boxes.Texts().back().startsWith(QStringLiteral("2012年3月のサマリに行がありません。")));
  QVERIFY(!FileExists(reports / "_201203_report.html"));

  // No browser starts, whether the opener is missing or finds no program for
  // the page: the page is written, and a message says where it is.
  TempDir noDesktop;
  WriteFileBytes(noDesktop / "xdg-open", "#!/bin/sh\nexit 3\n");
  std::filesystem::permissions(noDesktop / "xdg-open", std::filesystem::perms::owner_all);
  h.view->SetMonthAnswer([](const QStringList&, int current) -> std::optional<size_t> { return current; });
  // The first path has an opener that fails and /bin for the shell that runs it; the second names
  // a folder that does not exist, so there is no opener at all.
  for (const std::string& bin : {noDesktop.path().string() + ":/bin", desktop.path().string() + "/missing"}) {
    // The old object has to go before the new one is made. In a plain assignment the new one would
    // set its PATH first, and the old one, destroyed after it, would put the original value back
    // over it.
    path.reset();
    path = std::make_unique<ScopedEnv>("PATH", bin);
    // Removed in each round, so that the page found below was written in this one.
    std::filesystem::remove(aprilPage);
    const size_t before = h.boxes.boxes().size();
    action->trigger();
    QCOMPARE(h.boxes.boxes().size(), before + 1);
    QCOMPARE(h.boxes.boxes().back().kind, MessageKind::kInformation);
    QCOMPARE(h.boxes.Texts().back(), QStringLiteral("ブラウザを起動できませんでした。集計レポートはここにあります:\n") +
                                         Utf8(aprilPage));
    QVERIFY(FileExists(aprilPage));
  }
  QVERIFY(!FileExists(opened));

  // A folder without summaries, and one that is not there: a message, no page.
  TempDir empty;
  for (const std::string& folder : {empty.path().string(), (reports / "missing")}) {
    // Holds a reference to the loop variable, which is fine because the trigger below uses it
    // within the same round.
    h.view->SetFolderAnswer([&](const QString&) -> std::optional<std::u16string> {
      return Utf8ToUtf16(folder).value();
    });
    const size_t before = h.boxes.boxes().size();
    action->trigger();
    QCOMPARE(h.boxes.boxes().size(), before + 1);
    QCOMPARE(h.boxes.boxes().back().kind, MessageKind::kError);
  }
  // The last two messages belong to the two rounds in order: first the empty folder, then the
  // missing one.
  QVERIFY(h.boxes.Texts()[h.boxes.Texts().size() - 2].startsWith(
      QStringLiteral("このフォルダにはサマリcsv（_YYYYMM_summary.csv）がありません。")));
  QVERIFY(h.boxes.Texts().back().startsWith(QStringLiteral("フォルダを読めません。")));
  QVERIFY(std::filesystem::is_empty(empty.path()));
}

// The context menu as a right click opens it: its entries ("-" for a
// separator), a grey one marked so.
QStringList ContextMenuEntries(const Harness& h) {
  QStringList entries;
  // Separates a menu with no entries from no menu at all.
  bool seen = false;
  // Tried every 10 ms from within the menu's own event loop, as the menu holds up the code that
  // opened it.
  std::function<void()> poll = [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) {
      QTimer::singleShot(10, poll);
      return;
    }
    seen = true;
    for (QAction* action : menu->actions()) {
      entries << (action->isSeparator() ? QStringLiteral("-")
                                        : action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (grey)")));
    }
    // Ends the menu's loop, so that sendEvent below returns.
    menu->close();
  };
  QTimer::singleShot(0, poll);
  const QPoint at(20, 20);
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, h.view->mapToGlobal(at));
  QApplication::sendEvent(h.view.get(), &event);
  if (!seen) entries << QStringLiteral("(no menu)");
  return entries;
}

void MainDialogTest::undoEntryIsGreyWithoutARun() {
  Harness h;
  h.Start();
  const QStringList withoutRun = {QStringLiteral("バージョン情報 Nelvarin(&A)..."), QStringLiteral("-"),
                                  QStringLiteral("集計レポートを表示..."), QStringLiteral("-"),
                                  QStringLiteral("直前の処理を元に戻す... (grey)")};
  QCOMPARE(ContextMenuEntries(h), withoutRun);

  // A run that renamed a.pdf to 1.pdf: the entry takes it back.
  TempDir reports;
  const std::string renamed = reports / "1.pdf";
  WriteFileBytes(renamed, "%PDF-1.4\n");
  // The record is written by hand, with the same writer class, so no converter is needed to get a
  // run that can be undone.
  RunRecordWriter writer;
  QVERIFY(writer.Begin(h.folder.workFolder(), RunFrontEnd::kDialog));
  RecordedReport report;
  QVERIFY(ResolvedFolder(reports.folder(), report.folder));
  // The name the report came in under. No such file exists now; it was renamed to 1.pdf.
  report.input = reports / "a.pdf";
  // Taken from the file under its new name, which is what the record has to recognise when the run
  // is undone.
  QVERIFY(FingerprintFile(renamed, report.pdf));
  writer.Add(report);
  QCOMPARE(ContextMenuEntries(h).last(), QStringLiteral("直前の処理を元に戻す..."));
  h.view->findChild<QAction*>(QStringLiteral("UndoLastRun"))->trigger();
  // The question and then the result.
  QCOMPARE(h.boxes.boxes().size(), size_t{2});
  QCOMPARE(h.boxes.boxes()[0].kind, MessageKind::kQuestion);
  QVERIFY(h.boxes.Texts()[0].startsWith(QStringLiteral("直前の処理を元に戻します。")));
  QCOMPARE(h.boxes.Texts()[1], QStringLiteral("直前の処理を元に戻しました。\n\n・pdfファイル 1 枚の名前を元に戻しました。"));
  QVERIFY(FileExists(reports / "a.pdf"));
  QVERIFY(!FileExists(renamed));
  // The run that was taken back is not offered a second time.
  QCOMPARE(ContextMenuEntries(h), withoutRun);
}

void MainDialogTest::buttonsReachTheirHandlers() {
  Harness h;
  h.Start();
  // Pressed once before and once after 1004 is ticked, with a different text expected each time.
  h.Click("1002");
  h.Click("1004");
  h.Click("1002");
  QCOMPARE(h.boxes.Texts(), QStringList({QStringLiteral("こらっ！"), QStringLiteral("ぎゃっ！")}));
  QCOMPARE(h.boxes.boxes()[1].kind, MessageKind::kError);

  // Button 1005 and the stand-in for the system menu open the same about box.
  for (const char* way : {"button", "menu"}) {
    QString title;
    WithModal(
        [&] {
          if (std::strcmp(way, "button") == 0) {
            h.Click("1005");
          } else {
            h.view->findChild<QAction*>(QStringLiteral("IDM_ABOUTBOX"))->trigger();
          }
        },
        [&](QWidget* modal) {
          title = modal->windowTitle();
          // Checks the class, so another modal window with the same title would not pass.
          QVERIFY(qobject_cast<CAboutDlg*>(modal) != nullptr);
          modal->close();
        });
    QCOMPARE(title, QStringLiteral("バージョン情報 Nelvarin"));
  }
  QCOMPARE(h.view->findChild<QAction*>(QStringLiteral("IDM_ABOUTBOX"))->text(),
           QStringLiteral("バージョン情報 Nelvarin(&A)..."));
}

void MainDialogTest::keysEndTheDialogAsWindowsDoes_data() {
  QTest::addColumn<QString>("focus");
  QTest::addColumn<int>("key");
  QTest::addColumn<int>("result");  // -1: the dialog stays
  QTest::newRow("enter on a check box is OK") << "1007" << int(Qt::Key_Return) << int(QDialog::Accepted);
  QTest::newRow("keypad enter on a radio button") << "1008" << int(Qt::Key_Enter) << int(QDialog::Accepted);
  QTest::newRow("escape cancels") << "1007" << int(Qt::Key_Escape) << int(QDialog::Rejected);
  // Enter on a push button presses that button and must not end the dialog, which the missing
  // result stands for.
  QTest::newRow("enter presses the focused button") << "1002" << int(Qt::Key_Return) << -1;
}

void MainDialogTest::keysEndTheDialogAsWindowsDoes() {
  QFETCH(QString, focus);
  QFETCH(int, key);
  QFETCH(int, result);
  Harness h;
  h.Start();
  // Keeps -1 if the dialog never finishes, the same value the table uses for a dialog that stays
  // open.
  int finished = -1;
  QObject::connect(h.view.get(), &QDialog::finished, [&](int r) { finished = r; });
  QWidget* target = h.view->findChild<QWidget*>(focus);
  target->setFocus();
  // The key goes to the focused control. Check boxes and radio buttons have no use for Enter or
  // Esc and pass it up to the dialog.
  QTest::keyClick(target, static_cast<Qt::Key>(key));
  QCOMPARE(finished, result);
  if (result == -1) {
    QCOMPARE(h.boxes.Texts(), QStringList({QStringLiteral("こらっ！")}));
  }
}

void MainDialogTest::oneShotEndsWithoutWaiting() {
  ProgramFolder folder("");
  RecordingMessageBoxes boxes;
  MainDialog view;
  view.SetMessageBoxes(&boxes);
  std::u16string program = Utf8ToUtf16(folder.dir() / "nelvarin").value();
  CNelvarinDlg logic(view, PrepareApp(view, program));
  view.Attach(logic);
  QVERIFY(logic.SetCommandLine(u"\"/no such folder/report.pdf\""));
  // The whole run happens in here; by the time it returns the report has failed and the dialog has
  // ended.
  logic.OnInitDialog();
  QVERIFY(view.Ended());
  QVERIFY(!view.isVisible());
  QCOMPARE(boxes.boxes().size(), size_t(1));  // the report's failure, told interactively
  QCOMPARE(boxes.boxes()[0].kind, MessageKind::kError);
}

namespace {

// The one-shot window while it is on screen.
QProgressDialog* OneShotWindow() {
  // Searched among all top-level windows, by name, so the test needs no access to the dialog's
  // private members. Null when the window is gone or hidden.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->objectName() == QStringLiteral("oneShot") && window->isVisible()) {
      return qobject_cast<QProgressDialog*>(window);
    }
  }
  return nullptr;
}

// Includes the frame and title bar and is in screen coordinates, so windows can be compared with
// each other and with the screen.
QPoint Centre(const QWidget* window) { return window->frameGeometry().center(); }

// The centres of a box and the window it stands on agree to a pixel or two
// (odd sizes round differently).
bool CentredOn(const QPoint& box, const QPoint& owner) { return (box - owner).manhattanLength() <= 2; }

}  // namespace

void MainDialogTest::oneShotShowsTheReportWhileItRuns() {
  // The report fails at once (no converter), so the error box comes up while
  // the one-shot work is still going on.
  ProgramFolder folder("");
  ScriptedBoxes boxes;
  MainDialog view;
  view.SetMessageBoxes(&boxes);
  std::u16string program = Utf8ToUtf16(folder.dir() / "nelvarin").value();
  CNelvarinDlg logic(view, PrepareApp(view, program));
  view.Attach(logic);
  QVERIFY(logic.SetCommandLine(u"\"/no such folder/測定 0408.pdf\""));
  QString label, tip;
  // Each starts with the value that fails the test, so a callback that finds no window can't pass
  // unnoticed.
  bool busyIndicator = false, centred = false, dialogShown = true;
  boxes.onShow = [&](const QString&) {
    QProgressDialog* window = OneShotWindow();
    if (window == nullptr) return;
    label = window->labelText();
    tip = window->toolTip();
    auto* bar = window->findChild<QProgressBar*>();
    // A progress bar with 0 as both minimum and maximum is Qt's form of "busy, length unknown".
    busyIndicator = bar != nullptr && bar->isVisible() && bar->minimum() == 0 && bar->maximum() == 0;
    centred = CentredOn(Centre(window), window->screen()->availableGeometry().center());
    dialogShown = view.isVisible();
  };
  logic.OnInitDialog();
  QCOMPARE(boxes.boxes().size(), size_t(1));
  QVERIFY(boxes.LastIs(MessageKind::kError));
  // The label has the bare file name; the whole path is in the tool tip.
  QCOMPARE(label, QStringLiteral("処理中: 測定 0408.pdf"));
  QCOMPARE(tip, QStringLiteral("/no such folder/測定 0408.pdf"));
  QVERIFY(busyIndicator);
  QVERIFY(centred);
  QVERIFY(!dialogShown);
  // Gone once the report is done; the program then ends without the dialog.
  QVERIFY(OneShotWindow() == nullptr);
  QVERIFY(view.Ended());

  // With the real boxes, the error box stands on the one-shot window.
  ProgramFolder again("");
  // No scripted boxes are set here, so the dialog uses its own QtMessageBoxes and a real window
  // appears.
  MainDialog view2;
  std::u16string program2 = Utf8ToUtf16(again.dir() / "nelvarin").value();
  CNelvarinDlg logic2(view2, PrepareApp(view2, program2));
  view2.Attach(logic2);
  QVERIFY(logic2.SetCommandLine(u"/no such folder/r.pdf"));
  QWidget* owner = nullptr;
  QWidget* window = nullptr;
  QPoint boxCentre;
  WithModal([&] { logic2.OnInitDialog(); },
            [&](QWidget* modal) {
              owner = modal->parentWidget();
              window = OneShotWindow();
              boxCentre = Centre(modal);
              QVERIFY(window != nullptr);
              if (window != nullptr) QVERIFY(CentredOn(boxCentre, Centre(window)));
              qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
            });
  QVERIFY(owner != nullptr);
  // Compares addresses only; neither pointer may be followed any more, as the one-shot window has
  // ended by now.
  QCOMPARE(owner, window);
  QVERIFY(OneShotWindow() == nullptr);
}

void MainDialogTest::messageBoxesStandCentredOnTheirOwner_data() {
  QTest::addColumn<QString>("owner");  // "shown", "hidden" or "none"
  QTest::newRow("on the dialog") << "shown";
  QTest::newRow("on the modal dialog above it") << "modal";
  QTest::newRow("dialog not shown: on the screen") << "hidden";
  QTest::newRow("no owner: on the screen") << "none";
}

void MainDialogTest::messageBoxesStandCentredOnTheirOwner() {
  QFETCH(QString, owner);
  MainDialog dialog;
  // Declared after its parent, so it is destroyed first and takes itself off the parent's list of
  // children. The other way round, the parent would try to delete an object on the stack.
  QDialog above(&dialog);  // as the about box stands above the dialog
  if (owner == QStringLiteral("shown") || owner == QStringLiteral("modal")) {
    // Away from the screen's centre, so that the two cannot be confused.
    dialog.move(10, 20);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  }
  if (owner == QStringLiteral("modal")) {
    above.setModal(true);
    above.resize(200, 100);
    above.show();
    above.move(500, 400);
    QVERIFY(QTest::qWaitForWindowExposed(&above));
  }
  // In the "modal" row the owner given is still the dialog, but the box has to stand on the modal
  // window above it.
  QtMessageBoxes boxes(owner == QStringLiteral("none") ? nullptr : &dialog);
  QPoint boxCentre, expected;
  WithModal([&] { boxes.ShowMessage(MessageKind::kError, u"エラー"); },
            [&](QWidget* modal) {
              boxCentre = Centre(modal);
              // Worked out while the box is open, because the screen to compare with is the one
              // the box came up on.
              expected = owner == QStringLiteral("shown")   ? Centre(&dialog)
                         : owner == QStringLiteral("modal") ? Centre(&above)
                                                            : modal->screen()->availableGeometry().center();
              modal->close();
            });
  QVERIFY2(CentredOn(boxCentre, expected),
           qPrintable(QStringLiteral("box at %1,%2, expected %3,%4")
                          .arg(boxCentre.x()).arg(boxCentre.y()).arg(expected.x()).arg(expected.y())));
}

// Only Japanese has its own texts; other languages are expected to show Qt's built-in English.
void MainDialogTest::qtTextsFollowTheDesktopLanguage_data() {
  QTest::addColumn<QString>("locale");
  QTest::addColumn<QString>("cancel");
  QTest::addColumn<QString>("lookIn");  // the file dialog's folder box
  QTest::newRow("Japanese desktop") << "ja_JP" << QStringLiteral("キャンセル") << QStringLiteral("アドレス:");
  QTest::newRow("English desktop") << "en_US" << "Cancel" << "Look in:";
  QTest::newRow("German desktop: English") << "de_DE" << "Cancel" << "Look in:";
  QTest::newRow("C locale") << "C" << "Cancel" << "Look in:";
}

void MainDialogTest::qtTextsFollowTheDesktopLanguage() {
  QFETCH(QString, locale);
  QFETCH(QString, cancel);
  QFETCH(QString, lookIn);
  // Has to stay alive while the box and the file dialog below are built, since they take their
  // texts on creation.
  QtTranslations translations{QLocale(locale)};
  QCOMPARE(translations.Loaded(), locale == QStringLiteral("ja_JP"));
  QtMessageBoxes boxes;
  QString ok, shownCancel;
  WithModal([&] { boxes.ShowMessage(MessageKind::kQuestion, u"本当に実行するのけ？"); },
            [&](QWidget* modal) {
              auto* box = qobject_cast<QMessageBox*>(modal);
              // The ampersand marks the shortcut letter and may differ between translations and
              // desktops, so it is left out of the comparison.
              ok = box->button(QMessageBox::Ok)->text().remove(QLatin1Char('&'));
              shownCancel = box->button(QMessageBox::Cancel)->text().remove(QLatin1Char('&'));
              box->button(QMessageBox::Cancel)->click();
            });
  QCOMPARE(ok, QStringLiteral("OK"));
  QCOMPARE(shownCancel, cancel);
  QFileDialog picker;
  // A native dialog has no Qt label inside that could be read.
  picker.setOption(QFileDialog::DontUseNativeDialog);
  QLabel* folderBox = picker.findChild<QLabel*>(QStringLiteral("lookInLabel"));
  QVERIFY(folderBox != nullptr);
  QCOMPARE(folderBox->text(), lookIn);
}

void MainDialogTest::messageBoxesShowKindAndAnswer_data() {
  QTest::addColumn<int>("kind");
  QTest::addColumn<int>("icon");
  QTest::addColumn<int>("buttons");
  QTest::addColumn<int>("press");
  QTest::addColumn<int>("answer");
  const int ok = QMessageBox::Ok, okCancel = QMessageBox::Ok | QMessageBox::Cancel;
  QTest::newRow("error") << int(MessageKind::kError) << int(QMessageBox::Critical) << ok << ok << int(MessageAnswer::kOk);
  QTest::newRow("information") << int(MessageKind::kInformation) << int(QMessageBox::Information) << ok << ok
                               << int(MessageAnswer::kOk);
  QTest::newRow("plain") << int(MessageKind::kPlain) << int(QMessageBox::NoIcon) << ok << ok << int(MessageAnswer::kOk);
  QTest::newRow("question, OK") << int(MessageKind::kQuestion) << int(QMessageBox::NoIcon) << okCancel << ok
                                << int(MessageAnswer::kOk);
  QTest::newRow("question, Cancel") << int(MessageKind::kQuestion) << int(QMessageBox::NoIcon) << okCancel
                                    << int(QMessageBox::Cancel) << int(MessageAnswer::kCancel);
  // Button 0 does not exist and stands for the Esc key, which must count as Cancel.
  QTest::newRow("question, Esc") << int(MessageKind::kQuestion) << int(QMessageBox::NoIcon) << okCancel << 0
                                 << int(MessageAnswer::kCancel);
}

void MainDialogTest::messageBoxesShowKindAndAnswer() {
  QFETCH(int, kind);
  QFETCH(int, icon);
  QFETCH(int, buttons);
  QFETCH(int, press);
  QFETCH(int, answer);
  QtMessageBoxes boxes;
  MessageAnswer got = MessageAnswer::kOk;
  WithModal([&] { got = boxes.ShowMessage(static_cast<MessageKind>(kind), u"一行目\n二行目"); },
            [&](QWidget* modal) {
              auto* box = qobject_cast<QMessageBox*>(modal);
              QVERIFY(box != nullptr);
              QCOMPARE(box->windowTitle(), QStringLiteral("Nelvarin"));
              QCOMPARE(box->text(), QStringLiteral("一行目\n二行目"));
              QCOMPARE(int(box->icon()), icon);
              // The exact set of buttons, so an extra one fails as well as a missing one.
              QCOMPARE(int(box->standardButtons()), buttons);
              if (press == 0) {
                QTest::keyClick(box, Qt::Key_Escape);
              } else {
                box->button(static_cast<QMessageBox::StandardButton>(press))->click();
              }
            });
  QCOMPARE(int(got), answer);
}

void MainDialogTest::fileFilterInQtForm_data() {
  QTest::addColumn<QString>("mfc");
  QTest::addColumn<QString>("qt");
  // The text comes in pairs of description and pattern between bars and ends with two bars. The
  // pattern in the description is replaced by the real one, not doubled, and *.* becomes *, which
  // also matches names without a dot.
  QTest::newRow("the spectrum filter") << QStringLiteral("atsファイル(*.ats)|*.ats|全てのファイル(*.*)|*.*||")
                                       << QStringLiteral("atsファイル (*.ats);;全てのファイル (*)");
  // Several patterns are separated by semicolons on the way in and by spaces in Qt's form.
  QTest::newRow("several patterns") << QStringLiteral("文書|*.pdf;*.txt||") << QStringLiteral("文書 (*.pdf *.txt)");
  QTest::newRow("no closing bars") << QStringLiteral("All|*.*") << QStringLiteral("All (*)");
  QTest::newRow("empty") << QString() << QString();
}

void MainDialogTest::fileFilterInQtForm() {
  QFETCH(QString, mfc);
  QFETCH(QString, qt);
  // The length is passed along, so the empty row gives a view of length 0.
  QCOMPARE(QtFileFilter(std::u16string_view(reinterpret_cast<const char16_t*>(mfc.utf16()), mfc.size())), qt);
}

// Returns what qExec returns, which is 0 when all tests passed. The caller has to have a
// QApplication by then, as the tests create widgets.
int RunMainDialogTests(int argc, char** argv) {
  MainDialogTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "main_dialog_test.moc"
