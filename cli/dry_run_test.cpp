// nelvarin-cli process --dry-run, run as the user runs it, with the real
// converter on copies of the examples: it must print what the run then does,
// and change nothing on the way.

#include "cli/dry_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <sstream>

#include "test/cli_process_runner.h"
#include "test/pdf_fixtures.h"
#include "platform/codepage.h"
#include "test/csv_reader.h"

#if defined(NELVARIN_CLI_PATH) && defined(NELVARIN_CONVERTER_PATH)

namespace {

namespace fs = std::filesystem;

const std::string kExamples = NELVARIN_EXAMPLES_DIR;

void CopyFiles(const std::string& from, const std::string& to) {
  for (const auto& entry : fs::directory_iterator(from)) fs::copy_file(entry.path(), to / entry.path().filename());
}

// Every file and folder under root (relative path -> bytes; a folder maps to
// "<folder>"), so that a change anywhere shows.
std::map<std::string, std::string> Snapshot(const std::string& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string rel = fs::relative(entry.path(), root).string();
    files[rel] = entry.is_directory() ? "<folder>" : ReadFileBytes(entry.path().string());
  }
  return files;
}

// Everything the dry run must leave alone, and where it must leave nothing.
struct Untouched {
  explicit Untouched(const CliFolder& f)
      : in(Snapshot(f.in())), spectra(Snapshot(f.spectra())), work(Snapshot(f.work())), prog(FileNames(f.prog())),
        run(Snapshot(f.run())), tmp(Snapshot(f.tmp())) {}
  bool operator==(const Untouched& o) const {
    return in == o.in && spectra == o.spectra && work == o.work && prog == o.prog && run == o.run && tmp == o.tmp;
  }
  std::map<std::string, std::string> in, spectra, work;
  std::vector<std::string> prog;
  std::map<std::string, std::string> run, tmp;
};

using TsvRow = std::map<std::string, std::string>;

// The rows of --format=tsv output, keyed by the heading's names.
std::vector<TsvRow> ReadTsv(const std::string& text) {
  std::vector<std::vector<std::string>> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> cells;
    std::string line = text.substr(start, end - start);
    size_t cellStart = 0;
    for (;;) {
      size_t tab = line.find('\t', cellStart);
      cells.push_back(line.substr(cellStart, tab == std::string::npos ? std::string::npos : tab - cellStart));
      if (tab == std::string::npos) break;
      cellStart = tab + 1;
    }
    lines.push_back(cells);
    start = end + 1;
  }
  std::vector<TsvRow> rows;
  for (size_t i = 1; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].size(), lines[0].size()) << "line " << i;
    TsvRow row;
    for (size_t k = 0; k < lines[0].size() && k < lines[i].size(); ++k) row[lines[0][k]] = lines[i][k];
    rows.push_back(row);
  }
  return rows;
}

std::string Utf8(std::string_view cp932) { return Utf16ToUtf8(Cp932ToUtf16(cp932).value()).value(); }

// The summary's data rows (after the heading and the separator line).
std::vector<CsvRecord> SummaryRows(const std::string& path) {
  auto records = ReadCsvRecords(ReadFileBytes(path));
  EXPECT_TRUE(records.has_value()) << path;
  if (!records || records->size() < 2) return {};
  return std::vector<CsvRecord>(records->begin() + 2, records->end());
}

std::string Name(const std::string& path) { return fs::path(path).filename().string(); }

// The examples' reports and spectra in a program folder of their own.
// The table's text with each wrapped line joined to the one before it.
std::string Unwrapped(std::string text) {
  for (size_t at = text.find("\n      "); at != std::string::npos; at = text.find("\n      ", at))
    text.replace(at, 7, " ");
  return text;
}

struct ExampleRun {
  ExampleRun() : run(fs::path(NELVARIN_CLI_PATH).parent_path().string(), NELVARIN_CONVERTER_PATH) {
    CopyFiles(kExamples + "/reports", run.in());
    CopyFiles(kExamples + "/spectra", run.spectra());
    // A work folder with a record of an earlier run and stored settings.
    fs::create_directories(run.work());
    WriteFileBytes(run.log(), "2012/04/08 10:00:00 : OnDropFiles() Out. : 0\r\n");
    std::string pref(1030, '\0');
    pref[1024] = 1;  // showPdf
    WriteFileBytes(run.pref(), pref);
  }
  CliFolder run;
};

class DryRunTest : public ::testing::Test, public ExampleRun {};

TEST_F(DryRunTest, PrintsWhatTheRunThenDoesAndChangesNothing) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> taken;     // names already in the reports' folder
    std::vector<std::string> expected;  // new names in report order, when the case fixes them
  } cases[] = {
      {"measurement numbers, one name taken on disk and one in the run",
       {"--rename=number", "--duplicate=branch"},
       {"120408-01.pdf"},
       {"120408-01_1.pdf", "120408-01_2.pdf", "AB_120409-02.pdf", "120510-01.pdf"}},
      {"date and time with the duration suffix", {"--rename=datetime", "--duplicate=duration"},
       {"20120408_102030.pdf", "20120408_102030.ats"}, {}},
      {"names kept, per-report CSVs", {"--rename=keep", "--per-report-csv"}, {"report_b.ats"},
       {"report_a.pdf", "report_b.pdf", "report_c.pdf", "report_d.pdf"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExampleRun fresh;
    CliFolder& f = fresh.run;
    for (const std::string& name : c.taken) WriteFileBytes(f.in() + "/" + name, "taken");
    std::map<std::string, std::string> reports;
    for (const char* r : {"report_a.pdf", "report_b.pdf", "report_c.pdf", "report_d.pdf"})
      reports[f.in() + "/" + r] = ReadFileBytes(f.in() + "/" + r);

    std::vector<std::string> args{"process", "--dry-run", "--format=tsv", "--ats-folder", f.spectra()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    // The reports by name: a taken name that ends in pdf is no report.
    for (const auto& report : reports) args.push_back(report.first);
    const Untouched before(f);
    CliResult dry = f.Run(args);
    ASSERT_EQ(dry.status, 0) << dry.out << dry.err;
    EXPECT_EQ(dry.err, "");
    EXPECT_TRUE(Untouched(f) == before) << "the dry run changed a file, a listing, the log or left a lock";
    std::vector<TsvRow> rows = ReadTsv(dry.out);
    ASSERT_EQ(rows.size(), 4u) << dry.out;
    if (!c.expected.empty()) {
      for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(Name(rows[i]["new_pdf"]), c.expected[i]) << i;
    }

    // The people's table says the same.
    args.erase(args.begin() + 2);
    CliResult table = f.Run(args);
    EXPECT_EQ(table.status, 0);
    for (const TsvRow& row : rows) {
      EXPECT_NE(table.out.find(Name(row.at("new_pdf"))), std::string::npos) << table.out;
    }

    std::vector<std::string> real{"process", "--yes", "--no-show-pdf", "--ats-folder", f.spectra()};
    real.insert(real.end(), c.options.begin(), c.options.end());
    for (const auto& report : reports) real.push_back(report.first);
    CliResult done = f.Run(real);
    ASSERT_EQ(done.status, 0) << done.err;

    std::set<std::string> expectedFiles(c.taken.begin(), c.taken.end());
    std::map<std::string, size_t> summaryRowsSeen;
    for (const TsvRow& row : rows) {
      SCOPED_TRACE(row.at("report"));
      EXPECT_EQ(row.at("result"), "ok");
      EXPECT_EQ(row.at("failure"), "");
      EXPECT_EQ(ReadFileBytes(row.at("new_pdf")), reports[row.at("report")]);
      ASSERT_FALSE(row.at("spectrum").empty());
      EXPECT_EQ(fs::path(row.at("spectrum")).parent_path(), fs::path(f.spectra()));
      EXPECT_EQ(ReadFileBytes(row.at("spectrum_copy")), ReadFileBytes(row.at("spectrum")));
      // The row the run appended is the one shown, in the order shown.
      std::vector<CsvRecord> summary = SummaryRows(row.at("summary"));
      size_t& seen = summaryRowsSeen[row.at("summary")];
      ASSERT_LT(seen, summary.size());
      const CsvRecord& written = summary[seen++];
      EXPECT_EQ(Utf8(written[0]), row.at("date"));
      EXPECT_EQ(Utf8(written[1]), row.at("time"));
      EXPECT_EQ(Utf8(written[2]), row.at("number"));
      EXPECT_EQ(Utf8(written[3]), row.at("sample"));
      EXPECT_EQ(Utf8(written[38]), Name(row.at("spectrum")));
      for (const char* column : {"new_pdf", "spectrum_copy", "summary"}) expectedFiles.insert(Name(row.at(column)));
      if (std::find(c.options.begin(), c.options.end(), "--per-report-csv") != c.options.end())
        expectedFiles.insert(fs::path(row.at("new_pdf")).replace_extension("csv").filename().string());
    }
    for (const auto& [summary, count] : summaryRowsSeen) EXPECT_EQ(SummaryRows(summary).size(), count) << summary;
    EXPECT_EQ(FileNames(f.in()), std::vector<std::string>(expectedFiles.begin(), expectedFiles.end()));
  }
}

TEST_F(DryRunTest, FailureRowsSayWhyAndTheOthersStillShow) {
  struct Case {
    const char* name;
    std::function<void(CliFolder&)> arrange;
    std::vector<std::string> options;
    std::string failure;   // FailureText's words in every row
    std::string spectrum;  // the table's spectrum cell
  } cases[] = {
      {"no converter", [](CliFolder& f) { fs::remove(f.prog() + "/xdoc2txt/xdoc2txt"); }, {},
       "the PDF converter could not be started", "-"},
      {"no spectrum file",
       [](CliFolder& f) {
         for (const auto& entry : fs::directory_iterator(f.spectra())) fs::remove(entry.path());
       },
       {}, "no spectrum file found", "(none found)"},
      {"the folder is a watch's inbox",
       [](CliFolder& f) { WriteFileBytes(f.in() + "/_nelvarin_inbox.txt", "watched"); }, {},
       "lies in a watched inbox: leave it to the watch (move it out of the folder to process it by hand)", "-"},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExampleRun fresh;
    CliFolder& f = fresh.run;
    c.arrange(f);
    const Untouched before(f);
    CliResult tsv = f.Run({"process", "--dry-run", "--format=tsv", "--ats-folder", f.spectra(), f.in()});
    EXPECT_EQ(tsv.status, 1) << tsv.err;
    std::vector<TsvRow> rows = ReadTsv(tsv.out);
    ASSERT_EQ(rows.size(), 4u) << tsv.out;
    for (const TsvRow& row : rows) {
      EXPECT_EQ(row.at("result"), "fail");
      EXPECT_EQ(row.at("failure"), c.failure);
      EXPECT_EQ(row.at("new_pdf"), "");
      EXPECT_EQ(row.at("summary"), "");
    }
    CliResult table = f.Run({"process", "--dry-run", "--ats-folder", f.spectra(), f.in()});
    EXPECT_EQ(table.status, 1);
    EXPECT_NE(table.out.find("report_a.pdf  -"), std::string::npos) << table.out;
    EXPECT_NE(table.out.find("  " + c.spectrum + "  "), std::string::npos) << table.out;
    EXPECT_NE(Unwrapped(table.out).find("fails: " + c.failure + "\n"), std::string::npos) << table.out;
    EXPECT_TRUE(Untouched(f) == before);
  }

  // One failing report among good ones: only its row fails.
  CliFolder& f = run;
  WriteFileBytes(f.in() + "/scan.pdf", ContentPdf(""));  // a page without text, as a scan gives
  CliResult tsv = f.Run({"process", "--dry-run", "--format=tsv", "--no-pairing", f.in() + "/report_a.pdf",
                         f.in() + "/scan.pdf", f.in() + "/report_b.pdf"});
  EXPECT_EQ(tsv.status, 1);
  std::vector<TsvRow> rows = ReadTsv(tsv.out);
  ASSERT_EQ(rows.size(), 3u) << tsv.out;
  EXPECT_EQ(rows[0].at("result"), "ok");
  EXPECT_EQ(rows[0].at("spectrum"), "");
  EXPECT_EQ(rows[1].at("failure"), "no text in the PDF (a scanned image?)");
  EXPECT_EQ(Name(rows[2].at("new_pdf")), "120408-01_1.pdf");
  CliResult table = f.Run({"process", "--dry-run", "--no-pairing", f.in() + "/report_a.pdf"});
  EXPECT_EQ(table.status, 0);
  EXPECT_NE(table.out.find("(pairing off)"), std::string::npos) << table.out;

  // Under a Japanese locale the reason is Japanese too.
  f.SetLocale({"LANG=ja_JP.UTF-8"});
  CliResult ja = f.Run({"process", "--dry-run", "--no-pairing", f.in() + "/scan.pdf"});
  EXPECT_EQ(ja.status, 1);
  EXPECT_NE(ja.out.find("失敗: pdfに文字がありません（スキャンした画像ですか？）\n"), std::string::npos) << ja.out;
}

// The people's table fits a terminal of 100 columns: long names are cut to
// their column's share, and a failure's words wrap onto lines of their own.
// The tsv keeps every name whole.
TEST_F(DryRunTest, TheTableFitsA100ColumnTerminal) {
  const std::string longName = "measurement_report_exported_from_the_instrument_on_the_eighth_of_april.pdf";
  fs::copy_file(run.in() + "/report_a.pdf", run.in() + "/" + longName);
  for (const char* taken : {"report_b.pdf", "report_c.pdf", "report_d.pdf"}) fs::remove(run.in() + "/" + taken);
  fs::create_directory(run.root() + "/watched");
  WriteFileBytes(run.root() + "/watched/_nelvarin_inbox.txt", "watched");
  fs::copy_file(run.in() + "/report_a.pdf", run.root() + "/watched/report_w.pdf");
  const std::vector<std::string> args{"process", "--dry-run", "--ats-folder", run.spectra(), run.in(),
                                      run.root() + "/watched/report_w.pdf"};

  CliResult table = run.Run(args);
  EXPECT_EQ(table.status, 1) << table.err;
  std::istringstream lines(table.out);
  for (std::string line; std::getline(lines, line);) {
    // English and ASCII names: a column per character, "…" one.
    size_t columns = 0;
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 100u) << line;
  }
  EXPECT_NE(table.out.find("\nmeasurement_report_exported_fr…  "), std::string::npos) << table.out;
  EXPECT_NE(table.out.find(run.in() + "/  summary: _201204_summary.csv (new)\n"), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("\n    fails: lies in a watched inbox: leave it to the watch (move it out of the folder to "
                           "process it\n      by hand)\n"),
            std::string::npos)
      << table.out;

  std::vector<std::string> tsvArgs = args;
  tsvArgs.insert(tsvArgs.begin() + 2, "--format=tsv");
  std::vector<TsvRow> rows = ReadTsv(run.Run(tsvArgs).out);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [&](const TsvRow& row) { return Name(row.at("report")) == longName; }),
            1);
}

// A PDF that already has the name the processing gives it was processed
// before: the run would move it to another variant and add a second row.
TEST_F(DryRunTest, APdfProcessedBeforeIsShown) {
  ASSERT_EQ(run.Run({"process", "--yes", "--no-show-pdf", "--no-pairing", run.in() + "/report_a.pdf"}).status, 0);
  CliResult tsv =
      run.Run({"process", "--dry-run", "--format=tsv", "--no-pairing", run.in() + "/120408-01.pdf", run.in() + "/report_b.pdf"});
  std::vector<TsvRow> rows = ReadTsv(tsv.out);
  ASSERT_EQ(rows.size(), 2u) << tsv.out;
  EXPECT_EQ(Name(rows[0].at("new_pdf")), "120408-01_1.pdf");
  EXPECT_EQ(rows[0].at("processed_before"), "yes");
  EXPECT_EQ(rows[1].at("processed_before"), "");
  CliResult table = run.Run({"process", "--dry-run", "--no-pairing", run.in() + "/120408-01.pdf"});
  EXPECT_NE(table.out.find("ok, but processed before: its name was already given; a second row\n"), std::string::npos)
      << table.out;
}

TEST_F(DryRunTest, SameReportTwiceMovesAtTheFirst) {
  // A report given twice: the run moves it at the first, and finds nothing
  // the second time.
  CliResult twice = run.Run({"process", "--dry-run", "--format=tsv", "--no-pairing", run.in() + "/report_a.pdf",
                             run.in() + "/report_a.pdf"});
  std::vector<TsvRow> rows = ReadTsv(twice.out);
  ASSERT_EQ(rows.size(), 2u) << twice.out;
  EXPECT_EQ(rows[0].at("result"), "ok");
  EXPECT_EQ(rows[1].at("failure"), "no text in the PDF (a scanned image?)");
  EXPECT_EQ(twice.status, 1);
}

TEST_F(DryRunTest, EachFolderMeetsItsOwnNames) {
  // The same measurement number in two folders takes the plain name in each;
  // a second report in the first folder takes the branch number there.
  const std::string other = run.root() + "/other";
  fs::create_directory(other);
  fs::copy_file(run.in() + "/report_a.pdf", other + "/report_a.pdf");
  const Untouched before(run);
  const std::map<std::string, std::string> otherBefore = Snapshot(other);
  CliResult dry = run.Run({"process", "--dry-run", "--format=tsv", "--no-pairing", run.in() + "/report_a.pdf",
                           other + "/report_a.pdf", run.in() + "/report_b.pdf"});
  EXPECT_EQ(dry.status, 0) << dry.err;
  std::vector<TsvRow> rows = ReadTsv(dry.out);
  ASSERT_EQ(rows.size(), 3u) << dry.out;
  EXPECT_EQ(rows[0].at("new_pdf"), run.in() + "/120408-01.pdf");
  EXPECT_EQ(rows[1].at("new_pdf"), other + "/120408-01.pdf");
  EXPECT_EQ(rows[1].at("summary"), other + "/_201204_summary.csv");
  EXPECT_EQ(rows[2].at("new_pdf"), run.in() + "/120408-01_1.pdf");
  EXPECT_TRUE(Untouched(run) == before);
  EXPECT_EQ(Snapshot(other), otherBefore);

  // For people: the columns line up.
  CliResult table = run.Run({"process", "--dry-run", "--no-pairing", run.in() + "/report_a.pdf",
                             other + "/report_a.pdf"});
  // Each folder heads its rows with the summary they go to.
  EXPECT_EQ(table.out.find(run.in() + "/  summary: _201204_summary.csv (new)\n"), table.out.find('\n') + 1)
      << table.out;
  EXPECT_NE(table.out.find(other + "/  summary: _201204_summary.csv (new)\n"), std::string::npos) << table.out;
  // Terminal columns of this fixture's texts: its three-byte characters
  // (kanji) take two.
  auto columns = [](std::string_view text) {
    size_t n = 0;
    for (size_t i = 0; i < text.size(); ++i) {
      const auto c = static_cast<unsigned char>(text[i]);
      if ((c & 0xC0) == 0x80) continue;
      n += (c & 0xF0) == 0xE0 ? 2 : 1;
    }
    return n;
  };
  const size_t resultColumn = table.out.find("RESULT");
  for (size_t at = table.out.find("report_a.pdf"); at != std::string::npos;
       at = table.out.find("report_a.pdf", at + 1)) {
    const size_t ok = table.out.find("ok\n", at);
    ASSERT_NE(ok, std::string::npos) << table.out;
    EXPECT_EQ(columns(std::string_view(table.out).substr(at, ok - at)), resultColumn) << table.out;
  }
}

}  // namespace

#endif
