// nelvarin-cli process, run as the user runs it: the built binary in a program
// folder of the test's own, with the copying test converter, so that a test
// "PDF" is simply a report text in code page 932.

#include "cli/process_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>

#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

#include "app/param_rec.h"
#include "test/cli_process_runner.h"
#include "platform/codepage.h"
#include "test/pdf_fixtures.h"
#include "test/program_folder.h"

#ifdef NELVARIN_CLI_PATH

namespace {

namespace fs = std::filesystem;

std::string Sj(std::u16string_view text) { return Utf16ToCp932(text).value(); }
std::string Utf8(std::u16string_view text) { return Utf16ToUtf8(text).value(); }

struct Report {
  const char* file;
  const char16_t* measured;  // the "測定日時" value
  const char16_t* number;
  const char* duration;
  const char* spectrum;  // the spectrum file the report names, or empty
};

// Two reports with one measurement number, and one whose named spectrum file
// is missing so that only the search finds its spectrum.
const Report kReportA{"report_a.pdf", u"2012年04月08日 10時20分30秒", u"120408-01", "600", "S20120408_102030.ats"};
const Report kReportB{"report_b.pdf", u"2012年04月08日 13時45分01秒", u"120408-01", "1800", "S20120408_134501.ats"};
const Report kReportC{"report_c.pdf", u"2012年04月09日 09時00分00秒", u"120409-02", "3600", "S20120409_090000.ats"};

std::string ReportText(const Report& r) {
  std::string text = Sj(u"測定日時 : ") + Sj(r.measured) + "\r\n";
  text += Sj(u"測定Ｎｏ : ") + Sj(r.number) + "\r\n";
  text += Sj(u"測定時間 : ") + r.duration + Sj(u" 秒") + "\r\n";
  if (r.spectrum[0] != '\0') text += Sj(u"スペクトル解析結果 : ") + r.spectrum + " 2\r\n";
  return text;
}

std::string SpectrumText(const char* date, const char* duration, const char* temperature) {
  return std::string("ATOMTEXSPECTRUM = 1.0\r\nREMARK = test\r\nDATE = ") + date + "\r\nTIME = " + duration +
         "\r\nTEMPERATURE = " + temperature + "\r\nCHANNELS = 2\r\nSPECTRUM\r\n1\r\n2\r\n";
}

// A spectrum that the first report names, one that pairs with the third by
// search, and one a second short of it that must never pair.
void WriteSpectra(const CliFolder& f) {
  WriteFileBytes(f.spectra() + "/S20120408_102030.ats", SpectrumText("04/08/2012 10:20:30", "600", "23.5"));
  WriteFileBytes(f.spectra() + "/morning.ats", SpectrumText("04/09/2012 09:00:00", "3600", "22.1"));
  WriteFileBytes(f.spectra() + "/aborted.ats", SpectrumText("04/09/2012 09:00:00", "3599", "22.0"));
}

struct Pref {
  int8_t showPdf = 1;
  int8_t atsPairing = 0;
  int8_t renameMode = 0;
  int8_t perReportCsv = 0;
  bool withSpectra = false;  // atsFolderPath: the spectra folder
};

void WritePref(const CliFolder& f, const Pref& p) {
  ParamRec rec;
  std::memset(&rec, 0, sizeof rec);
  if (p.withSpectra) {
    const std::string folder = f.spectra() + "/";
    std::memcpy(rec.atsFolderPath, folder.data(), folder.size());
  }
  rec.showPdf = p.showPdf;
  rec.atsPairing = p.atsPairing;
  rec.renameMode = p.renameMode;
  rec.perReportCsv = p.perReportCsv;
  fs::create_directories(f.work());
  WriteFileBytes(f.pref(), std::string(reinterpret_cast<const char*>(&rec), sizeof rec));
}

// Column 7 ("センサ温度") of the first row of a CSV.
std::string TemperatureColumn(const std::string& csv) {
  size_t at = csv.find("--------\r\n");
  if (at == std::string::npos) return "(no row)";
  at += 10;
  for (int column = 0; column < 6; ++column) at = csv.find(',', at) + 1;
  return csv.substr(at, csv.find(',', at) - at);
}

std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

// The "DoProcess() In" paths of the log, in order.
std::vector<std::string> ProcessedInLog(const std::string& log) {
  std::vector<std::string> paths;
  const std::string key = "DoProcess() In : ";
  for (size_t at = log.find(key); at != std::string::npos; at = log.find(key, at + 1)) {
    const size_t start = at + key.size();
    paths.push_back(log.substr(start, log.rfind(',', log.find('\n', start)) - start));
  }
  return paths;
}

// The opener is started and left to run, so its line may still be on its way:
// waits for a whole line, not just for the file.
bool WaitForLine(const std::string& path) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!fs::exists(path) || !ReadFileBytes(path).ends_with('\n')) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class CliProcessTest : public testing::Test {
 protected:
  CliFolder f{fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy")};

  void WriteReports(const std::vector<Report>& reports) {
    for (const Report& r : reports) WriteFileBytes(f.in() + "/" + r.file, ReportText(r));
  }
};

TEST_F(CliProcessTest, OptionsShapeTheRunAndAreNeverSaved) {
  struct Case {
    const char* name;
    std::optional<Pref> pref;  // the stored settings, none when absent
    std::vector<std::string> args;
    bool pairWithSpectra;  // adds --ats-folder with the spectra folder
    std::vector<Report> reports;
    std::vector<std::string> files;  // in/ afterwards
    const char* temperature;         // of the summary's first row
    const char* pairedSpectrum;      // the spectrum copied as the first report's .ats
    const char* opened;              // the file handed to the desktop opener
  } cases[] = {
      {"rename number", {}, {"--rename=number", "--no-show-pdf"}, false, {kReportA},
       {"120408-01.pdf", "_201204_summary.csv"}, "-", nullptr, nullptr},
      {"rename datetime", {}, {"--rename=datetime", "--no-show-pdf"}, false, {kReportA},
       {"20120408_102030.pdf", "_201204_summary.csv"}, "-", nullptr, nullptr},
      {"rename keep", {}, {"--rename=keep"}, false, {kReportA}, {"_201204_summary.csv", "report_a.pdf"}, "-",
       nullptr, nullptr},
      {"duplicate branch", {}, {"--duplicate=branch", "--no-show-pdf"}, false, {kReportA, kReportB},
       {"120408-01.pdf", "120408-01_1.pdf", "_201204_summary.csv"}, "-", nullptr, nullptr},
      {"duplicate duration", {}, {"--duplicate=duration", "--no-show-pdf"}, false, {kReportA, kReportB},
       {"120408-01.pdf", "120408-01_1800.pdf", "_201204_summary.csv"}, "-", nullptr, nullptr},
      {"pairing by the name the report gives", {}, {"--no-show-pdf"}, true, {kReportA},
       {"120408-01.ats", "120408-01.pdf", "_201204_summary.csv"}, "23.5", "S20120408_102030.ats", nullptr},
      {"pairing by search", {}, {"--no-show-pdf"}, true, {kReportC},
       {"120409-02.ats", "120409-02.pdf", "_201204_summary.csv"}, "22.1", "morning.ats", nullptr},
      {"per-report csv", {}, {"--per-report-csv", "--no-show-pdf"}, false, {kReportA},
       {"120408-01.csv", "120408-01.pdf", "_201204_summary.csv"}, "-", nullptr, nullptr},
      {"show pdf", {}, {"--show-pdf"}, false, {kReportA}, {"120408-01.pdf", "_201204_summary.csv"}, "-", nullptr,
       "120408-01.pdf"},
      {"stored settings apply", Pref{0, 1, 1, 1, true}, {}, false, {kReportA},
       {"20120408_102030.ats", "20120408_102030.csv", "20120408_102030.pdf", "_201204_summary.csv"}, "23.5",
       "S20120408_102030.ats", nullptr},
      {"options override the stored settings", Pref{0, 1, 1, 1, true},
       {"--rename=number", "--no-per-report-csv", "--no-pairing"}, false, {kReportA},
       {"120408-01.pdf", "_201204_summary.csv"}, "-", nullptr, nullptr},
      {"--ats-folder over stored pairing off", Pref{1, 0, 2, 0, false}, {"--no-show-pdf"}, true, {kReportA},
       {"_201204_summary.csv", "report_a.ats", "report_a.pdf"}, "23.5", "S20120408_102030.ats", nullptr},
      {"stored show pdf switched off", Pref{1, 0, 0, 0, false}, {"--no-show-pdf", "--rename=datetime"}, false,
       {kReportA}, {"20120408_102030.pdf", "_201204_summary.csv"}, "-", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliFolder run(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy"));
    for (const Report& r : c.reports) WriteFileBytes(run.in() + "/" + r.file, ReportText(r));
    WriteSpectra(run);
    if (c.pref) WritePref(run, *c.pref);
    const std::string prefBefore = c.pref ? ReadFileBytes(run.pref()) : "";

    std::vector<std::string> args{"process", "--yes"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.pairWithSpectra) args.push_back("--ats-folder=" + run.spectra());
    args.push_back(run.in());
    CliResult r = run.Run(args);

    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, std::to_string(c.reports.size()) + Utf8(u" 枚のpdfファイルを処理しました。\n"));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FileNames(run.in()), c.files);
    const std::string summary = ReadFileBytes(run.in() + "/_201204_summary.csv");
    EXPECT_EQ(TemperatureColumn(summary), c.temperature);
    // A per-report CSV of a one-report run holds just what the summary holds.
    for (const std::string& name : c.files) {
      if (name.ends_with(".csv") && name != "_201204_summary.csv") {
        EXPECT_EQ(ReadFileBytes(run.in() + "/" + name), summary) << name;
      }
    }
    if (c.pairedSpectrum != nullptr) {
      auto copy = std::find_if(c.files.begin(), c.files.end(),
                               [](const std::string& name) { return name.ends_with(".ats"); });
      ASSERT_NE(copy, c.files.end());
      EXPECT_EQ(ReadFileBytes(run.in() + "/" + *copy), ReadFileBytes(run.spectra() + "/" + c.pairedSpectrum));
    }
    if (c.opened != nullptr) {
      ASSERT_TRUE(WaitForLine(run.opened()));
      EXPECT_EQ(ReadFileBytes(run.opened()), run.in() + "/" + c.opened + "\n");
    }
    // Never saved: the stored file is as it was, and none appears.
    EXPECT_EQ(fs::exists(run.pref()), c.pref.has_value());
    if (c.pref) {
      EXPECT_EQ(ReadFileBytes(run.pref()), prefBefore);
    }
    EXPECT_EQ(Sorted(FileNames(run.spectra())), Sorted({"S20120408_102030.ats", "aborted.ats", "morning.ats"}));
  }
}

TEST_F(CliProcessTest, DebugShowsTheConverterAndItsCommandLine) {
  WriteReports({kReportA});
  CliResult r = f.Run({"process", "--yes", "--debug", "--no-show-pdf", f.in() + "/report_a.pdf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find(f.prog() + "/xdoc2txt/xdoc2txt"), std::string::npos) << r.out;
  // The converter reads a second name of the PDF in the run's own folder.
  EXPECT_NE(r.out.find(" -f \"" + f.work() + "/texts/"), std::string::npos) << r.out;
}

TEST_F(CliProcessTest, QuestionsWithoutTerminal) {
  // Without --yes and without a terminal the confirmation takes Cancel.
  WriteReports({kReportA});
  CliResult r = f.Run({"process", "--no-show-pdf", f.in()});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, Utf8(u"本当に実行するのけ？\n") +
                       "-> Cancel (no terminal to ask on; --yes answers OK)\n"
                       "nelvarin-cli: cancelled; nothing was processed\n");
  EXPECT_EQ(FileNames(f.in()), std::vector<std::string>{"report_a.pdf"});
  EXPECT_EQ(ReadFileBytes(f.log()).find("DoProcess()"), std::string::npos);
}

TEST_F(CliProcessTest, YesSwitchesShowingOffForFiveOrMore) {
  // --yes answers the many-PDFs question too: none of the five is opened,
  // and the stored setting stays on.
  std::vector<Report> reports;
  // Five measurements under one number: their durations differ.
  const char* files[] = {"r1.pdf", "r2.pdf", "r3.pdf", "r4.pdf", "r5.pdf"};
  const char* durations[] = {"600", "601", "602", "603", "604"};
  for (int i = 0; i < 5; ++i) reports.push_back({files[i], kReportA.measured, kReportA.number, durations[i], ""});
  WriteReports(reports);
  WritePref(f, Pref{1, 0, 0, 0, false});
  const std::string prefBefore = ReadFileBytes(f.pref());

  CliResult r = f.Run({"process", "--yes", f.in()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Utf8(u"5 枚のpdfファイルを処理しました。\n"));
  EXPECT_EQ(FileNames(f.in()).size(), 6u);
  EXPECT_EQ(ReadFileBytes(f.pref()), prefBefore);
  // An opener would have been started before the program ended. A run after
  // it that opens one PDF shows how soon its line arrives: by then the
  // openers of the first run would have written theirs.
  WriteReports({{"l.pdf", kReportA.measured, u"late", "600", ""}});
  ASSERT_EQ(f.Run({"process", "--yes", "--show-pdf", f.in() + "/l.pdf"}).status, 0);
  ASSERT_TRUE(WaitForLine(f.opened()));
  EXPECT_EQ(ReadFileBytes(f.opened()), f.in() + "/late.pdf\n");
}

TEST_F(CliProcessTest, ExitStatuses) {
  struct Case {
    const char* name;
    std::vector<std::string> args;  // "@in", "@spectra" and "@missing" stand for those folders
    int status;
    std::string out;
    std::string err;  // exact, or the start of it when errStartsWith
    bool errStartsWith;
    bool processed;  // whether the log of the previous run was replaced
  } cases[] = {
      {"all done", {"process", "--yes", "--no-show-pdf", "@in"}, 0,
       Utf8(u"2 枚のpdfファイルを処理しました。\n"), "", false, true},
      {"one of two fails",
       {"process", "--yes", "--no-show-pdf", "--ats-folder", "@spectra", "@in"}, 1, "",
       Utf8(u"正常に処理できなたっかpdfファイルがあります。\n\n2 枚のpdfファイル中、1 枚を処理しました。"
            u"\n\n処理エラーが 1 枚ありました。\nnelvarin-cli: 1 failed:\n  "),
       true, true},
      // --quiet for scripts: nothing on stdout, the failures still on stderr.
      {"all done, quiet", {"process", "--yes", "--quiet", "--no-show-pdf", "@in"}, 0, "", "", false, true},
      {"one of two fails, quiet",
       {"process", "--yes", "--quiet", "--no-show-pdf", "--ats-folder", "@spectra", "@in"}, 1, "",
       Utf8(u"正常に処理できなたっかpdfファイルがあります。\n\n2 枚のpdfファイル中、1 枚を処理しました。"
            u"\n\n処理エラーが 1 枚ありました。\nnelvarin-cli: 1 failed:\n  "),
       true, true},
      // Nothing to do is no success, and leaves the last run's log alone.
      {"no pdf among the paths", {"process", "--yes", "@spectra"}, 1, "",
       "nelvarin-cli: no PDF file among the given paths (a folder stands for the PDFs directly in it)\n", false,
       false},
      {"a lone spectrum file", {"process", "--yes", "@spectra/morning.ats"}, 1, "",
       "nelvarin-cli: no PDF file among the given paths", true, false},
      // A mistyped path in a scheduled job.
      {"a path that is not there", {"process", "--yes", "@in", "@missing"}, 2, "", "nelvarin-cli: ", true, false},
      {"bogus rename mode", {"process", "--yes", "--rename=bogus", "@in"}, 2, "", "nelvarin-cli: --rename: ", true,
       false},
      {"bogus duplicate mode", {"process", "--yes", "--duplicate=1800", "@in"}, 2, "", "nelvarin-cli: --duplicate: ",
       true, false},
      {"no path", {"process", "--yes"}, 2, "", "nelvarin-cli: PATH: ", true, false},
      {"pairing on and off", {"process", "--yes", "--no-pairing", "--ats-folder", "@spectra", "@in"}, 2, "",
       "nelvarin-cli: --ats-folder: ", true, false},
      {"spectrum folder missing", {"process", "--yes", "--ats-folder", "@missing", "@in"}, 2, "",
       "nelvarin-cli: --ats-folder: ", true, false},
      {"unknown option", {"process", "--frob", "@in"}, 2, "", "nelvarin-cli: --frob: ", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliFolder run(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy"));
    WriteFileBytes(run.in() + "/report_a.pdf", ReportText(kReportA));
    WriteFileBytes(run.in() + "/report_b.pdf", ReportText(kReportB));  // its spectrum is nowhere
    WriteSpectra(run);
    fs::create_directories(run.work());
    WriteFileBytes(run.log(), "the previous run\r\n");
    std::vector<std::string> args;
    for (const std::string& a : c.args) {
      args.push_back(a == "@in"                     ? run.in()
                     : a == "@spectra"             ? run.spectra()
                     : a == "@spectra/morning.ats" ? run.spectra() + "/morning.ats"
                     : a == "@missing"             ? run.tmp() + "/x"
                                                   : a);
    }
    CliResult r = run.Run(args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.out, c.out);
    if (c.errStartsWith) {
      EXPECT_EQ(r.err.substr(0, c.err.size()), c.err) << r.err;
    } else {
      EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(ReadFileBytes(run.log()) == "the previous run\r\n", !c.processed);
    if (!c.processed) {
      EXPECT_EQ(FileNames(run.in()), Sorted({"report_a.pdf", "report_b.pdf"}));
    }
  }
}

TEST_F(CliProcessTest, PdfsBeyondTheLimitMakeTheRunFail) {
  CliFolder run(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy"));
  // Without a converter every report fails at once: this is about counting
  // (the batch's own limit is tested with reports that are done).
  fs::remove(run.prog() + "/xdoc2txt/xdoc2txt");
  for (int i = 0; i < 515; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "/r%03d.pdf", i);
    WriteFileBytes(run.in() + name, ReportText(kReportA));
  }
  CliResult r = run.Run({"process", "--yes", "--no-show-pdf", "--no-pairing", "--rename=keep", run.in()});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("nelvarin-cli: 512 failed:\n"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("nelvarin-cli: 3 PDF files beyond the first 512 were left unprocessed\n"), std::string::npos)
      << r.err;
}

// The message of a second instance is nelvarin-cli's line, in the locale's
// language; under a Japanese locale it is the program's own text.
TEST_F(CliProcessTest, AnotherInstanceRunning) {
  struct Case {
    const char* name;
    const char* locale;
    std::string err;
  } cases[] = {
      {"English", "LANG=C.UTF-8",
       "Nelvarin is already running; only one instance may run at a time, so this one ends.\n"},
      {"Japanese", "LANG=ja_JP.UTF-8", Utf8(u"すでに私はどこかで動いています。\n多重起動はできませんので、終了します。\n")},
  };
  WriteReports({kReportA});
  fs::create_directories(f.work());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    f.SetLocale({c.locale});
    WriteFileBytes(f.log(), "the running instance's log\r\n");
    int fd = open(f.lockPath().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX | LOCK_NB), 0);

    CliResult r = f.Run({"process", "--yes", "--no-show-pdf", f.in()});
    close(fd);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(FileNames(f.in()), std::vector<std::string>{"report_a.pdf"});
    EXPECT_EQ(ReadFileBytes(f.log()), "the running instance's log\r\n");
  }

  // Once the lock is free the same run goes through.
  EXPECT_EQ(f.Run({"process", "--yes", "--no-show-pdf", f.in()}).status, 0);
}

TEST_F(CliProcessTest, FoldersStandForTheirFilesInNameOrder) {
  // Arguments in their order, a folder's files by name; files that do not
  // end in "pdf" and subfolders are passed over as a drop passes them over.
  fs::create_directories(f.in() + "/more/sub.pdf");
  const Report kept[] = {
      {"b.pdf", kReportA.measured, u"B-1", "600", ""},   {"A.pdf", kReportA.measured, u"A-2", "600", ""},
      {"a.PDF", kReportA.measured, u"a-1", "600", ""},   {"c.pdf.txt", kReportA.measured, u"C-1", "600", ""},
      {"first.pdf", kReportA.measured, u"F-1", "600", ""},
  };
  WriteFileBytes(f.in() + "/first.pdf", ReportText(kept[4]));
  for (int i = 0; i < 4; ++i) WriteFileBytes(f.in() + "/more/" + kept[i].file, ReportText(kept[i]));

  // Relative paths: the drop gets them made absolute.
  CliResult r = f.Run({"process", "--yes", "--no-show-pdf", "in/first.pdf", "in/more"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, Utf8(u"4 枚のpdfファイルを処理しました。\n"));
  EXPECT_EQ(ProcessedInLog(ReadFileBytes(f.log())),
            (std::vector<std::string>{f.in() + "/first.pdf", f.in() + "/more/A.pdf", f.in() + "/more/a.PDF",
                                      f.in() + "/more/b.pdf"}));
}

TEST_F(CliProcessTest, NamesThatAreNotUtf8CountAsFailed) {
  // A name in code page 932, as files copied from a Windows share have it:
  // the run must not end in success while that report was left out.
  WriteReports({kReportA});
  const std::string sjisName = Sj(u"測定.pdf");
  WriteFileBytes(f.in() + "/" + sjisName, ReportText(kReportC));
  CliResult r = f.Run({"process", "--yes", "--no-show-pdf", f.in()});
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("nelvarin-cli: path is not valid UTF-8 and cannot be processed: "), std::string::npos);
  EXPECT_NE(r.err.find(Utf8(u"2 枚のpdfファイル中、1 枚を処理しました。")), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(f.in() + "/" + sjisName));
}

TEST_F(CliProcessTest, OnATerminal) {
  struct Case {
    const char* name;
    std::vector<std::string> answers;
    int status;
    std::vector<std::string> shows;  // pieces the terminal shows
    std::vector<std::string> files;
    bool withScan = false;  // a report that fails beside the good one
  } cases[] = {
      // Its reason on its own progress line as it fails, before the end's list.
      {"a report that fails", {"y"}, 1,
       {"/in/report_a.pdf -> 120408-01.pdf\r\n", "/in/scan.pdf: failed: no text in the PDF (a scanned image?)\r\n",
        "nelvarin-cli: 1 failed:\r\n"},
       {"120408-01.pdf", "_201204_summary.csv", "scan.pdf"}, true},
      {"yes", {"y"}, 0,
       {Utf8(u"本当に実行するのけ？ [y/N] "), "[1/1] ", "/in/report_a.pdf -> 120408-01.pdf\r\n",
        Utf8(u"1 枚のpdfファイルを処理しました。\r\n")},
       {"120408-01.pdf", "_201204_summary.csv"}},
      {"no", {"n"}, 2, {"nelvarin-cli: cancelled; nothing was processed\r\n"}, {"report_a.pdf"}},
      {"empty answer", {""}, 2, {"nelvarin-cli: cancelled"}, {"report_a.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliFolder run(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy"));
    WriteFileBytes(run.in() + "/report_a.pdf", ReportText(kReportA));
    if (c.withScan) WriteFileBytes(run.in() + "/scan.pdf", " \r\n\f\r\n");
    CliResult r = run.RunOnTerminal({"process", "--no-show-pdf", run.in()}, c.answers);
    EXPECT_EQ(r.status, c.status) << r.out;
    // Each piece, in the order given.
    size_t after = 0;
    for (const std::string& piece : c.shows) {
      const size_t at = r.out.find(piece, after);
      EXPECT_NE(at, std::string::npos) << piece << "\n" << r.out;
      if (at != std::string::npos) after = at + piece.size();
    }
    EXPECT_EQ(FileNames(run.in()), c.files);
  }
}

// explain of a PDF refuses what the processing refuses: a value the check
// does not pass, with the record and the verdict; a PDF that holds no text,
// with no record at all.
TEST_F(CliProcessTest, ExplainOfAPdfRefusesWhatTheProcessingRefuses) {
  WriteFileBytes(f.in() + "/split.pdf",
                 Sj(u"測定日時 : 2012年04月08日 10時20分30秒\r\n測定Ｎｏ : 120408-01\r\n測定時間 : 60 0 秒\r\n"));
  WriteFileBytes(f.in() + "/blank.pdf", " \r\n\f\r\n");
  struct Case {
    const char* name;
    const char* file;
    const char* outHas;  // empty: no output at all
    std::string err;
  } cases[] = {
      {"a value split", "split.pdf", "durationSec\t60\n",
       "explain: CheckReportValues() cannot read the value \"60 0 " + Utf8(u"秒") + "\" of " + Utf8(u"測定時間") + "\n"},
      {"no text", "blank.pdf", "", "explain: no text in the PDF (a scanned image?)\n"},
  };
  for (const Case& c : cases) {
    CliResult r = f.Run({"explain", f.in() + "/" + c.file});
    EXPECT_EQ(r.status, 1) << c.name;
    if (*c.outHas == '\0') {
      EXPECT_EQ(r.out, "") << c.name;
    } else {
      EXPECT_NE(r.out.find(c.outHas), std::string::npos) << c.name << ": " << r.out;
      EXPECT_TRUE(r.out.ends_with("\ncheck\tfail\n")) << c.name << ": " << r.out;
    }
    EXPECT_EQ(r.err, c.err) << c.name;
  }
  EXPECT_EQ(FileNames(f.in()), (std::vector<std::string>{"blank.pdf", "split.pdf"}));
}

#ifdef NELVARIN_CONVERTER_PATH
// A PDF whose glyphs are drawn as outlines (as paps and Ghostscript make them)
// holds no text for the real converter: explain refuses it, exit status 1.
TEST(CliExplainTest, APdfOfDrawnGlyphsIsRefusedAsWithoutText) {
  CliFolder run(fs::path(NELVARIN_CLI_PATH).parent_path().string(), NELVARIN_CONVERTER_PATH);
  WriteFileBytes(run.in() + "/outlines.pdf", ContentPdf("20 20 m 40 60 l 60 20 l h f 80 20 m 80 60 l 100 60 l S"));
  CliResult r = run.Run({"explain", run.in() + "/outlines.pdf"});
  EXPECT_EQ(r.status, 1) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "explain: no text in the PDF (a scanned image?)\n");
}
#endif

TEST_F(CliProcessTest, ExplainOfAPdfLeavesNothingBesideIt) {
  WriteReports({kReportA});
  const std::string before = ReadFileBytes(f.in() + "/report_a.pdf");
  CliResult r = f.Run({"explain", f.in() + "/report_a.pdf"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("date\t20120408\ntime\t102030\nmeasureNo\t120408-01\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("spectrumName\tS20120408_102030.ats\n"), std::string::npos) << r.out;
  EXPECT_TRUE(r.out.ends_with("\ncheck\tok\n")) << r.out;
  EXPECT_EQ(FileNames(f.in()), std::vector<std::string>{"report_a.pdf"});
  EXPECT_EQ(ReadFileBytes(f.in() + "/report_a.pdf"), before);
  EXPECT_TRUE(FileNames(f.tmp()).empty()) << "the scratch copy was left behind";
}

TEST_F(CliProcessTest, VersionHelpCommandAndRequiredOptionsInTheUsage) {
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--version"}, {"process", "--version"}, {"watch", "--version"}, {"report", "--version"},
           {"log", "--version"}, {"explain", "--version"}}) {
    CliResult r = f.Run(args);
    EXPECT_EQ(r.status, 0) << args.front();
    EXPECT_TRUE(r.out.rfind("nelvarin-cli ", 0) == 0 && r.out.ends_with("\n")) << r.out;
    EXPECT_EQ(r.err, "");
  }
  // "help COMMAND" as people type it.
  CliResult help = f.Run({"help", "process"});
  EXPECT_EQ(help.status, 0) << help.err;
  EXPECT_EQ(help.out, f.Run({"process", "--help"}).out);
  EXPECT_EQ(f.Run({"help"}).out, f.Run({"--help"}).out);

  // The watch's required --into is in its usage line and among its arguments.
  CliResult watch = f.Run({"watch", "--help"});
  EXPECT_NE(watch.out.find("Usage: nelvarin-cli watch [OPTIONS] INBOX --into ARCHIVE\n"), std::string::npos)
      << watch.out;
  const size_t arguments = watch.out.find("\nArguments:\n");
  const size_t into = watch.out.find("  --into ARCHIVE ");
  ASSERT_NE(arguments, std::string::npos) << watch.out;
  EXPECT_GT(into, arguments);
  EXPECT_LT(into, watch.out.find(":\n", arguments + 12)) << watch.out;
}

TEST_F(CliProcessTest, HelpIsShortAndGrouped) {
  // The program's help names its commands, one line each, and not their options.
  CliResult top = f.Run({"--help"});
  EXPECT_EQ(top.status, 0);
  EXPECT_EQ(top.err, "");
  for (const char* word : {"explain", "process", "nelvarin-cli COMMAND --help"}) {
    EXPECT_NE(top.out.find(word), std::string::npos) << word << "\n" << top.out;
  }
  EXPECT_EQ(top.out.find("--rename"), std::string::npos) << top.out;

  // A command's help has every option on one line, in its group.
  CliResult process = f.Run({"process", "--help"});
  EXPECT_EQ(process.status, 0);
  std::vector<std::string> lines;
  for (size_t at = 0; at < process.out.size();) {
    size_t end = process.out.find('\n', at);
    lines.push_back(process.out.substr(at, end - at));
    at = end + 1;
  }
  auto lineOf = [&](const std::string& start) {
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].rfind(start, 0) == 0) return static_cast<int>(i);
    }
    return -1;
  };
  struct Entry {
    const char* line;   // how the option's line starts
    const char* group;  // the heading it stands under
  } entries[] = {
      {"  --rename number|datetime|keep ", "Naming:"},
      {"  --duplicate branch|duration ", "Naming:"},
      {"  --ats-folder DIR ", "Spectrum pairing:"},
      {"  --no-pairing ", "Spectrum pairing:"},
      {"  --per-report-csv ", "Output:"},
      {"  --no-per-report-csv ", "Output:"},
      {"  --show-pdf ", "Output:"},
      {"  --no-show-pdf ", "Output:"},
      {"  --debug ", "Run:"},
      {"  -y,--yes ", "Run:"},
      {"  -h,--help ", "Options:"},
      {"  PATH ", "Arguments:"},
  };
  for (const Entry& e : entries) {
    int line = lineOf(e.line);
    ASSERT_GE(line, 0) << e.line << "\n" << process.out;
    int heading = line;
    while (heading > 0 && !lines[heading].ends_with(":")) --heading;
    EXPECT_EQ(lines[heading], e.group) << e.line;
  }
  EXPECT_LE(lines.size(), 40u) << process.out;

  // In Japanese the same lines, the descriptions in one column.
  CliFolder ja(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy"));
  ja.SetLocale({"LANG=ja_JP.UTF-8"});
  CliResult japanese = ja.Run({"process", "--help"});
  EXPECT_EQ(japanese.status, 0);
  EXPECT_NE(japanese.out.find(Utf8(u"使い方: nelvarin-cli process [オプション] PATH...\n")), std::string::npos)
      << japanese.out;
  EXPECT_NE(japanese.out.find(Utf8(u"\nファイル名:\n  --rename number|datetime|keep   新しい名前: ")), std::string::npos)
      << japanese.out;
  EXPECT_NE(japanese.out.find(Utf8(u"\n  --ats-folder フォルダ           このフォルダの")), std::string::npos)
      << japanese.out;
}

TEST_F(CliProcessTest, OptionErrorsNameTheOptionTheValueAndWhatIsAllowed) {
  // One sentence on stderr, exit status 2, and nothing done: not even the log
  // of the last run is emptied. "@in", "@spectra", "@missing" stand for those
  // folders, in the arguments and in the sentence.
  const std::string kEnglish = "LANG=C.UTF-8", kJapanese = "LANG=ja_JP.UTF-8";
  struct Case {
    const char* name;
    std::vector<std::string> locale;
    std::vector<std::string> args;
    std::string err;  // after "nelvarin-cli: ", without the line end
  } cases[] = {
      {"value not in the list", {kEnglish}, {"process", "--yes", "--rename=foo", "@in"},
       "--rename: \"foo\" is not one of number, datetime, keep"},
      {"value not in the list, given apart", {kEnglish}, {"process", "--yes", "--rename", "foo", "@in"},
       "--rename: \"foo\" is not one of number, datetime, keep"},
      {"the last of two values is wrong", {kEnglish}, {"process", "--rename=keep", "--rename=Keep", "@in"},
       "--rename: \"Keep\" is not one of number, datetime, keep"},
      {"duplicate mode as a number", {kEnglish}, {"process", "--yes", "--duplicate=1800", "@in"},
       "--duplicate: \"1800\" is not one of branch, duration"},
      {"no value for a list", {kEnglish}, {"process", "--yes", "@in", "--rename"},
       "--rename: no value given; expected one of number, datetime, keep"},
      {"no value for a folder", {kEnglish}, {"process", "--yes", "@in", "--ats-folder"},
       "--ats-folder: no value given; expected DIR"},
      {"folder that is not there", {kEnglish}, {"process", "--yes", "--ats-folder", "@missing", "@in"},
       "--ats-folder: \"@missing\" is not a folder"},
      {"value for a flag", {kEnglish}, {"process", "--yes", "--debug=maybe", "@in"},
       "--debug: takes no value, \"maybe\" given"},
      {"options that exclude each other", {kEnglish},
       {"process", "--yes", "--no-pairing", "--ats-folder", "@spectra", "@in"},
       "--ats-folder: not allowed together with --no-pairing"},
      {"no path", {kEnglish}, {"process", "--yes"},
       "PATH: none given; expected report PDFs, or folders that hold them"},
      {"unknown option", {kEnglish}, {"process", "--frob=1", "@in"},
       "--frob: not an option of process; see nelvarin-cli process --help"},
      {"unknown short option", {kEnglish}, {"process", "-z", "@in"},
       "-z: not an option of process; see nelvarin-cli process --help"},
      {"one file too many", {kEnglish}, {"explain", "a.txt", "b.txt"},
       "\"b.txt\": not expected here; see nelvarin-cli explain --help"},
      {"dry run's format not in the list", {kEnglish}, {"process", "--dry-run", "--format=xml", "@in"},
       "--format: \"xml\" is not one of table, tsv"},
      {"format without the dry run", {kEnglish}, {"process", "--format=tsv", "@in"},
       "--format: needs --dry-run as well"},
      {"no command", {kEnglish}, {}, "COMMAND: none given; expected one of explain, process, report, watch, undo, log"},
      {"unknown command", {kEnglish}, {"prosess", "@in"}, "COMMAND: \"prosess\" is not one of explain, process, report, watch, undo, log"},
      {"unknown option without a command", {kEnglish}, {"--frob"}, "--frob: not an option; see nelvarin-cli --help"},

      {"Japanese: value not in the list", {kJapanese}, {"process", "--rename=foo", "@in"},
       Utf8(u"--rename: \"foo\" は number, datetime, keep のいずれでもありません")},
      {"Japanese: no value", {kJapanese}, {"process", "@in", "--rename"},
       Utf8(u"--rename: 値がありません（number, datetime, keep のいずれか）")},
      {"Japanese: folder that is not there", {kJapanese}, {"process", "--ats-folder", "@missing", "@in"},
       Utf8(u"--ats-folder: \"@missing\" はフォルダではありません")},
      {"Japanese: options that exclude each other", {kJapanese},
       {"process", "--no-pairing", "--ats-folder", "@spectra", "@in"},
       Utf8(u"--ats-folder: --no-pairing と同時には指定できません")},
      {"Japanese: no path", {kJapanese}, {"process"},
       Utf8(u"PATH: 指定がありません（レポートPDF、またはそれを入れたフォルダ）")},
      {"Japanese: unknown option", {kJapanese}, {"process", "--frob", "@in"},
       Utf8(u"--frob: process のオプションではありません（nelvarin-cli process --help を参照）")},
      {"Japanese: format without the dry run", {kJapanese}, {"process", "--format=tsv", "@in"},
       Utf8(u"--format: --dry-run も指定してください")},
      {"Japanese: unknown command", {kJapanese}, {"prosess"},
       Utf8(u"コマンド: \"prosess\" は explain, process, report, watch, undo, log のいずれでもありません")},

      {"LC_ALL before LANG", {"LC_ALL=C.UTF-8", kJapanese}, {"process", "--rename=foo", "@in"},
       "--rename: \"foo\" is not one of number, datetime, keep"},
      {"LC_MESSAGES before LANG", {"LC_MESSAGES=ja_JP.UTF-8", kEnglish}, {"process", "--rename=foo", "@in"},
       Utf8(u"--rename: \"foo\" は number, datetime, keep のいずれでもありません")},
      {"another language is English", {"LANG=de_DE.UTF-8"}, {"process", "--rename=foo", "@in"},
       "--rename: \"foo\" is not one of number, datetime, keep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliFolder run(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy"));
    run.SetLocale(c.locale);
    WriteFileBytes(run.in() + "/report_a.pdf", ReportText(kReportA));
    fs::create_directories(run.work());
    WriteFileBytes(run.log(), "the previous run\r\n");
    auto place = [&](std::string text) {
      for (const auto& [key, value] : {std::pair<std::string, std::string>{"@in", run.in()},
                                       {"@spectra", run.spectra()},
                                       {"@missing", run.tmp() + "/x"}}) {
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
          text.replace(at, key.size(), value);
      }
      return text;
    };
    std::vector<std::string> args;
    for (const std::string& a : c.args) args.push_back(place(a));
    CliResult r = run.Run(args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "nelvarin-cli: " + place(c.err) + "\n");
    EXPECT_EQ(ReadFileBytes(run.log()), "the previous run\r\n");
    EXPECT_EQ(FileNames(run.in()), std::vector<std::string>{"report_a.pdf"});
  }
}

TEST_F(CliProcessTest, OwnMessagesInTheLocalesLanguageTheSystemsAsTheyAre) {
  // The confirmation is the system's own text; what nelvarin-cli adds
  // follows the locale.
  struct Case {
    const char* name;
    const char* locale;
    std::string err;
  } cases[] = {
      {"English", "LANG=C.UTF-8",
       Utf8(u"本当に実行するのけ？\n") +
           "-> Cancel (no terminal to ask on; --yes answers OK)\nnelvarin-cli: cancelled; nothing was processed\n"},
      {"Japanese", "LANG=ja_JP.UTF-8",
       Utf8(u"本当に実行するのけ？\n-> キャンセル（問い合わせる端末がありません。--yes でOKと答えます）\n"
            u"nelvarin-cli: 取り消しました。何も処理していません\n")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliFolder run(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy"));
    run.SetLocale({c.locale});
    WriteFileBytes(run.in() + "/report_a.pdf", ReportText(kReportA));
    CliResult r = run.Run({"process", "--no-show-pdf", run.in()});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, c.err);

    // The batch's outcome is the system's text in either language.
    r = run.Run({"process", "--yes", "--no-show-pdf", run.in()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, Utf8(u"1 枚のpdfファイルを処理しました。\n"));
  }
}

// Ctrl-C (SIGINT) or SIGTERM while the first of six reports is converted:
// that report is finished, the other five are left as they were and named.
TEST(CliStopTest, ASignalStopsTheBatchAfterTheReportUnderWay) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    CliFolder f{fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("gate")};
    const char* files[] = {"r1.pdf", "r2.pdf", "r3.pdf", "r4.pdf", "r5.pdf", "r6.pdf"};
    const char16_t* numbers[] = {u"101", u"102", u"103", u"104", u"105", u"106"};
    std::vector<std::string> content;
    for (int i = 0; i < 6; ++i) {
      content.push_back(ReportText({files[i], kReportA.measured, numbers[i], "600", ""}));
      WriteFileBytes(f.in() + "/" + files[i], content.back());
    }
    // One report at a time: r1's converter starts only once the batch has
    // taken r1 on, so the signal that comes while it waits at its gate comes
    // during r1's turn, however slow the machine.
    const std::string started = f.work() + "/gate.started";
    CliResult r = f.RunWhile({"process", "--yes", "--no-show-pdf", "--jobs", "1", f.in()}, [&](pid_t pid) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      kill(pid, signal);
      WriteFileBytes(f.work() + "/gate.open", "");
    });
    EXPECT_EQ(r.status, 2);
    std::string notStarted;
    for (int i = 1; i < 6; ++i) notStarted += "  " + f.in() + "/" + files[i] + "\n";
    EXPECT_EQ(r.err, "nelvarin-cli: stopped; 5 of 6 not started:\n" + notStarted);
    EXPECT_EQ(r.out, Utf8(u"処理を中止しました。\n\n6 枚のpdfファイル中、1 枚を処理しました。\n\n"
                          u"残りの 5 枚は処理していません。\n"));
    EXPECT_EQ(ReadFileBytes(f.in() + "/101.pdf"), content[0]);
    for (int i = 1; i < 6; ++i) EXPECT_EQ(ReadFileBytes(f.in() + "/" + files[i]), content[i]) << files[i];
    EXPECT_EQ(FileNames(f.in()).size(), 7u);  // 101.pdf, r2..r6.pdf, the summary
    const std::string log = ReadFileBytes(f.log());
    EXPECT_NE(log.find(",  Cancelled : 5 not started,0\r\n"), std::string::npos);
    EXPECT_NE(log.find(",  FindFile : 6, ProcFile : 1,0\r\n"), std::string::npos);
  }
}

// A stop while converters work, ahead of the report in its turn and on it,
// each with a helper in a session of its own: the run ends with status 2
// without waiting for them (their time limit would fail the reports), every
// converter and helper is ended, and every report is left as it was and
// named as not done, the one whose conversion was cut short among them.
TEST(CliStopTest, ASignalEndsTheConvertersAtWorkAndTheirReportsAreNotDone) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    CliFolder f{fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy")};
    // A converter that never finishes; it notes its own number and its helper's.
    const std::string converter = f.prog() + "/xdoc2txt/xdoc2txt";
    fs::remove(converter);
    WriteFileBytes(converter, "#!/bin/sh\nsetsid sleep 1000 &\necho $$ $! >> converters.txt\nexec sleep 1000\n");
    fs::permissions(converter, fs::perms::owner_all);
    const char* files[] = {"r1.pdf", "r2.pdf", "r3.pdf", "r4.pdf"};
    std::vector<std::string> content;
    for (int i = 0; i < 4; ++i) {
      content.push_back(ReportText({files[i], kReportA.measured, u"101", "600", ""}));
      WriteFileBytes(f.in() + "/" + files[i], content.back());
    }
    const std::string started = f.work() + "/converters.txt";
    auto lines = [&] {
      const std::string text = fs::exists(started) ? ReadFileBytes(started) : "";
      return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    std::chrono::steady_clock::duration stopTook{};
    CliResult r = f.RunWhile({"process", "--yes", "--no-show-pdf", "--jobs", "3", f.in()}, [&](pid_t pid) {
      // r1 in its turn, r2 and r3 ahead of it.
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (lines() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      const auto sent = std::chrono::steady_clock::now();
      kill(pid, signal);
      siginfo_t info;
      waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT);
      stopTook = std::chrono::steady_clock::now() - sent;
    });
    std::printf("the stop took %lld ms\n",
                static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(stopTook).count()));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "nelvarin-cli: stopped; 4 of 4 not started:\n  " + f.in() +
                         "/r1.pdf: not done, the stop ended its conversion\n  " + f.in() + "/r2.pdf\n  " + f.in() +
                         "/r3.pdf\n  " + f.in() + "/r4.pdf\n");
    EXPECT_EQ(r.out, Utf8(u"処理を中止しました。\n\n4 枚のpdfファイル中、0 枚を処理しました。\n\n"
                          u"残りの 4 枚は処理していません。\n"));
    EXPECT_EQ(FileNames(f.in()), (std::vector<std::string>{"r1.pdf", "r2.pdf", "r3.pdf", "r4.pdf"}));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(ReadFileBytes(f.in() + "/" + files[i]), content[i]) << files[i];
    const std::string log = ReadFileBytes(f.log());
    EXPECT_NE(log.find(",DoProcess() / LaunchApp() : ended by the stop, not done : " + f.in() + "/r1.pdf,0\r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("## ERR"), std::string::npos) << log;
    EXPECT_NE(log.find(",  Cancelled : 4 not started,0\r\n"), std::string::npos) << log;
    // Every converter and every helper has ended.
    std::vector<std::string> pids;
    std::istringstream in(ReadFileBytes(started));
    for (std::string pid; in >> pid;) pids.push_back(pid);
    EXPECT_EQ(pids.size(), 6u);
    for (const std::string& pid : pids) {
      const std::string stat = "/proc/" + pid + "/stat";
      auto ended = [&] {
        const std::string text = fs::exists(stat) ? ReadFileBytes(stat) : "";
        const size_t paren = text.rfind(')');
        return paren == std::string::npos || text.compare(paren + 2, 1, "Z") == 0;
      };
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!ended() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      EXPECT_TRUE(ended()) << pid << " outlived the run";
      if (!ended()) kill(std::stoi(pid), SIGKILL);
    }
  }
}

// A run killed while its converter works: the converter ends with it, so no
// text of it turns up beside the PDF; the next start clears the run's folder
// and processes the report.
TEST(CliKillTest, AConverterOfAKilledRunLeavesNoTextBehind) {
  CliFolder f{fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("gate")};
  WriteFileBytes(f.in() + "/r.pdf", ReportText({"r.pdf", kReportA.measured, u"101", "600", ""}));
  const std::string started = f.work() + "/gate.started";
  f.RunWhile({"process", "--yes", "--no-show-pdf", f.in()}, [&](pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(started) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    kill(pid, SIGKILL);
  });
  ASSERT_TRUE(fs::exists(started));
  const std::string converter = "/proc/" + ReadFileBytes(f.work() + "/gate.pid");
  // A converter still alive would write its text as soon as the gate opens.
  WriteFileBytes(f.work() + "/gate.open", "");
  auto gone = [&] {
    const std::string stat = fs::exists(converter + "/stat") ? ReadFileBytes(converter + "/stat") : "";
    const size_t paren = stat.rfind(')');
    return paren == std::string::npos || stat.compare(paren + 2, 1, "Z") == 0;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gone() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_TRUE(gone()) << "the converter outlived its run";
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(FileNames(f.in()), std::vector<std::string>{"r.pdf"});

  fs::remove(started);
  CliResult r = f.Run({"process", "--yes", "--no-show-pdf", f.in()});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Sorted(FileNames(f.in())), (std::vector<std::string>{"101.pdf", "_201204_summary.csv"}));
  EXPECT_TRUE(fs::is_empty(f.work() + "/texts"));
}

// The failure summary: one line per failed report naming the step, in a
// table of the ways a report fails.
TEST(CliFailureSummaryTest, EachFailedReportIsNamedWithItsStep) {
  struct Case {
    const char* name;
    const char* converter;  // test converter, "" for none
    std::function<void(const CliFolder&)> setUp;
    std::vector<std::string> extraArgs;
    std::string step;
    std::string stepJa;  // under a Japanese locale
  } cases[] = {
      {"converter missing", "", [](const CliFolder&) {}, {}, "the PDF converter could not be started",
       Utf8(u"pdf変換プログラムを起動できません")},
      {"the converter writes nothing", "args", [](const CliFolder&) {}, {}, "no text in the PDF (a scanned image?)",
       Utf8(u"pdfに文字がありません（スキャンした画像ですか？）")},
      {"no spectrum file, and how to go on without it", "copy", [](const CliFolder&) {}, {"--ats-folder", "@spectra"},
       "no spectrum file found (to process it without its spectrum file: --no-pairing)",
       Utf8(u"マッチするatsファイルが見つかりません（atsファイルなしで処理するには --no-pairing）")},
      {"every name taken", "copy",
       [](const CliFolder& f) {
         WriteFileBytes(f.in() + "/101.pdf", "taken");
         for (int n = 1; n <= 99; ++n) WriteFileBytes(f.in() + "/101_" + std::to_string(n) + ".pdf", "taken");
       },
       {}, "name already taken 99 times", Utf8(u"新しい名前が枝番99まですべて使われています")},
  };
  for (const auto& c : cases) {
   for (const bool japanese : {false, true}) {
    SCOPED_TRACE(std::string(c.name) + (japanese ? " (ja)" : ""));
    CliFolder f{fs::path(NELVARIN_CLI_PATH).parent_path().string(),
                TestConverterPath(c.converter[0] != '\0' ? c.converter : "copy")};
    if (c.converter[0] == '\0') fs::remove(f.prog() + "/xdoc2txt/xdoc2txt");
    if (japanese) f.SetLocale({"LANG=ja_JP.UTF-8"});
    WriteFileBytes(f.in() + "/r.pdf", ReportText({"r.pdf", kReportA.measured, u"101", "600", ""}));
    c.setUp(f);
    std::vector<std::string> args{"process", "--yes", "--no-show-pdf"};
    for (const std::string& a : c.extraArgs) args.push_back(a == "@spectra" ? f.spectra() : a);
    args.push_back(f.in() + "/r.pdf");
    CliResult r = f.Run(args);
    EXPECT_EQ(r.status, 1);
    const std::string summary = (japanese ? Utf8(u"nelvarin-cli: 1 枚を処理できませんでした:\n  ")
                                          : std::string("nelvarin-cli: 1 failed:\n  ")) +
                                f.in() + "/r.pdf: " + (japanese ? c.stepJa : c.step) + "\n";
    ASSERT_GE(r.err.size(), summary.size()) << r.err;
    EXPECT_EQ(r.err.substr(r.err.size() - summary.size()), summary);
   }
  }
}

// `log` prints the code page 932 log in UTF-8; the next start keeps it as
// the previous run's, which `log --previous` prints.
TEST(CliLogTest, PrintsTheLogInUtf8AndKeepsThePreviousRun) {
  CliFolder f{fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy")};
  const std::string report = f.in() + "/" + Utf8(u"測定 1.pdf");
  WriteFileBytes(report, ReportText({"r.pdf", kReportA.measured, u"101", "600", ""}));
  ASSERT_EQ(f.Run({"process", "--yes", "--no-show-pdf", report}).status, 0);
  CliResult log = f.Run({"log"});
  EXPECT_EQ(log.status, 0);
  EXPECT_NE(log.out.find(",DoProcess() In : " + report + ",0\n"), std::string::npos) << log.out;
  EXPECT_EQ(log.out.find('\r'), std::string::npos);
  size_t lines = 0;
  for (char c : log.out) lines += c == '\n';
  EXPECT_EQ(lines, 5u);  // In, DoProcess In and Out, the counts, Out

  // A run that finds nothing keeps the last real run as the current log.
  EXPECT_EQ(f.Run({"process", "--yes", f.spectra()}).status, 1);
  EXPECT_EQ(f.Run({"log"}).out, log.out);

  // Each later run pushes it one further back.
  for (int run = 1; run <= 2; ++run) {
    const std::string next = f.in() + "/r" + std::to_string(run) + ".pdf";
    WriteFileBytes(next, ReportText({"r.pdf", kReportA.measured, u"101", "600", ""}));
    ASSERT_EQ(f.Run({"process", "--yes", "--no-show-pdf", next}).status, 0);
  }
  EXPECT_EQ(f.Run({"log", "--run", "2"}).out, log.out);
  EXPECT_NE(f.Run({"log", "--previous"}).out.find("/r1.pdf,0\n"), std::string::npos);
  CliResult none = f.Run({"log", "--run", "3"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(f.Run({"log", "--run", "10"}).status, 2);
}


// One measurement, one row: a copy of a report and a processed report given
// again are left where they lie, each with a line naming the row that
// counts it, and the run is no failure; --again processes them again.
TEST(CliCountedTest, ACopyAndAProcessedReportGivenAgainAreSkippedUnlessAgain) {
  CliFolder f(fs::path(NELVARIN_CLI_PATH).parent_path().string(), TestConverterPath("copy"));
  const std::string in = f.in() + "/";
  const std::string report = ReportText({"r.pdf", kReportA.measured, u"251103-02", "600", ""});
  WriteFileBytes(in + "rep_010.pdf", report);
  WriteFileBytes(in + "rep_010 (2).pdf", report);
  auto rows = [&] {
    const std::string csv = ReadFileBytes(in + "_201204_summary.csv");
    return std::count(csv.begin(), csv.end(), '\n') - 2;
  };
  CliResult first = f.Run({"process", "--yes", "--no-show-pdf", in + "rep_010.pdf", in + "rep_010 (2).pdf"});
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.err, "nelvarin-cli: skipped " + in + "rep_010 (2).pdf: already counted in " + in +
                           "_201204_summary.csv line 3; --again processes it again\n");
  EXPECT_EQ(first.out, Utf8(u"1 枚のpdfファイルを処理しました。\n\n処理済みのため処理しなかったpdfファイルが 1 枚あります。\n"));
  EXPECT_EQ(FileNames(f.in()), Sorted({"251103-02.pdf", "_201204_summary.csv", "rep_010 (2).pdf"}));
  EXPECT_EQ(rows(), 1);

  CliResult again = f.Run({"process", "--yes", "--no-show-pdf", in + "251103-02.pdf"});
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.err, "nelvarin-cli: skipped " + in + "251103-02.pdf: already counted in " + in +
                           "_201204_summary.csv line 3; --again processes it again\n");
  EXPECT_EQ(FileNames(f.in()), Sorted({"251103-02.pdf", "_201204_summary.csv", "rep_010 (2).pdf"}));
  EXPECT_EQ(rows(), 1);

  CliResult forced = f.Run({"process", "--yes", "--no-show-pdf", "--again", in + "251103-02.pdf"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(forced.err, "");
  EXPECT_EQ(FileNames(f.in()), Sorted({"251103-02_1.pdf", "_201204_summary.csv", "rep_010 (2).pdf"}));
  EXPECT_EQ(rows(), 2);
}

}  // namespace

#endif
