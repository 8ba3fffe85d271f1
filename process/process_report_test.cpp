#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include "platform/file_lock.h"
#include "test/driver_test_fixture.h"
#include "test/csv_reader.h"
#include "output/result_csv.h"

namespace {

// Replaces {R} by the reports folder and {S} by the spectrum folder.
std::string Expand(std::string text, const std::string& reports, const std::string& spectra) {
  // The search starts from the front again after every replacement, so a folder path that itself
  // held "{R}" or "{S}" would keep this loop going for ever. The fixture's folders must not
  // contain the markers.
  for (auto [key, value] : {std::pair<std::string, std::string>{"{R}", reports}, {"{S}", spectra}}) {
    for (size_t at; (at = text.find(key)) != std::string::npos;) text.replace(at, key.size(), value);
  }
  return text;
}

// Keeps the order of the lines, because the result is compared with the log as a whole sequence
// and not as a set.
std::vector<std::string> Expand(const std::vector<std::string>& lines, const std::string& r, const std::string& s) {
  std::vector<std::string> out;
  for (const auto& line : lines) out.push_back(Expand(line, r, s));
  return out;
}

// Directory iteration has no fixed order, so the names go into a set that compares equal whatever
// order they came in. Subfolders are listed by name but not entered, and a leftover temporary file
// shows up as an extra name.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Occupies the plain name and the numbers _1 to _99, 100 files in all, for example 357.pdf,
// 357_1.pdf up to 357_99.pdf. The cases that use it rely on the search for a free name giving up
// after _99; a search that went further would find 357_100 and the run would not fail.
void TakeNames(const std::string& folder, const std::string& base, const std::string& ext) {
  WriteFileBytes(folder + base + ext, "taken");
  for (int n = 1; n <= 99; ++n) WriteFileBytes(folder + base + "_" + std::to_string(n) + ext, "taken");
}

}  // namespace

// Every way a report can fail: the log lines, the message shown when a person
// started the report, and the files the run leaves.
TEST_F(DriverTest, EveryFailureLeavesWhatItShould) {
  // One way to fail and its traces. The setup gets the fixture as an argument because the table is
  // built once, while each setup runs twice, interactive and not. Paths are written with {R} and
  // {S}, since the fixture's folders are put in only when the results are compared.
  struct Case {
    const char* name;
    std::function<void(DriverTest&)> setUp;
    // The complete log of the run, not a selection: an additional line fails the case as much as a
    // missing one. The number behind the last comma is the code given with the line, 0 for the
    // driver's progress lines and -1 for its errors.
    std::vector<std::string> log;
    // Expected only in the interactive round; in the other round no box may appear at all.
    std::string message;
    std::vector<std::string> present;
    std::vector<std::string> absent;
    FailureReason reason;
  } cases[] = {
      {"pairing without a spectrum folder, before the empty path",
       [](DriverTest& t) { t.dlg->m_ATSPairing = 1; },
       {"DoProcess() In : ,0", "## ERR : DoProcess() / g_ParamRec.atsFolderPath[0] == 0,0"},
       "atsフォルダが指定されていません。", {}, {}, FailureReason::kNoSpectrumFolder},
      {"no path", [](DriverTest&) {},
       {"DoProcess() In : ,0", "## ERR : DoProcess() / m_PDFFilePath[0] == 0,0"},
       "pdfファイルが指定されていません。", {}, {}, FailureReason::kNoPdf},
      {"no converter",
       [](DriverTest& t) {
         // The PDF is there and valid, so the start of the converter is the one thing that can
         // fail.
         t.UseConverter("");
         t.PutReport("r.pdf");
       },
       {"DoProcess() In : {R}r.pdf,0", "## ERR : DoProcess() / LaunchApp(),-1"},
       "pdf変換プロセスの起動に失敗しました。", {"{R}r.pdf"}, {"{R}r.txt"}, FailureReason::kConverterMissing},
      {"missing PDF: the converter writes no text",
       [](DriverTest& t) { t.dlg->m_PDFFilePath.Assign(t.Reports() + "gone.pdf"); },
       {"DoProcess() In : {R}gone.pdf,0", "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : {R}gone.txt,-1"},
       "pdfファイルからの情報取得に失敗しました。\ngone.pdf", {}, {"{R}gone.txt"}, FailureReason::kNoText},
      {"the converter writes no text: a text already there is never read as this report's",
       [](DriverTest& t) {
         // The text already in the folder is a complete, valid report. Were it read by mistake,
         // the run would go on to make 357.pdf and the April summary, which is why both are in the
         // list of absent files.
         t.dlg->m_PDFFilePath.Assign(t.Reports() + "gone.pdf");
         WriteFileBytes(t.Reports() + "gone.txt", ReportText());
       },
       {"DoProcess() In : {R}gone.pdf,0", "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : {R}gone.txt,-1"},
       // The text is the user's own: set aside while the converter runs, then back.
       "pdfファイルからの情報取得に失敗しました。\ngone.pdf", {"{R}gone.txt"}, {"{R}357.pdf", "{R}_201204_summary.csv"},
       FailureReason::kNoText},
      {"no matching spectrum; the tried path is logged",
       [](DriverTest& t) {
         // Both ways of pairing have to miss. The file the report names does not exist, and the
         // only candidate for the search agrees in date and time but ran 601 seconds where the
         // report says 600.
         t.PutReport("r.pdf", {.spectrumName = "missing.ats"});
         t.dlg->m_ATSPairing = 1;
         t.SetSpectrumFolder(t.Spectra());
         WriteFileBytes(t.Spectra() + "other.ats", AtsFile("04/08/2012 10:05:30", "601"));
       },
       {"DoProcess() In : {R}r.pdf,0",
        "## ERR : DoProcess() / FindATSFile() : 20120408, 100530, 357, {S}missing.ats,-1"},
       "マッチするatsファイルが見つかりません。", {"{R}r.pdf"}, {"{R}357.pdf", "{R}r.txt"}, FailureReason::kNoSpectrumFile},
      {"every name for the PDF taken",
       [](DriverTest& t) {
         // The report is put down before the names are taken, and its own name r.pdf is not among
         // them, so the input stays readable and the run gets as far as the copy.
         t.PutReport("r.pdf");
         TakeNames(t.Reports(), "357", ".pdf");
       },
       {"DoProcess() In : {R}r.pdf,0", "## ERR : DoProcess() / CopyFile2()-A : {R}r.pdf, {R}357.pdf,-1"},
       "pdfファイルのコピーに失敗しました。", {"{R}r.pdf"}, {"{R}r.txt", "{R}_201204_summary.csv"}, FailureReason::kNameTaken},
      {"every name for the spectrum copy taken",
       [](DriverTest& t) {
         // Only the .ats names are taken, so 357.pdf is free and the failure comes at the spectrum
         // copy. The absent 357_100.ats shows that the search for a name ends at _99.
         t.PutReport("r.pdf");
         t.dlg->m_ATSPairing = 1;
         t.SetSpectrumFolder(t.Spectra());
         WriteFileBytes(t.Spectra() + "20120408_01.ats", AtsFile());
         TakeNames(t.Reports(), "357", ".ats");
       },
       {"DoProcess() In : {R}r.pdf,0",
        "## ERR : DoProcess() / CopyFile2()-B : {S}20120408_01.ats, {R}357.ats,-1"},
       // A report that fails changes nothing: the PDF is back under its name.
       "atsファイルのコピーに失敗しました。", {"{R}r.pdf", "{S}20120408_01.ats"},
       {"{R}357.pdf", "{R}r.txt", "{R}_201204_summary.csv", "{R}357_100.ats"}, FailureReason::kSpectrumNameTaken},
      {"the converter runs past its time limit and leaves no text",
       [](DriverTest& t) {
         t.UseConverter("sleep");
         t.dlg->m_ConverterTimeLimit = std::chrono::milliseconds(50);
         t.PutReport("r.pdf");
         std::filesystem::remove(t.Reports() + "r.txt");
       },
       {"DoProcess() In : {R}r.pdf,0", "## ERR : DoProcess() / LaunchApp() : ended at the time limit : {R}r.pdf,-1"},
       "pdfファイルからの情報取得に失敗しました。\nr.pdf", {"{R}r.pdf"}, {"{R}357.pdf"}, FailureReason::kConverterTimedOut},
      {"the converter dies half way: its text is never read, whatever it holds",
       [](DriverTest& t) {
         t.UseConverter("marked");
         t.PutReport("r.pdf");
         WriteFileBytes(t.Reports() + "r.pdf", "#half\r\n" + ReportText());
       },
       {"DoProcess() In : {R}r.pdf,0", "## ERR : DoProcess() / LaunchApp() : marked: stopped half way : {R}r.pdf,3"},
       "pdfファイルからの情報取得に失敗しました。\nr.pdf", {"{R}r.pdf"},
       {"{R}357.pdf", "{R}r.txt", "{R}_201204_summary.csv"}, FailureReason::kConverterFailed},
      {"an empty text (a scan) is no report: nothing renamed or summarised",
       [](DriverTest& t) {
         // The PDF is overwritten with nothing, so the copying converter delivers an empty text.
         // The absent files are the names an empty number and an empty date would lead to: ".pdf"
         // and "_000000_summary.csv".
         t.PutReport("r.pdf");
         WriteFileBytes(t.Reports() + "r.pdf", "");
       },
       {"DoProcess() In : {R}r.pdf,0", "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : {R}r.txt,-1"},
       "pdfファイルからの情報取得に失敗しました。\nr.pdf", {"{R}r.pdf"},
       {"{R}.pdf", "{R}_000000_summary.csv", "{R}_201204_summary.csv"}, FailureReason::kNoText},
      {"a value the converter split: nothing renamed or summarised",
       [](DriverTest& t) { t.PutReport("r.pdf", {.duration = "60 0"}); },
       {"DoProcess() In : {R}r.pdf,0",
        Cp932("## ERR : DoProcess() / CheckReportValues() : 測定時間 の値「60 0 秒」を読めません : {R}r.pdf,-1")},
       "pdfファイルの値を正しく読み取れません。\n測定時間 の値「60 0 秒」を読めません。", {"{R}r.pdf"},
       {"{R}357.pdf", "{R}r.txt", "{R}_201204_summary.csv"}, FailureReason::kValueUnreadable},
      {"a text cut short, without its duration",
       [](DriverTest& t) {
         // Date and number are intact and would be enough for the name 357.pdf and the April
         // summary. The missing duration line alone has to stop the report, before either file is
         // made.
         t.PutReport("r.pdf");
         WriteFileBytes(t.Reports() + "r.pdf", Cp932("測定日時 : 2012年04月08日 10時05分30秒\r\n測定Ｎｏ : 357\r\n"));
       },
       {"DoProcess() In : {R}r.pdf,0",
        Cp932("## ERR : DoProcess() / CheckReportValues() : 測定時間 の行がありません : {R}r.pdf,-1")},
       "pdfファイルの値を正しく読み取れません。\n測定時間 の行がありません。", {"{R}r.pdf"},
       {"{R}357.pdf", "{R}_201204_summary.csv"}, FailureReason::kValueUnreadable},
      {"no number: refused, not copied to \".pdf\"", [](DriverTest& t) { t.PutReport("r.pdf", {.measureNo = ""}); },
       {"DoProcess() In : {R}r.pdf,0",
        Cp932("## ERR : DoProcess() / CheckReportValues() : 測定Ｎｏ の値「」を読めません : {R}r.pdf,-1")},
       "pdfファイルの値を正しく読み取れません。\n測定Ｎｏ の値「」を読めません。", {"{R}r.pdf"},
       {"{R}.pdf", "{R}_201204_summary.csv"}, FailureReason::kValueUnreadable},
      {"no usable date: refused, not named 00000000_000000",
       [](DriverTest& t) {
         // Mode 1 names the PDF by date and time, so a date that cannot be used would go straight
         // into the file name. The check has to refuse the report before a name is built from it.
         t.dlg->m_RenameMode = 1;
         t.PutReport("r.pdf", {.dateLine = "2011年04月08日 10時05分30秒"});
       },
       {"DoProcess() In : {R}r.pdf,0",
        Cp932("## ERR : DoProcess() / CheckReportValues() : 測定日時 の値「2011年04月08日 10時05分30秒」を読めません : "
              "{R}r.pdf,-1")},
       "pdfファイルの値を正しく読み取れません。\n測定日時 の値「2011年04月08日 10時05分30秒」を読めません。", {"{R}r.pdf"},
       {"{R}00000000_000000.pdf", "{R}_000000_summary.csv"}, FailureReason::kValueUnreadable},
      {"a garbage text is no report",
       [](DriverTest& t) {
         // The length 30 cuts the literal right behind "endstream", without its last line break.
         // The bytes hold none of the report's labels, so this ends as a report without
         // measurement values and not as one with an unreadable value.
         t.PutReport("r.pdf");
         WriteFileBytes(t.Reports() + "r.pdf", std::string("%PDF-1.4\n\x89\x01\x02 stream\r\nendstream\r\n", 30));
       },
       {"DoProcess() In : {R}r.pdf,0", "## ERR : DoProcess() / GetPdfTxtMeasureInfo() : {R}r.txt,-1"},
       "pdfファイルからの情報取得に失敗しました。\nr.pdf", {"{R}r.pdf"}, {"{R}.pdf", "{R}_000000_summary.csv"},
       FailureReason::kNoMeasurementValues},
      // Summaries that are not ours, found before the first step: nothing of
      // the report's is done.
      {"a folder under the summary's name",
       [](DriverTest& t) {
         // PlaceReport asks SummaryMayTakeARow before it writes the plan, so the refusal comes
         // while r.pdf still has its own name and no copy exists.
         t.PutReport("r.pdf");
         std::filesystem::create_directory(t.Reports() + "_201204_summary.csv");
       },
       {"DoProcess() In : {R}r.pdf,0",
        "## ERR : DoProcess() / summary not in this program's form, left as it was : {R}_201204_summary.csv, "
        "it is a folder,-1"},
       "サマリcsvファイルがこのプログラムの形式ではないため、書き込みませんでした。\n{R}_201204_summary.csv",
       {"{R}r.pdf"}, {"{R}357.pdf", "{R}r.txt", "{R}357.csv"}, FailureReason::kSummaryNotOurs},
      {"a summary with a byte order mark",
       [](DriverTest& t) {
         // Behind the mark stand the correct heading lines, so the three bytes in front are the
         // only reason to refuse the file. The per-report CSV is switched on to show that it is
         // not written either.
         t.PutReport("r.pdf");
         t.dlg->m_PerReportCSV = 1;
         WriteFileBytes(t.Reports() + "_201204_summary.csv", "\xEF\xBB\xBF" + ResultCsvHeadingLines());
       },
       {"DoProcess() In : {R}r.pdf,0",
        "## ERR : DoProcess() / summary not in this program's form, left as it was : {R}_201204_summary.csv, "
        "it starts with a UTF-8 byte order mark,-1"},
       "サマリcsvファイルがこのプログラムの形式ではないため、書き込みませんでした。\n{R}_201204_summary.csv",
       {"{R}r.pdf"}, {"{R}357.pdf", "{R}357.csv"}, FailureReason::kSummaryNotOurs},
      {"the per-report CSV cannot be written",
       [](DriverTest& t) {
         // Unlike a failed spectrum copy, this failure does not take the report back: 357.pdf and
         // the summary row stay and r.pdf is gone, although the status is -1. The per-report CSV
         // is an extra beside a report that has been counted.
         t.PutReport("r.pdf");
         t.dlg->m_PerReportCSV = 1;
         // As on a full disk (a taken name only takes the next free one).
         SetCopyWriteLimitForTesting(0);
       },
       {"DoProcess() In : {R}r.pdf,0", "## ERR : DoProcess() / WriteResultCSV() : {R}357.csv,-1"},
       "csvファイルに書き込めませんでした。", {"{R}357.pdf", "{R}_201204_summary.csv"}, {"{R}r.pdf"},
       FailureReason::kReportCsvNotWritten},
  };
  for (const auto& c : cases) {
    // The two rounds differ only in the flag that lets Ending::Fail show a box. No ReportBatch is
    // passed in either, so "in a batch" stands for the silent way of failing and not for the
    // batch's own steps.
    for (int interactive : {1, 0}) {
      SCOPED_TRACE(std::string(c.name) + (interactive ? ", interactive" : ", in a batch"));
      // Each case starts on fresh folders.
      std::filesystem::remove_all(data.path() / "reports");
      // The spectra go as well, because a file left by an earlier case could be found by the
      // search and turn an expected failure into a success.
      std::filesystem::remove_all(data.path() / "spectra");
      std::filesystem::create_directory(data.path() / "reports");
      std::filesystem::create_directory(data.path() / "spectra");
      // Set before the case's own setup, which may choose another converter; the other way round
      // would undo that choice.
      UseConverter("copy");
      view.shown.clear();
      c.setUp(*this);

      // The dialog hands its members and folders to the processing as values.
      ReportOutcome result =
          ProcessReport(dlg->CurrentSettings(), dlg->CurrentContext(), view, dlg->m_PDFFilePath.view(), interactive);
      // Lifted straight after the run and ahead of the checks, since a failing ASSERT below leaves
      // the test at once and would carry the write limit into whatever runs next.
      SetCopyWriteLimitForTesting(-1);
      EXPECT_EQ(result.status, -1);
      EXPECT_EQ(result.failure, c.reason);
      EXPECT_EQ(LogLines(Work()), Expand(c.log, Reports(), Spectra()));
      if (interactive) {
        // An ASSERT and not an EXPECT, because the next lines read element 0, which does not exist
        // when no box was shown.
        ASSERT_EQ(view.shown.size(), 1u);
        EXPECT_EQ(view.shown[0].kind, MessageKind::kError);
        EXPECT_EQ(view.shown[0].text, Expand(c.message, Reports(), Spectra()));
      } else {
        EXPECT_TRUE(view.shown.empty());
      }
      for (const auto& p : c.present) EXPECT_TRUE(FileExists(Expand(p, Reports(), Spectra()))) << p;
      for (const auto& p : c.absent) EXPECT_FALSE(FileExists(Expand(p, Reports(), Spectra()))) << p;
      // The converter's stand-ins and texts go with the report.
      const std::string texts = Work() + "texts";
      // A run refused by CheckReportStart ends before anything is converted, so the folder may not
      // exist, and is_empty would throw on a missing one.
      if (std::filesystem::exists(texts)) {
        // The part behind << is evaluated only when the check fails. The folder then has at least
        // one entry, so reading the first one is valid.
        EXPECT_TRUE(std::filesystem::is_empty(texts)) << std::filesystem::directory_iterator(texts)->path();
      }
    }
  }
}

// The whole successful path with every option on. The input has a blank and an upper-case
// extension, yet the new name comes from the number and ends in lower-case ".pdf".
TEST_F(DriverTest, FullRunWithPairingByNameCsvAndShowing) {
  std::string input = PutReport("report 1.PDF");
  WriteFileBytes(Spectra() + "20120408_01.ats", AtsFile());
  // Another file that would match by date and times: the named one wins.
  WriteFileBytes(Spectra() + "0first.ats", AtsFile("04/08/2012 10:05:30", "600", "99.9"));
  SetSpectrumFolder(Spectra());
  dlg->m_ATSPairing = 1;
  dlg->m_PerReportCSV = 1;
  dlg->m_ShowPDF = 1;

  ASSERT_EQ(dlg->DoProcess(1), 0);
  EXPECT_TRUE(view.shown.empty());
  EXPECT_EQ(ReadFileBytes(Reports() + "357.pdf"), ReportText());
  EXPECT_EQ(ReadFileBytes(Reports() + "357.ats"), AtsFile());
  EXPECT_FALSE(FileExists(input));
  EXPECT_FALSE(FileExists(Reports() + "report 1.txt"));
  EXPECT_TRUE(FileExists(Spectra() + "20120408_01.ats"));  // copied, never moved
  EXPECT_EQ(opened, std::vector<std::string>{Reports() + "357.pdf"});

  std::string summary = ReadFileBytes(Reports() + "_201204_summary.csv");
  std::string csv = ReadFileBytes(Reports() + "357.csv");
  // Matching the separator together with the start of the row proves that the row follows it
  // directly, with no blank line or other row between them.
  EXPECT_NE(summary.find("\r\n--------\r\n2012/04/08,10:05:30,357,"), std::string::npos);
  EXPECT_NE(summary.find(",25.3,600,Marinelli_1l,"), std::string::npos);  // the paired file's temperature
  EXPECT_NE(summary.find(",20120408_01.ats,1.012500,"), std::string::npos);
  // The per-report CSV holds the same heading and row.
  EXPECT_EQ(csv, summary);
  EXPECT_EQ(LogLines(Work()),
            (std::vector<std::string>{"DoProcess() In : " + input + ",0", "DoProcess() Out : " + input + ",0"}));
}

// Each case runs with pairing and showing on, so one run checks the PDF's name, the spectrum
// copy's name and the path that is opened. Full-width characters become plain ones in the name and
// separators become '_': "ＡＢ－１２/3;x" gives "AB-12_3_x".
TEST_F(DriverTest, NewNamesByRenameMode) {
  struct Case {
    const char* name;
    int renameMode;
    // Chooses the suffix when a name is taken. With 0 it counts up: 357.pdf and 357_1.pdf exist,
    // so the report becomes 357_2.pdf. With 1 it is the duration, 357_600.pdf for 600 seconds.
    int duplicateMode;
    ReportFields content;
    std::string input;
    std::vector<std::string> existing;
    std::string expected;  // the PDF's new name; for mode 2 the spectrum copy's
  } cases[] = {
      {"number", 0, 0, {}, "r.pdf", {}, "357.pdf"},
      {"number, normalised", 0, 0, {.measureNo = "ＡＢ－１２/3;x"}, "r.pdf", {}, "AB-12_3_x.pdf"},
      {"number, separator behind half-width katakana", 0, 0, {.measureNo = "ｱ/x1"}, "r.pdf", {}, "ｱ_x1.pdf"},
      {"number, taken", 0, 0, {}, "r.pdf", {"357.pdf", "357_1.pdf"}, "357_2.pdf"},
      {"number, taken, duration", 0, 1, {}, "r.pdf", {"357.pdf"}, "357_600.pdf"},
      {"number, taken by the input itself", 0, 0, {}, "357.pdf", {}, "357_1.pdf"},
      {"date and time", 1, 0, {}, "r.pdf", {}, "20120408_100530.pdf"},
      {"keep: spectrum under the input's normalised name", 2, 0, {}, "my report.pdf", {}, "my_report.ats"},
      {"unknown mode names as keep, but copies", 5, 0, {}, "x,y.pdf", {}, "x_y.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data.path() / "reports");
    std::filesystem::create_directory(data.path() / "reports");
    // The list is compared as a whole further down, so the path opened by the previous case has to
    // go first.
    opened.clear();
    for (const auto& e : c.existing) WriteFileBytes(Reports() + e, "earlier");
    std::string input = PutReport(c.input, c.content);
    // Placed under the very name the report gives, so that pairing succeeds by name and the case
    // depends on naming alone.
    WriteFileBytes(Spectra() + c.content.spectrumName, AtsFile());
    SetSpectrumFolder(Spectra());
    dlg->m_ATSPairing = 1;
    dlg->m_ShowPDF = 1;
    dlg->m_RenameMode = c.renameMode;
    dlg->m_DuplicateMode = c.duplicateMode;

    ASSERT_EQ(dlg->DoProcess(0), 0);
    EXPECT_TRUE(FileExists(Reports() + c.expected));
    std::string txt = input.substr(0, input.rfind('.')) + ".txt";
    EXPECT_FALSE(FileExists(txt));
    // Only mode 2 itself leaves the input alone; other unknown modes name like it.
    if (c.renameMode != 2) {
      EXPECT_EQ(ReadFileBytes(Reports() + c.expected), ReportText(c.content));
      EXPECT_FALSE(FileExists(input));
      // The spectrum copy follows the name the PDF really got.
      std::string base = c.expected.substr(0, c.expected.size() - 4);
      EXPECT_TRUE(FileExists(Reports() + base + ".ats"));
      EXPECT_EQ(opened, std::vector<std::string>{Cp932(Reports() + c.expected)});  // as the system names it
    } else {
      // Showing is switched on here too, but PlaceReport opens a PDF only when the mode is not
      // "keep"; with the input left where it was, nothing is opened.
      EXPECT_TRUE(FileExists(input));
      EXPECT_TRUE(opened.empty());
    }
    for (const auto& e : c.existing) EXPECT_EQ(ReadFileBytes(Reports() + e), "earlier");
    const bool dated = c.content.dateLine.rfind("2012", 0) == 0;
    EXPECT_TRUE(FileExists(Reports() + (dated ? "_201204_summary.csv" : "_000000_summary.csv")));
  }
}

// A report whose text shows "ND" where Cs-137's activity belongs, in a folder
// with an earlier report's copies, summary and per-report CSV: the run is
// refused before its first step, and the folder and the spectra stay byte for
// byte as they were.
TEST_F(DriverTest, AReportWhoseValuesFailTheCheckLeavesTheFolderAsItWas) {
  // A first, successful run gives the folder real contents to lose: 356.pdf, 356.ats, 356.csv and
  // a summary with one row.
  PutReport("earlier.pdf", {.measureNo = "356"});
  WriteFileBytes(Spectra() + "20120408_01.ats", AtsFile());
  SetSpectrumFolder(Spectra());
  dlg->m_ATSPairing = 1;
  dlg->m_PerReportCSV = 1;
  dlg->m_ShowPDF = 1;
  ASSERT_EQ(dlg->DoProcess(0), 0);
  // The first run opened its PDF; without this the check at the end could not tell that the
  // refused run opened none.
  opened.clear();

  std::string text = ReportText();
  // Has to match the fixture's text byte for byte, blanks included. If it does not, find returns
  // npos and replace throws, so a changed fixture text fails the test instead of leaving the
  // report valid.
  const std::string row = Cp932("    Cs-137        < 1.23 kBq      25.0%      ±0.31 kBq      < 12.5%        X");
  text.replace(text.find(row), row.size(),
               Cp932("    Cs-137        ND              8.1%       ±1.0 Bq        3.3%           Y"));
  WriteFileBytes(Reports() + "r.pdf", text);
  dlg->m_PDFFilePath.Assign(Reports() + "r.pdf");
  // Maps each name to the file's full bytes, so that one comparison notices a file added, removed,
  // renamed or changed, including a row added to the summary.
  auto contents = [](const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      files[e.path().filename().string()] = ReadFileBytes(e.path().string());
    return files;
  };
  // Taken after r.pdf was written and before the run, so the input itself is part of what must not
  // change.
  const auto reports = contents(Reports());
  const auto spectra = contents(Spectra());
  EXPECT_EQ(FilesIn(Reports()), (std::set<std::string>{"356.ats", "356.csv", "356.pdf", "_201204_summary.csv", "r.pdf"}));

  EXPECT_EQ(dlg->DoProcess(0), -1);
  EXPECT_EQ(contents(Reports()), reports);
  EXPECT_EQ(contents(Spectra()), spectra);
  EXPECT_EQ(LogLines(Work()).back(),
            Cp932("## ERR : DoProcess() / CheckReportValues() : Cs-137 の値「ND」を読めません : ") + Reports() + "r.pdf,-1");
  EXPECT_TRUE(opened.empty());
}

// The named file does not exist, so the search by date, time and duration decides. The decoy has
// the same date and time but 599 seconds and a name that sorts first, so taking the first file of
// that date would be wrong. The row must carry the found file's temperature, 21.5, and its name,
// not the one the report gives.
TEST_F(DriverTest, PairingBySearchNamesTheFoundFile) {
  PutReport("r.pdf", {.spectrumName = "not-there.ats"});
  WriteFileBytes(Spectra() + "a-decoy.ats", AtsFile("04/08/2012 10:05:30", "599", "1.0"));
  WriteFileBytes(Spectra() + "b-match.ats", AtsFile("04/08/2012 10:05:30", "600", "21.5"));
  SetSpectrumFolder(Spectra());
  dlg->m_ATSPairing = 1;
  ASSERT_EQ(dlg->DoProcess(0), 0);
  EXPECT_EQ(ReadFileBytes(Reports() + "357.ats"), ReadFileBytes(Spectra() + "b-match.ats"));
  std::string summary = ReadFileBytes(Reports() + "_201204_summary.csv");
  EXPECT_NE(summary.find(",21.5,600,"), std::string::npos);
  EXPECT_NE(summary.find(",b-match.ats,"), std::string::npos);
}

// No spectrum is read, so the row has "-" in the temperature column and keeps its number of
// columns. The spectrum's name still comes from the report, though no such file was placed.
TEST_F(DriverTest, WithoutPairingTheTemperatureIsADash) {
  PutReport("r.pdf");
  ASSERT_EQ(dlg->DoProcess(0), 0);
  std::string summary = ReadFileBytes(Reports() + "_201204_summary.csv");
  EXPECT_NE(summary.find(",450,-,600,"), std::string::npos);
  EXPECT_NE(summary.find(",20120408_01.ats,"), std::string::npos);  // as the report names it
  EXPECT_FALSE(FileExists(Reports() + "357.ats"));
}

// The report names its spectrum file; a name that leads out of the spectrum
// folder is never read, so a crafted report cannot have another file copied.
TEST_F(DriverTest, NamedSpectrumOutsideTheFolderIsNotRead) {
  // The file exists one level above the spectrum folder and fits the report, so only the path can
  // be the reason to turn it down. The tried path in the expected log line is empty, unlike in the
  // case of a name inside the folder that does not exist.
  WriteFileBytes(data.folder() + "secret.ats", AtsFile());
  PutReport("r.pdf", {.spectrumName = "../secret.ats"});
  SetSpectrumFolder(Spectra());
  dlg->m_ATSPairing = 1;
  EXPECT_EQ(dlg->DoProcess(0), -1);
  EXPECT_EQ(LogLines(Work()).back(), "## ERR : DoProcess() / FindATSFile() : 20120408, 100530, 357, ,-1");
  EXPECT_FALSE(FileExists(Reports() + "357.ats"));
}

TEST_F(DriverTest, RefusesWhatItCannotHandleSafely) {
  // A text file as input would be overwritten by the converter and deleted.
  std::string txt = Reports() + "notes.txt";
  WriteFileBytes(txt, ReportText());
  dlg->m_PDFFilePath.Assign(txt);
  // Even the mode that leaves the input under its own name does not let a text file through, as
  // the refusal comes before any step that depends on the mode.
  dlg->m_RenameMode = 2;
  EXPECT_EQ(dlg->DoProcess(1), -1);
  EXPECT_EQ(ReadFileBytes(txt), ReportText());
  EXPECT_EQ(LogLines(Work()).back(), "## ERR : DoProcess() / txt input refused : " + txt + ",-1");
  EXPECT_EQ(view.shown.back().text, "テキストファイルは処理できません。pdfファイルを指定してください。");

  // A new name that does not fit the path buffer is refused, not cut.
  dlg->m_RenameMode = 0;
  // 1000 letters and ".pdf" make 1004 bytes, and the reports folder in front has to take the path
  // past what a FixedText<1024> holds. The test therefore relies on that folder's path not being
  // very short.
  std::string input = PutReport("r.pdf", {.measureNo = std::string(1000, 'N')});
  EXPECT_EQ(dlg->DoProcess(0), -1);
  EXPECT_TRUE(FileExists(input));
  // rfind with position 0 can match only at the start, so this compares the beginning of the line
  // and leaves out the rest of the long number.
  EXPECT_EQ(LogLines(Work()).back().rfind("## ERR : DoProcess() / path too long : " + Reports() + ", NNN", 0), 0u);
}

// The order April, May, April matters: the third report has to go back to a summary that already
// exists and add its row there. The month is taken from the measurement date in the report.
TEST_F(DriverTest, ReportsOfTwoMonthsGoToTwoSummaries) {
  PutReport("a.pdf", {.measureNo = "001"});
  ASSERT_EQ(dlg->DoProcess(0), 0);
  PutReport("b.pdf", {.measureNo = "002", .dateLine = "2012年05月01日 08時00分00秒"});
  ASSERT_EQ(dlg->DoProcess(0), 0);
  PutReport("c.pdf", {.measureNo = "003"});
  ASSERT_EQ(dlg->DoProcess(0), 0);
  std::string april = ReadFileBytes(Reports() + "_201204_summary.csv");
  EXPECT_NE(april.find("\r\n2012/04/08,10:05:30,001,"), std::string::npos);
  EXPECT_LT(april.find(",001,"), april.find(",003,"));  // in processing order, under one heading
  // First and last occurrence are the same one, so the separator is there exactly once and the
  // second April report did not write the heading again.
  EXPECT_EQ(april.find("--------"), april.rfind("--------"));
  EXPECT_NE(ReadFileBytes(Reports() + "_201205_summary.csv").find("\r\n2012/05/01,08:00:00,002,"),
            std::string::npos);
}

// ｱ (B1) is a character of one byte, so the separator after it ends the folder.
TEST_F(DriverTest, ReportInAFolderNamedInHalfWidthKatakana) {
  std::filesystem::create_directory(data.path() / "reports" / "ｱ");
  const std::string folder = Reports() + "ｱ/";
  WriteFileBytes(folder + "r.pdf", ReportText());
  // The processing takes paths in code page 932, while the test's own file helpers use UTF-8;
  // hence the conversion here and the plain folder name in the checks.
  dlg->m_PDFFilePath.Assign(Cp932(folder + "r.pdf"));
  ASSERT_EQ(dlg->DoProcess(0), 0);
  EXPECT_EQ(ReadFileBytes(folder + "357.pdf"), ReportText());
  EXPECT_TRUE(FileExists(folder + "_201204_summary.csv"));
  // If B1 were taken for the first half of a two-byte character, it would swallow the '/' behind
  // it. The folder would then seem to end at the reports folder, and the copy would land there.
  EXPECT_FALSE(FileExists(Reports() + "357.pdf"));
}

// Half-width katakana are characters of one byte and a name is edited by
// whole characters: a comma behind ﾄ becomes '_' in the name and in the row,
// and the bytes 81 83 between メ and ク are never folded into '<'.
TEST_F(DriverTest, NamesAndRowsOfHalfWidthKatakanaAndTwoByteCharacters) {
  // File name and row are edited by different rules: a comma becomes '_' in both, but full-width
  // letters are made plain only in the file name, so "Ｄ_メク" gives D_メク.pdf and stays as it is in
  // the row.
  struct Case {
    const char* name;
    ReportFields content;
    std::string newName;
    std::string measureNo;  // as the row has it
    std::string sampleInfo;
  } cases[] = {
      {"comma behind katakana", {.measureNo = "ﾃｽﾄ,12"}, "ﾃｽﾄ_12.pdf", "ﾃｽﾄ_12", "土壌_A地点"},
      {"blanks behind katakana", {.measureNo = "ﾃｽﾄ,12 ﾄ A"}, "ﾃｽﾄ_12_ﾄ_A.pdf", "ﾃｽﾄ_12_ﾄ_A", "土壌_A地点"},
      {"me ku", {.measureNo = "Ｄ_メク"}, "D_メク.pdf", "Ｄ_メク", "土壌_A地点"},
      {"comma in the sample", {.measureNo = "ﾐﾙｸ", .sampleInfo = "牛乳　ﾛｯﾄ 7,ﾐﾙｸ,2"}, "ﾐﾙｸ.pdf", "ﾐﾙｸ",
       "牛乳　ﾛｯﾄ_7_ﾐﾙｸ_2"},
  };
  // The folder is not emptied between the cases, because the summary checked after the loop is
  // meant to collect one row from each.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string input = PutReport("r.pdf", c.content);
    dlg->m_PerReportCSV = 1;
    ASSERT_EQ(dlg->DoProcess(1), 0);
    EXPECT_TRUE(view.shown.empty());
    EXPECT_EQ(ReadFileBytes(Reports() + c.newName), ReportText(c.content));
    EXPECT_FALSE(FileExists(input));
    const std::string base = c.newName.substr(0, c.newName.size() - 4);
    // The per-report CSV: heading, separator and this report's row.
    const auto own = ReadCsvRecords(ReadFileBytes(Reports() + base + ".csv"));
    ASSERT_TRUE(own);
    ASSERT_EQ(own->size(), 3u);
    // A comma left in the number or the sample text would split its field and give 53 columns,
    // moving everything behind it, such as the duration in column 7, one place on.
    EXPECT_EQ((*own)[2].size(), 52u);
    EXPECT_EQ((*own)[2][2], Cp932(c.measureNo));
    EXPECT_EQ((*own)[2][3], Cp932(c.sampleInfo));
    EXPECT_EQ((*own)[2][7], "600");
  }
  // The summary: heading and separator, then one row of 52 columns each.
  const auto summary = ReadCsvRecords(ReadFileBytes(Reports() + "_201204_summary.csv"));
  ASSERT_TRUE(summary);
  // Four cases give 6 records: heading, separator and four rows, in the order in which the reports
  // were processed.
  ASSERT_EQ(summary->size(), 2 + std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const CsvRecord& row = (*summary)[2 + i];
    EXPECT_EQ(row.size(), 52u) << cases[i].name;
    EXPECT_EQ(row[2], Cp932(cases[i].measureNo)) << cases[i].name;
  }
}

// A report whose new name is that of the month's summary keeps the summary:
// its own CSV is left out and the log says so.
TEST_F(DriverTest, PerReportCsvNeverReplacesTheSummary) {
  PutReport("a.pdf", {.measureNo = "001"});
  dlg->m_PerReportCSV = 1;
  ASSERT_EQ(dlg->DoProcess(0), 0);
  // With this number the PDF becomes _201204_summary.pdf, and its CSV would get exactly the path
  // of the summary that the first report has just made. The run still counts as a success: the
  // plan leaves the CSV out, and PlaceReport logs that and goes on.
  std::string input = PutReport("b.pdf", {.measureNo = "_201204_summary"});
  ASSERT_EQ(dlg->DoProcess(0), 0);
  std::string summary = ReadFileBytes(Reports() + "_201204_summary.csv");
  EXPECT_NE(summary.find(",001,"), std::string::npos);
  EXPECT_NE(summary.find(",_201204_summary,"), std::string::npos);
  EXPECT_TRUE(FileExists(Reports() + "_201204_summary.pdf"));
  const std::vector<std::string> log = LogLines(Work());
  EXPECT_EQ(log.back(), "DoProcess() Out : " + input + ",0");
  // Searched for in the whole log, since the error line comes before the closing "Out" line.
  EXPECT_NE(std::find(log.begin(), log.end(),
                      "## ERR : DoProcess() / per-report CSV named like a summary, not written : " + Reports() +
                          "_201204_summary.csv,-1"),
            log.end());
}

// The per-report CSV takes a free name by the rule of the PDF and the
// spectrum copy: a CSV of the user's under its name stays as it was.
TEST_F(DriverTest, PerReportCsvNeverReplacesAFileOfTheSameName) {
  // In the second case 357.pdf is free and only 357.csv is taken, so the PDF is 357.pdf and its
  // CSV 357_1.csv: the CSV looks for a free name of its own and does not have to share the PDF's.
  struct Case {
    const char* name;
    int renameMode;
    const char* input;
    const char* taken;  // a file of the user's
    const char* csv;    // where the report's CSV goes
  } cases[] = {
      {"kept name beside the user's CSV", 2, "r1.pdf", "r1.csv", "r1_1.csv"},
      {"a stale CSV beside a free PDF name", 0, "r.pdf", "357.csv", "357_1.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(data.path() / "reports");
    std::filesystem::create_directory(data.path() / "reports");
    dlg->m_RenameMode = c.renameMode;
    dlg->m_PerReportCSV = 1;
    PutReport(c.input);
    WriteFileBytes(Reports() + c.taken, "the user's own CSV");
    ASSERT_EQ(dlg->DoProcess(0), 0);
    EXPECT_EQ(ReadFileBytes(Reports() + c.taken), "the user's own CSV");
    // The folder is fresh, so the summary has one row. Cutting off its heading lines leaves just
    // that row, and the expected CSV is built from it.
    EXPECT_EQ(ReadFileBytes(Reports() + c.csv), WholeResultCsv(ReadFileBytes(Reports() + "_201204_summary.csv")
                                                                   .substr(ResultCsvHeadingLines().size())));
  }
}

// The notes hold no measurement values, so a run that read them could not succeed. The full list
// of files at the end also shows that no temporary name is left from setting the text aside.
TEST_F(DriverTest, ATextOfTheUsersOwnIsNeverReadAndComesBack) {
  const std::string input = PutReport("r.pdf");
  WriteFileBytes(Reports() + "r.txt", "my own notes on r");
  ASSERT_EQ(dlg->DoProcess(0), 0);
  // The converter's text was read, not the user's, and the user's is back.
  EXPECT_EQ(ReadFileBytes(Reports() + "357.pdf"), ReportText());
  EXPECT_NE(ReadFileBytes(Reports() + "_201204_summary.csv").find(",357,"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(Reports() + "r.txt"), "my own notes on r");
  EXPECT_EQ(FilesIn(Reports()), (std::set<std::string>{"357.pdf", "_201204_summary.csv", "r.txt"}));
}

// The lock held here plays the part of another run. A skip has a status of its own, neither 0 nor
// -1: the log line has code 0, and the report stays under its name for a later run.
TEST_F(DriverTest, AReportAnotherRunHoldsIsSkipped) {
  const std::string input = PutReport("r.pdf");
  FileLock otherRun;
  ASSERT_EQ(otherRun.Lock(Utf8ToUtf16(input).value(), false), FileLockResult::kLocked);
  EXPECT_EQ(dlg->DoProcess(0), kReportSkipped);
  EXPECT_EQ(LogLines(Work()), (std::vector<std::string>{"DoProcess() In : " + input + ",0",
                                                         "DoProcess() / skipped, taken by another run or gone : " +
                                                             input + ",0"}));
  EXPECT_EQ(FilesIn(Reports()), std::set<std::string>{"r.pdf"});

  // In a batch it is neither done nor failed.
  view.answers = {MessageAnswer::kOk};
  dlg->OnDropFiles({Utf8ToUtf16(input).value()});
  EXPECT_EQ(dlg->m_LastFoundCount, 0);
  EXPECT_EQ(dlg->m_LastSkippedCount, 1);
  otherRun.Unlock();
  // Once the lock is gone the same report goes through, so the two skips left nothing behind that
  // would block it.
  EXPECT_EQ(dlg->DoProcess(0), 0);
}

// Two runs with settings of their own, one after the other, while the dialog's
// stored settings and folders say something else: each run does what its
// own values say.
TEST_F(DriverTest, ARunReadsOnlyItsOwnSettingsAndFolders) {
  // A copy taken before the dialog's values are spoiled. From here on, a run that looked at the
  // dialog would find settings filled with FF bytes, no converter folder and another work folder.
  const ProcessContext context = prog->context();
  std::memset(&dlg->m_ParamRec, 0xFF, sizeof dlg->m_ParamRec);
  dlg->m_Context.folders.converterFolder.Clear();
  dlg->m_Context.folders.workFolder.Assign(data.folder() + "elsewhere/");

  ProcessSettings byNumber;
  byNumber.showPdf = false;
  ProcessSettings byDateWithPairing = byNumber;
  byDateWithPairing.renameMode = RenameMode::kDateTime;
  byDateWithPairing.atsPairing = true;
  byDateWithPairing.atsFolder.Assign(Spectra());
  WriteFileBytes(Spectra() + "20120408_01.ats", AtsFile());

  const std::string a = PutReport("a.pdf", {.measureNo = "501"});
  const std::string b = PutReport("b.pdf", {.measureNo = "502"});
  // Calls ProcessReport directly, because DoProcess would hand over the dialog's values. The
  // settings differ in naming and pairing, so anything carried over from the first run would show
  // in the second one's file names.
  ReportOutcome first = ProcessReport(byNumber, context, view, a, false);
  ReportOutcome second = ProcessReport(byDateWithPairing, context, view, b, false);
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(first.newPdf.str(), Reports() + "501.pdf");
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(second.newPdf.str(), Reports() + "20120408_100530.pdf");
  EXPECT_TRUE(FileExists(Reports() + "20120408_100530.ats"));
  EXPECT_FALSE(FileExists(Reports() + "501.ats"));
  EXPECT_TRUE(opened.empty());
  // One "In" and one "Out" line per run, all in the work folder of the saved context.
  EXPECT_EQ(LogLines(Work()).size(), 4u);
  EXPECT_FALSE(FileExists(data.folder() + "elsewhere"));
}

#ifndef _WIN32
// "r.pdf" and "r.PDF", two reports where names tell case, processed by two
// runs at once: each converter's text is its own report's, never the other's.
TEST_F(DriverTest, TwoRunsAtOnceOnNamesThatDifferInCaseReadTheirOwnTexts) {
  // A slow converter makes the two conversions overlap, which is when texts named alike could be
  // mixed up. The test needs a file system that keeps r.pdf and r.PDF apart, hence the condition
  // around it.
  UseConverter("slowcopy");
  const ReportFields april{.measureNo = "111"};
  const ReportFields may{.measureNo = "222", .dateLine = "2012年05月08日 10時05分30秒"};
  const std::string lower = PutReport("r.pdf", april);
  const std::string upper = PutReport("r.PDF", may);
  const ProcessSettings settings = dlg->CurrentSettings();
  const ProcessContext context = dlg->CurrentContext();
  // Each thread has a view and an outcome of its own, as a run uses its view while it works;
  // settings and context are shared, but only as constants. The reports are of different months,
  // so they also go to two summaries.
  ScriptedView otherView;
  ReportOutcome first, second;
  std::thread other([&] { first = ProcessReport(settings, context, otherView, lower, false); });
  second = ProcessReport(settings, context, view, upper, false);
  // The other thread writes its outcome, so it has to be finished before that outcome is read.
  other.join();
  EXPECT_EQ(first.status, 0);
  EXPECT_EQ(second.status, 0);
  EXPECT_EQ(ReadFileBytes(Reports() + "111.pdf"), ReportText(april));
  EXPECT_EQ(ReadFileBytes(Reports() + "222.pdf"), ReportText(may));
  EXPECT_EQ(FilesIn(Reports()),
            (std::set<std::string>{"111.pdf", "222.pdf", "_201204_summary.csv", "_201205_summary.csv"}));
}
#endif
