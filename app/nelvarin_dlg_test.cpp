#include "app/nelvarin_dlg.h"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>

#include "app/param_rec.h"
#include "app/startup.h"
#include "platform/instance_lock.h"
#include "test/driver_test_fixture.h"

namespace {

std::string PrefFile(const ProgramFolder& prog) { return prog.workFolder() + "Nelvarin.pref"; }

std::string PrefBytes(const std::string& folder, std::initializer_list<int> flags) {
  std::string bytes(1030, '\0');
  bytes.replace(0, folder.size(), folder);
  int i = 1024;
  for (int f : flags) bytes[i++] = static_cast<char>(f);
  return bytes;
}

}  // namespace

class DialogTest : public DriverTest {
 public:
  // A fresh start of the program on the same program folder.
  void Restart() {
    dlg.reset();
    dlg = std::make_unique<CNelvarinDlg>(view, PrepareApp(view, programFile));
    dlg->OnInitDialog();
  }
};

TEST_F(DialogTest, FirstStartShowsTheDefaultsAndEmptiesTheLog) {
  WriteFileBytes(Work() + "log.txt", "old run\r\n");
  std::filesystem::remove(PrefFile(*prog));
  Restart();
  EXPECT_EQ(ReadFileBytes(Work() + "log.txt"), "");
  EXPECT_EQ(view.controls.showPdf, 1);
  for (int v : {view.controls.debug, view.controls.atsPairing, view.controls.renameMode,
                view.controls.duplicateMode, view.controls.perReportCsv})
    EXPECT_EQ(v, 0);
  EXPECT_EQ(view.folderLabel, "");
  EXPECT_TRUE(view.shown.empty());
  EXPECT_FALSE(view.ended);
}

TEST_F(DialogTest, StoredSettingsAreShownAndEveryClickSavesTheDialog) {
  WriteFileBytes(PrefFile(*prog), PrefBytes(Spectra(), {0, 1, 0xFF, 1, 1, 0}));
  Restart();
  EXPECT_EQ(view.folderLabel, Spectra());
  EXPECT_EQ(view.controls.renameMode, -1);  // 0xFF: no radio button selected
  EXPECT_EQ(view.controls.atsPairing, 1);
  EXPECT_EQ(view.controls.showPdf, 0);

  // Each click saves the whole record; the untouched 0xFF stays 0xFF. Every
  // button of a radio group stores the group.
  struct Click {
    const char* name;
    ControlId id;
    int ControlValues::*control;
    int value;
    size_t offset;
  } clicks[] = {
      {"show PDF", ControlId::kShowPdf, &ControlValues::showPdf, 1, 1024},
      {"pairing", ControlId::kAtsPairing, &ControlValues::atsPairing, 0, 1025},
      {"duplicate duration", ControlId::kDuplicateDuration, &ControlValues::duplicateMode, 1, 1027},
      {"duplicate branch", ControlId::kDuplicateBranch, &ControlValues::duplicateMode, 0, 1027},
      {"per-report CSV", ControlId::kPerReportCsv, &ControlValues::perReportCsv, 0, 1028},
      {"debug", ControlId::kDebug, &ControlValues::debug, 1, 1029},
      {"rename number", ControlId::kRenameNumber, &ControlValues::renameMode, 0, 1026},
      {"rename date", ControlId::kRenameDateTime, &ControlValues::renameMode, 1, 1026},
      {"rename keep", ControlId::kRenameKeep, &ControlValues::renameMode, 2, 1026},
  };
  std::string expected = PrefBytes(Spectra(), {0, 1, 0xFF, 1, 1, 0});
  for (const auto& c : clicks) {
    SCOPED_TRACE(c.name);
    view.controls.*c.control = c.value;
    dlg->OnClicked(c.id);
    expected[c.offset] = static_cast<char>(c.value);
    EXPECT_EQ(ReadFileBytes(PrefFile(*prog)), expected);
  }
  // The label is no button: a click there does nothing.
  dlg->OnClicked(ControlId::kAtsFolder);
  EXPECT_EQ(ReadFileBytes(PrefFile(*prog)), expected);
  // A restart gives back the same record and dialog.
  ControlValues before = view.controls;
  Restart();
  EXPECT_EQ(ReadFileBytes(PrefFile(*prog)), expected);
  EXPECT_EQ(view.controls.renameMode, before.renameMode);
  EXPECT_EQ(view.controls.debug, 1);
}

TEST_F(DialogTest, ChoosingASpectrumFileSetsTheFolder) {
  Restart();
  view.openFileAnswer = Utf8ToUtf16(Spectra() + "any.ats").value();
  dlg->OnClicked(ControlId::kSelect);
  EXPECT_EQ(view.folderLabel, Spectra());
  EXPECT_EQ(std::string(dlg->m_ParamRec.atsFolderPath), Spectra());
  EXPECT_EQ(LogLines(Work()).back(), "SelectATSFile() : " + Spectra() + ",0");
  EXPECT_EQ(ReadFileBytes(PrefFile(*prog)).substr(0, Spectra().size()), Spectra());

  // Cancelling changes nothing but still rewrites the preference file.
  std::filesystem::remove(PrefFile(*prog));
  view.openFileAnswer.reset();
  dlg->OnBnClickedSelect();
  EXPECT_EQ(view.folderLabel, Spectra());
  EXPECT_EQ(ReadFileBytes(PrefFile(*prog)).substr(0, Spectra().size()), Spectra());
  // The dialog opens in the folder chosen so far.
  ASSERT_EQ(view.openFileStartFolders.size(), 2u);
  EXPECT_EQ(view.openFileStartFolders[1], Spectra());

  // A folder that code page 932 cannot hold keeps the old one.
  view.openFileAnswer = Utf8ToUtf16(data.folder() + "caf\xC3\xA9/x.ats").value();
  dlg->OnBnClickedSelect();
  EXPECT_EQ(std::string(dlg->m_ParamRec.atsFolderPath), Spectra());
  EXPECT_EQ(view.shown.back().kind, MessageKind::kError);
}

TEST_F(DialogTest, DebugButtonAndAboutBox) {
  Restart();
  dlg->m_Debug = 1;
  dlg->OnClicked(ControlId::kDebugButton);
  dlg->m_Debug = 0;
  dlg->OnClicked(ControlId::kDebugButton);
  EXPECT_EQ(view.Texts(MessageKind::kError), (std::vector<std::string>{"ぎゃっ！", "こらっ！"}));
  dlg->OnClicked(ControlId::kAbout);
  EXPECT_EQ(view.aboutBoxes, 1);
}

TEST_F(DialogTest, OneShotProcessingOfAQuotedCommandLine) {
  std::filesystem::create_directory(data.path() / "reports" / "a b");
  std::string input = DriverTest::Reports() + "a b/r.pdf";
  WriteFileBytes(input, ReportText());
  WriteFileBytes(PrefFile(*prog), PrefBytes("", {0, 0, 0, 0, 0, 1}));  // debug on
  dlg.reset();
  dlg = std::make_unique<CNelvarinDlg>(view, PrepareApp(view, programFile));
  ASSERT_TRUE(dlg->SetCommandLine(Utf8ToUtf16("\"" + input + "\"").value()));
  EXPECT_EQ(dlg->m_PDFFilePath.view(), input);
  dlg->OnInitDialog();
  EXPECT_TRUE(view.ended);
  EXPECT_TRUE(FileExists(DriverTest::Reports() + "a b/357.pdf"));
  // The path, then the converter's path and its command line.
  auto plain = view.Texts(MessageKind::kPlain);
  ASSERT_EQ(plain.size(), 3u);
  EXPECT_EQ(plain[0], input);
  // The converter reads a second name of the PDF in the run's own folder.
  const std::string sep(1, Work().back());
  EXPECT_TRUE(plain[2].starts_with(" -f \"" + Work() + "texts" + sep)) << plain[2];
  EXPECT_TRUE(plain[2].ends_with(sep + "1.pdf\"")) << plain[2];
  // The path box comes before the one-shot work begins, the converter's after.
  EXPECT_EQ(view.oneShot, (std::vector<std::string>{"begin " + input + " after 1 boxes", "end after 3 boxes"}));
}

// A path typed in a terminal is relative to the folder the program was started
// in, not to the work folder in which the converter runs.
TEST_F(DialogTest, OneShotOfAPathRelativeToTheCurrentFolder) {
  WriteFileBytes(DriverTest::Reports() + "r.pdf", ReportText());
  struct BackToOldFolder {
    std::filesystem::path old = std::filesystem::current_path();
    ~BackToOldFolder() { std::filesystem::current_path(old); }
  } restore;
  std::filesystem::current_path(DriverTest::Reports());
  dlg.reset();
  dlg = std::make_unique<CNelvarinDlg>(view, PrepareApp(view, programFile));
  ASSERT_TRUE(dlg->SetCommandLine(u"r.pdf"));
  dlg->OnInitDialog();
  EXPECT_EQ(dlg->m_PDFFilePath.view(), DriverTest::Reports() + "r.pdf");
  EXPECT_TRUE(view.Texts(MessageKind::kError).empty());
  EXPECT_TRUE(FileExists(DriverTest::Reports() + "357.pdf"));
  EXPECT_FALSE(FileExists(DriverTest::Reports() + "r.pdf"));
}

TEST_F(DialogTest, OneShotFailureIsShownAndTheDialogStillEnds) {
  dlg.reset();
  dlg = std::make_unique<CNelvarinDlg>(view, PrepareApp(view, programFile));
  ASSERT_TRUE(dlg->SetCommandLine(Utf8ToUtf16(DriverTest::Reports() + "none.pdf").value()));
  dlg->OnInitDialog();
  EXPECT_TRUE(view.ended);
  // The window is gone when the box shows: the box names the file.
  EXPECT_EQ(view.Texts(MessageKind::kError), std::vector<std::string>{"pdfファイルからの情報取得に失敗しました。\nnone.pdf"});
  // The front end could show the report's name while it ran, failure box included.
  EXPECT_EQ(view.oneShot, (std::vector<std::string>{"begin " + DriverTest::Reports() + "none.pdf after 0 boxes",
                                                    "end after 1 boxes"}));

  // A command line that code page 932 cannot hold is refused, not half used.
  view.shown.clear();
  EXPECT_FALSE(dlg->SetCommandLine(std::u16string(600, u'x')));
  EXPECT_EQ(view.shown.size(), 1u);
}

// Explorer and "送る" start the program with every selected file as an
// argument of its own: a batch, as if they were dropped, with the program's
// exit status telling whether every one was processed.
TEST_F(DialogTest, SeveralFilesOnTheCommandLineAreABatch) {
  struct Case {
    const char* name;
    std::vector<std::string> files;      // written into the case's folder
    std::vector<std::string> arguments;  // as the platform splits the line
    std::vector<std::string> placed;     // expected afterwards
    int exitStatus;
  } cases[] = {
      {"two reports", {"a.pdf", "d.pdf"}, {"a.pdf", "d.pdf"}, {"357.pdf", "357_1.pdf"}, 0},
      {"one of them missing", {"a.pdf"}, {"a.pdf", "gone.pdf"}, {"357.pdf"}, 1},
      {"one of them no report", {"a.pdf", "b.pdf"}, {"a.pdf", "b.pdf"}, {"357.pdf", "b.pdf"}, 1},
      {"a path with blanks given without quotes", {"a b.pdf"}, {"a", "b.pdf"}, {"357.pdf"}, 0},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string folder = Reports() + "case" + std::to_string(++n) + TempDir::Sep();
    std::filesystem::create_directory(folder);
    // a.pdf and d.pdf: two measurements under one number (their durations
    // differ); each case's PDFs of bytes of their own, none a copy of an
    // earlier case's.
    for (const std::string& f : c.files)
      WriteFileBytes(folder + f, f == "b.pdf" ? "no report"
                                              : ReportText({.duration = f == "d.pdf" ? "1800" : "600",
                                                            .sampleInfo = "sample " + std::to_string(n)}));
    // Full paths, but for a path with blanks the shell split: its pieces
    // after the first are no paths of their own.
    const bool onePathSplit = std::string(c.name).starts_with("a path with blanks");
    std::vector<std::u16string> args;
    std::string whole;
    for (const std::string& a : c.arguments) {
      const std::string arg = (args.empty() || !onePathSplit ? folder : "") + a;
      args.push_back(Utf8ToUtf16(arg).value());
      whole += (whole.empty() ? "" : " ") + arg;
    }
    WriteFileBytes(PrefFile(*prog), PrefBytes("", {0, 0, 0, 0, 0, 0}));
    view.shown.clear();
    view.ended = false;
    dlg.reset();
    dlg = std::make_unique<CNelvarinDlg>(view, PrepareApp(view, programFile));
    ASSERT_TRUE(dlg->SetCommandLineArguments(Utf8ToUtf16(whole).value(), args));
    dlg->OnInitDialog();
    EXPECT_TRUE(view.ended);
    EXPECT_EQ(dlg->m_ExitStatus, c.exitStatus);
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
      if (e.path().extension() == ".pdf") left.push_back(e.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, c.placed);
    // A batch asks first, as a drop does, and ends with its outcome box;
    // the one file is processed as the one-shot start does.
    ASSERT_FALSE(view.shown.empty());
    EXPECT_EQ(view.shown.front().kind == MessageKind::kQuestion, !onePathSplit);
    EXPECT_NE(view.shown.back().kind, MessageKind::kQuestion);
  }
}

// The one-shot start shows no dialog: a short box says what became of the
// report, unless the renamed PDF opens and shows it.
TEST_F(DialogTest, OneShotEndsWithABoxNamingTheNewFile) {
  struct Case {
    const char* name;
    bool showPdf;
    bool report;
    std::vector<std::string> information;
    int exitStatus;
  } cases[] = {
      {"placed", false, true, {"処理しました。\n新しいファイル: 357.pdf\nフォルダ: @"}, 0},
      {"placed and opened", true, true, {}, 0},
      {"failed", false, false, {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(Reports());
    std::filesystem::create_directory(Reports());
    WriteFileBytes(Reports() + "r.pdf", c.report ? ReportText() : "no report");
    WriteFileBytes(PrefFile(*prog), PrefBytes("", {c.showPdf ? 1 : 0, 0, 0, 0, 0, 0}));
    view.shown.clear();
    opened.clear();
    dlg.reset();
    dlg = std::make_unique<CNelvarinDlg>(view, PrepareApp(view, programFile));
    ASSERT_TRUE(dlg->SetCommandLineArguments(Utf8ToUtf16(Reports() + "r.pdf").value(),
                                             {Utf8ToUtf16(Reports() + "r.pdf").value()}));
    dlg->OnInitDialog();
    std::vector<std::string> expected;
    for (std::string text : c.information) expected.push_back(text.replace(text.find('@'), 1, Reports()));
    EXPECT_EQ(view.Texts(MessageKind::kInformation), expected);
    EXPECT_EQ(dlg->m_ExitStatus, c.exitStatus);
    EXPECT_EQ(opened.size(), c.showPdf && c.report ? 1u : 0u);
    EXPECT_EQ(view.Texts(MessageKind::kError).size(), c.report ? 0u : 1u);
  }
}

TEST_F(DialogTest, WorkFolderThatCannotBeMadeKeepsTheDefaults) {
  TempDir other;
  WriteFileBytes(other / "work", "a file where the folder should be");
  std::u16string program = Utf8ToUtf16(other / "nelvarin").value();
  CNelvarinDlg failed(view, PrepareApp(view, program));
  EXPECT_EQ(view.Texts(MessageKind::kError),
            std::vector<std::string>{"Nelvarinの初期化に失敗しました。\npdfファイルと atsファイルのリネームが行えません。"
                                     "\n\n申し訳ないですが、手動で対応してください。"});
  EXPECT_EQ(failed.m_ShowPDF, 1);
  EXPECT_EQ(failed.m_RenameMode, 0);
}

TEST(StartupTest, SecondInstanceIsToldAndStops) {
#ifdef _WIN32
  ReleaseInstanceLock();
  // Another process's mutex: one of our own under the same name.
  HANDLE other = CreateMutexW(nullptr, TRUE, L"Nelvarin_QOLTA");
  ASSERT_NE(other, nullptr);
#else
  TempDir runtime;
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = old ? old : "";
  setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
  ReleaseInstanceLock();

  // Another process's lock: a lock of its own on the same file.
  int other = open((runtime / "Nelvarin_QOLTA.lock").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(other, 0);
  ASSERT_EQ(flock(other, LOCK_EX | LOCK_NB), 0);
#endif
  ScriptedView view;
  EXPECT_EQ(CheckSingleInstance(view), 1);
  EXPECT_EQ(view.Texts(MessageKind::kError),
            std::vector<std::string>{"すでに私はどこかで動いています。\n多重起動はできませんので、終了します。"});

  // Once it ends, the next start goes ahead.
#ifdef _WIN32
  ReleaseMutex(other);
  CloseHandle(other);
  EXPECT_EQ(CheckSingleInstance(view), 0);
  ReleaseInstanceLock();
#else
  close(other);
  EXPECT_EQ(CheckSingleInstance(view), 0);
  ReleaseInstanceLock();
  if (old) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1); else unsetenv("XDG_RUNTIME_DIR");
#endif
}
