// Report texts set as PDFs by nelvarin-make-report must come back from
// xdoc2txt byte for byte, and broken PDFs must leave no text behind.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "test/pdf_fixtures.h"
#include "test/expected_text.h"
#include "test/temp_dir.h"

namespace {

struct RunResult {
  int status = -1;
  std::string err;
};

// With XDOC2TXT_TEST_PDFS naming a folder, every PDF handed to the converter
// is kept there as well, named after the test: the Windows build's converter
// is compared with this one on them (scripts/windows_converter_compare.sh).
void KeepConverterInput(const std::vector<std::string>& args) {
  const char* keep = std::getenv("XDOC2TXT_TEST_PDFS");
  if (keep == nullptr || args.size() < 2 || args[0] != XDOC2TXT_PATH) return;
  const std::filesystem::path pdf = args.back();
  std::error_code ec;
  if (!std::filesystem::is_regular_file(pdf, ec)) return;
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(test->test_suite_name()) + "." + test->name() + "." + pdf.filename().string();
  std::replace(name.begin(), name.end(), '/', '_');
  std::filesystem::path target = std::filesystem::path(keep) / name;
  for (int i = 2; std::filesystem::exists(target, ec); ++i) {
    target = std::filesystem::path(keep) / (std::to_string(i) + "." + name);
  }
  std::filesystem::copy_file(pdf, target, ec);
}

RunResult RunProgram(std::vector<std::string> args, const TempDir& scratch) {
  KeepConverterInput(args);
  const std::string errPath = scratch / "stderr.out";
  pid_t pid = fork();
  if (pid == 0) {
    int fd = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) dup2(fd, 2);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  RunResult result;
  int wstatus = 0;
  if (pid > 0 && waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus)) result.status = WEXITSTATUS(wstatus);
  result.err = ReadFileBytes(errPath);
  return result;
}

std::string ExpectedText(const std::string& utf8) {
  return ExpectedConverterText(utf8).value_or("(source does not fit code page 932)");
}

// Shows where two texts part, line by line, instead of two walls of bytes.
void ExpectSameLines(const std::string& actual, const std::string& expected, const std::string& what) {
  size_t line = 1;
  size_t i = 0;
  while (i < actual.size() && i < expected.size() && actual[i] == expected[i]) {
    if (actual[i] == '\n') ++line;
    ++i;
  }
  EXPECT_EQ(actual.size(), expected.size()) << what;
  if (i < actual.size() || i < expected.size()) ADD_FAILURE() << what << ": first difference on line " << line;
}

// A report with every kind of line the parser looks for, among headings and
// other lines it passes over; half-width katakana, full-width spaces and
// letters, the wave dash and a minus sign.
const char kRichReport[] =
    "                    ガンマ線核種分析結果報告書\n"
    "                                                            ページ 1\n"
    "測定日時 : 2012年04月08日 10時20分30秒\n"
    "測定Ｎｏ : ＡＢ　120408-001\n"
    "試料情報 : 土壌 A地点, 表層〜深さ５ｃｍ\n"
    "ｾｼｳﾑ合計 : 1.23 ± 0.45 kBq\n"
    "試料容器 : Marinelli 1l\n"
    "測定時間 : 600 秒\n"
    "試料重量 : 1012.5 g\n"
    "\n"
    "核種別解析結果\n"
    "    核種          放射能          相対誤差   絶対誤差       統計誤差      ピーク\n"
    "    I-131         0.52 Bq         20.0%      ±0.10 Bq       -               Y\n"
    "    Cs-137        < 1.23 kBq      25.0%      ±0.31 kBq      < 12.5%        X\n"
    "    Cs-134        < 0.98 kBq      31.0%      ±0.30 kBq      < 15.0%        X\n"
    "    K-40          410 Bq          5.2%       ±21 Bq         2.0%           Y\n"
    "\n"
    "\n"
    "スペクトル解析結果 : S20120408_01.ats 2\n"
    "　検出器　：　ＮａＩ（Ｔｌ）　ｹﾝｼｭﾂｷ　－５℃\n"
    "サーチドピーク\n"
    "     番号   エネルギー(keV)   計数\n"
    "        1    661.7   1234\n"
    "        2    80.1\n"
    "       12   1460.8     56\n"
    "以上\n";

struct VariantCase {
  const char* name;
  std::vector<std::string> options;
};

class RoundTripTest : public testing::TestWithParam<VariantCase> {};

TEST_P(RoundTripTest, GivesTheSourceBack) {
  TempDir dir;
  const std::string source = dir / "report.utf8";
  const std::string pdf = dir / "report.pdf";
  WriteFileBytes(source, kRichReport);
  std::vector<std::string> make = {MAKE_REPORT_PATH};
  make.insert(make.end(), GetParam().options.begin(), GetParam().options.end());
  make.push_back(source);
  make.push_back(pdf);
  ASSERT_EQ(RunProgram(make, dir).status, 0);
  const RunResult convert = RunProgram({XDOC2TXT_PATH, "-f", pdf}, dir);
  ASSERT_EQ(convert.status, 0) << convert.err;
  EXPECT_EQ(convert.err, "");
  ExpectSameLines(ReadFileBytes(dir / "report.txt"), ExpectedText(kRichReport), GetParam().name);
}

// Page breaks are chosen so that no page begins or ends with an empty line:
// those leave no trace in a PDF.
const VariantCase kVariants[] = {
    {"Default", {}},
    {"BlanksNotDrawn", {"--no-blanks"}},
    {"SmallFontNarrowMargins", {"--font-size", "8", "--margin-left", "20", "--margin-top", "10"}},
    {"LargeFontSeveralPages", {"--font-size", "12", "--lines-per-page", "7"}},
    {"TightPitchOddSize", {"--font-size", "7.3", "--line-pitch", "7.3", "--no-blanks"}},
    {"WideMarginLoosePitch", {"--margin-left", "120", "--font-size", "6", "--line-pitch", "15"}},
    {"TwoPagesBlanksNotDrawn", {"--lines-per-page", "11", "--font-size", "9", "--no-blanks"}},
};

INSTANTIATE_TEST_SUITE_P(Variants, RoundTripTest, testing::ValuesIn(kVariants),
                         [](const testing::TestParamInfo<VariantCase>& row) { return row.param.name; });

TEST(RoundTripExamplesTest, EveryExampleSourceComesBack) {
  TempDir dir;
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(EXAMPLE_SOURCES_DIR)) {
    if (entry.path().extension() != ".txt") continue;
    ++count;
    const std::string pdf = dir / (entry.path().stem().string() + ".pdf");
    ASSERT_EQ(RunProgram({MAKE_REPORT_PATH, entry.path().string(), pdf}, dir).status, 0);
    const RunResult convert = RunProgram({XDOC2TXT_PATH, "-f", pdf}, dir);
    ASSERT_EQ(convert.status, 0) << convert.err;
    ExpectSameLines(ReadFileBytes(dir / (entry.path().stem().string() + ".txt")),
                    ExpectedText(ReadFileBytes(entry.path().string())), entry.path().filename().string());
  }
  EXPECT_GT(count, 0);
}

TEST(ConverterFileTest, PathWithBlanksAndOldTextReplaced) {
  TempDir dir;
  const std::string pdf = dir / "my report 1.v2.pdf";
  WriteFileBytes(pdf, TextPdf(1, "AB"));
  WriteFileBytes(dir / "my report 1.v2.txt", "old text that must go");
  const RunResult run = RunProgram({XDOC2TXT_PATH, "-f", pdf}, dir);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFileBytes(dir / "my report 1.v2.txt"), "AB\r\n");
}

struct BadCase {
  const char* name;
  std::string bytes;  // empty with missing: no file at all
  bool missing;
  bool folder;
};

std::string Truncated(const std::string& pdf) { return pdf.substr(0, pdf.size() * 2 / 3); }

std::string WithBrokenXref(std::string pdf) {
  // Every object intact, but the table points one byte off.
  const size_t at = pdf.find("startxref\n") + 10;
  pdf.replace(at, pdf.find('\n', at) - at, std::to_string(std::stoul(pdf.substr(at)) + 1));
  return pdf;
}

TEST(ConverterFileTest, BadPdfsLeaveNoTextAndSayWhyOnOneLine) {
  const BadCase cases[] = {
      {"Missing", "", true, false},
      {"Folder", "", false, true},
      {"Empty", "", false, false},
      {"NotAPdf", "測定日時 : 2012年04月08日\r\n", false, false},
      {"CutShort", Truncated(TextPdf(2)), false, false},
      {"CrossReferenceOff", WithBrokenXref(TextPdf(1)), false, false},
      {"ZeroPages",
       BuildPdf({"<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>"}), false,
       false},
      {"Encrypted", EncryptedPdf(), false, false},
      {"TooManyPages", TextPdf(501), false, false},
      // A glyph placed far off the page would be gigabytes of blanks.
      {"GlyphFarOff", ContentPdf("BT /F1 10 Tf 20 100 Td (A) Tj 1000000000 0 Td (B) Tj ET"), false, false},
  };
  for (const BadCase& c : cases) {
    TempDir dir;
    const std::string pdf = dir / "report.pdf";
    if (c.folder) {
      std::filesystem::create_directory(pdf);
    } else if (!c.missing) {
      WriteFileBytes(pdf, c.bytes);
    }
    // A text from an earlier run must not pass for this one's.
    WriteFileBytes(dir / "report.txt", "stale");
    const RunResult run = RunProgram({XDOC2TXT_PATH, "-f", pdf}, dir);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_FALSE(FileExists(dir / "report.txt")) << c.name;
    EXPECT_EQ(run.err.rfind("xdoc2txt: " + pdf + ": ", 0), 0u) << c.name << ": " << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.name << ": " << run.err;
    // Nothing half written stays behind under another name.
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      left.push_back(entry.path().filename().string());
    }
    std::sort(left.begin(), left.end());
    const std::vector<std::string> expected =
        c.missing ? std::vector<std::string>{"stderr.out"} : std::vector<std::string>{"report.pdf", "stderr.out"};
    EXPECT_EQ(left, expected) << c.name;
  }
}

TEST(ConverterFileTest, UsageErrors) {
  TempDir dir;
  EXPECT_EQ(RunProgram({XDOC2TXT_PATH}, dir).status, 2);
  EXPECT_EQ(RunProgram({XDOC2TXT_PATH, "-x", dir / "a.pdf"}, dir).status, 2);
}

}  // namespace
