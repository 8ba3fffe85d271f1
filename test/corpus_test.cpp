// The report texts as real producers lay them out (test/corpus/): the
// converter's text of each PDF must give the parser the very record that the
// report's own text gives it, and hold the source's characters in the same
// order; a PDF whose glyphs are outlines holds no text and must give none, so
// that the report is refused as one without text. One case a PDF, named
// <producer>_<report>, so that the failures read as a table.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/folders.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "process/failure_text.h"
#include "process/launch.h"
#include "process/process_settings.h"
#include "report/report_parser.h"
#include "report/value_check.h"
#include "test/expected_text.h"
#include "test/pdf_fixtures.h"
#include "test/recording_message_boxes.h"
#include "test/temp_dir.h"

#if defined(NELVARIN_CONVERTER_PATH) && defined(NELVARIN_CORPUS_DIR) && defined(NELVARIN_EXAMPLES_DIR)

namespace {

namespace fs = std::filesystem;

struct CorpusPdf {
  std::string producer;
  std::string report;
  bool holdsText = true;
  std::string pdf;     // the PDF, UTF-8 path
  std::string source;  // its report text (UTF-8), UTF-8 path
};

std::string ReadText(const std::string& path) {
  std::ifstream in(DiskPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The report texts, by name: the examples' and the corpus' own.
std::map<std::string, std::string> Sources() {
  std::map<std::string, std::string> sources;
  for (const std::string& folder : {std::string(NELVARIN_EXAMPLES_DIR) + "/sources",
                                    std::string(NELVARIN_CORPUS_DIR) + "/sources"}) {
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(DiskPath(folder), ec)) {
      if (entry.path().extension() == ".txt") {
        sources[entry.path().stem().string()] = folder + "/" + entry.path().filename().string();
      }
    }
  }
  return sources;
}

// producers.txt: "id<TAB>text|none<TAB>description" a line, '#' lines aside.
std::vector<std::pair<std::string, bool>> Producers() {
  std::vector<std::pair<std::string, bool>> producers;
  std::istringstream lines(ReadText(std::string(NELVARIN_CORPUS_DIR) + "/producers.txt"));
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty() || line[0] == '#') continue;
    const size_t tab = line.find('\t');
    const size_t tab2 = line.find('\t', tab + 1);
    if (tab == std::string::npos || tab2 == std::string::npos) continue;
    producers.emplace_back(line.substr(0, tab), line.substr(tab + 1, tab2 - tab - 1) == "text");
  }
  return producers;
}

// Every PDF in pdf/<producer>/ whose name is a report text's.
std::vector<CorpusPdf> CorpusPdfs() {
  std::vector<CorpusPdf> pdfs;
  const auto sources = Sources();
  for (const auto& [producer, holdsText] : Producers()) {
    const std::string folder = std::string(NELVARIN_CORPUS_DIR) + "/pdf/" + producer;
    std::error_code ec;
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(DiskPath(folder), ec)) {
      if (entry.path().extension() == ".pdf") names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      auto source = sources.find(name);
      if (source == sources.end()) continue;
      pdfs.push_back(CorpusPdf{producer, name, holdsText, folder + "/" + name + ".pdf", source->second});
    }
  }
  return pdfs;
}

// A case shows as its PDF, not as bytes.
void PrintTo(const CorpusPdf& c, std::ostream* out) { *out << c.producer << "/" << c.report << ".pdf"; }

std::string ToUtf8(std::string_view cp932) {
  if (auto wide = Cp932ToUtf16(cp932)) {
    if (auto utf8 = Utf16ToUtf8(*wide)) return *utf8;
  }
  return "(not code page 932)";
}

// Every field of the record with its name, as the report shows it (UTF-8).
std::vector<std::pair<std::string, std::string>> Fields(const MeasureInfo& info) {
  std::vector<std::pair<std::string, std::string>> fields = {
      {"date", std::to_string(info.date)},
      {"time", std::to_string(info.time)},
      {"measureNo", ToUtf8(info.measureNo.view())},
      {"sampleInfo", ToUtf8(info.sampleInfo.view())},
      {"cesiumTotal", ToUtf8(info.cesiumTotal.view())},
      {"cesiumTotalErr", ToUtf8(info.cesiumTotalErr.view())},
      {"container", ToUtf8(info.container.view())},
      {"durationSec", ToUtf8(info.durationSec.view())},
      {"sampleWeight", ToUtf8(info.sampleWeight.view())},
      {"spectrumName", ToUtf8(info.spectrumName.view())},
  };
  const char* nuclides[kNuclideCount] = {"I-131", "Cs-137", "Cs-134", "K-40"};
  for (int i = 0; i < kNuclideCount; ++i) {
    const NuclideResult& n = info.nuclides[i];
    const std::string name = nuclides[i];
    fields.insert(fields.end(), {{name + " activityMark", ToUtf8(n.activityMark.view())},
                                 {name + " activity", ToUtf8(n.activity.view())},
                                 {name + " relErr", ToUtf8(n.relErr.view())},
                                 {name + " absErr", ToUtf8(n.absErr.view())},
                                 {name + " statMark", ToUtf8(n.statMark.view())},
                                 {name + " statErr", ToUtf8(n.statErr.view())},
                                 {name + " peak", ToUtf8(n.peak.view())}});
  }
  for (int i = 0; i < kSearchedPeakCount; ++i) {
    fields.emplace_back("peak " + std::to_string(i + 1), ToUtf8(info.searchedPeaks[i].view()));
  }
  return fields;
}

// The characters of a code page 932 text without its blanks (space,
// ideographic space, tab, line ends, form feed), as UTF-16.
std::u16string NonBlank(const std::string& cp932) {
  std::u16string out;
  for (char16_t c : Cp932ToUtf16(cp932).value_or(u"\uFFFD(not code page 932)")) {
    if (c != u' ' && c != u'\u3000' && c != u'\t' && c != u'\r' && c != u'\n' && c != u'\f') out += c;
  }
  return out;
}

std::string Utf8(std::u16string_view text) { return Utf16ToUtf8(text).value_or("?"); }

bool IsBlank(const std::string& text) { return text.find_first_not_of(" \t\r\n\f") == std::string::npos; }

// A program folder as the installed program has it, with the real converter:
// made once for all the cases.
class ConverterFolder {
 public:
  ConverterFolder() {
    fs::create_directory(m_dir.path() / "xdoc2txt");
    const fs::path converter = DiskPath(m_dir / ("xdoc2txt" + TempDir::Sep() + kConverterProgramName));
#ifdef _WIN32
    fs::copy_file(DiskPath(NELVARIN_CONVERTER_PATH), converter);
#else
    fs::create_symlink(NELVARIN_CONVERTER_PATH, converter);
#endif
    m_initResult = WorkOutFolders(Utf8ToUtf16(m_dir / "nelvarin").value(), m_context.folders);
  }
  int initResult() const { return m_initResult; }
  const ProcessContext& context() const { return m_context; }

 private:
  TempDir m_dir;
  ProcessContext m_context;
  int m_initResult = -1;
};

// A parameterised suite whose cases share one converter folder.
template <typename Param>
class WithConverterFolder : public testing::TestWithParam<Param> {
 protected:
  static void SetUpTestSuite() { s_converter = new ConverterFolder(); }
  static void TearDownTestSuite() {
    delete s_converter;
    s_converter = nullptr;
  }
  static inline ConverterFolder* s_converter = nullptr;
};

class CorpusTest : public WithConverterFolder<CorpusPdf> {};

TEST_P(CorpusTest, ReadsAsItsSourceOrHoldsNoText) {
  const CorpusPdf& c = GetParam();
  ASSERT_EQ(s_converter->initResult(), 0);
  TempDir dir;
  fs::copy_file(DiskPath(c.pdf), DiskPath(dir / "report.pdf"));
  const auto pdfPath = Utf16ToCp932(Utf8ToUtf16(dir / "report.pdf").value());
  ASSERT_TRUE(pdfPath.has_value());
  RecordingMessageBoxes boxes;
  ConverterEnd end;
  ASSERT_EQ(LaunchApp(pdfPath->c_str(), 0, boxes, s_converter->context(), {}, &end), 0);
  ASSERT_FALSE(end.overran);
  // A converter that gives up fails the report; a text without text is read.
  ASSERT_EQ(end.exitCode, 0) << c.pdf;
  ASSERT_TRUE(FileExists(dir / "report.txt")) << c.pdf;
  const std::string text = ReadFileBytes(dir / "report.txt");

  if (!c.holdsText) {
    EXPECT_TRUE(IsBlank(text)) << c.pdf << " holds no text, yet the converter wrote:\n" << ToUtf8(text);
    return;
  }

  const auto expected = ExpectedConverterText(ReadText(c.source));
  ASSERT_TRUE(expected.has_value()) << c.source << " does not fit code page 932";
  WriteFileBytes(dir / "source.txt", *expected);
  MeasureInfo fromSource;
  int sourceKeywordLines = 0;
  ASSERT_EQ(GetPdfTxtMeasureInfo((dir / "source.txt").c_str(), fromSource, &sourceKeywordLines), 0);
  ASSERT_GE(sourceKeywordLines, 12) << c.source << " is not a whole report";
  MeasureInfo fromPdf;
  ASSERT_EQ(GetPdfTxtMeasureInfo(pdfPath->substr(0, pdfPath->size() - 3).append("txt").c_str(), fromPdf), 0);

  std::string differences;
  const auto want = Fields(fromSource);
  const auto got = Fields(fromPdf);
  for (size_t i = 0; i < want.size(); ++i) {
    if (want[i].second != got[i].second) {
      differences += "  " + want[i].first + ": \"" + got[i].second + "\", the source's \"" + want[i].second + "\"\n";
    }
  }
  if (!differences.empty()) ADD_FAILURE() << c.pdf << ": fields that differ from the source's\n" << differences;
  // A text read right passes the check that every report's values meet
  // before a row is written.
  const ValueFault fault = CheckReportValues(text, fromPdf);
  EXPECT_TRUE(fault.ok()) << c.pdf << ": " << ValueFaultText(fault);

  const std::u16string wantChars = NonBlank(*expected);
  const std::u16string gotChars = NonBlank(text);
  if (gotChars != wantChars) {
    const auto part = std::mismatch(wantChars.begin(), wantChars.end(), gotChars.begin(), gotChars.end());
    const size_t at = static_cast<size_t>(part.first - wantChars.begin());
    const size_t from = at < 20 ? 0 : at - 20;
    ADD_FAILURE() << c.pdf << ": the characters (blanks aside) part from the source's after " << at << " of "
                  << wantChars.size() << "\n  text:   …" << Utf8(gotChars.substr(from, 40)) << "…\n  source: …"
                  << Utf8(wantChars.substr(from, 40)) << "…";
  }
}

INSTANTIATE_TEST_SUITE_P(Producers, CorpusTest, testing::ValuesIn(CorpusPdfs()),
                         [](const testing::TestParamInfo<CorpusPdf>& p) {
                           return p.param.producer + "_" + p.param.report;
                         });

// A line in a Japanese font that the PDF names without embedding it, the way
// office programs on Windows write MS Gothic and MS Mincho: the characters
// come only through the CMap the PDF names and Adobe-Japan1's map to Unicode
// (or the PDF's own ToUnicode map), on Windows as on Linux.
struct UnembeddedFontCase {
  const char* name;
  const char* font;
  const char* encoding;  // the CMap; "Identity-H" with a ToUnicode map
};

void PrintTo(const UnembeddedFontCase& c, std::ostream* out) { *out << c.font << " " << c.encoding; }

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 15];
  }
  return hex;
}

std::string Utf16Be(std::u16string_view text) {
  std::string bytes;
  for (char16_t c : text) {
    bytes += static_cast<char>(c >> 8);
    bytes += static_cast<char>(c & 0xFF);
  }
  return bytes;
}

// One page with text in the font, not embedded, with the widths an office
// program declares (half-width Latin, full-width the rest).
std::string UnembeddedFontPdf(const UnembeddedFontCase& c, std::u16string_view text) {
  const std::string encoding = c.encoding;
  const bool identity = encoding == "Identity-H";
  std::string codes;
  std::string toUnicode;
  if (identity) {
    // CIDs 1, 2, ... in the order of the text, each mapped back to its character.
    std::string map;
    for (size_t i = 0; i < text.size(); ++i) {
      const std::string cid = Utf16Be(std::u16string(1, static_cast<char16_t>(i + 1)));
      codes += cid;
      map += "<" + Hex(cid) + "> <" + Hex(Utf16Be(text.substr(i, 1))) + ">\n";
    }
    toUnicode = "/CIDInit /ProcSet findresource begin 12 dict begin begincmap\n"
                "/CMapName /Custom def 1 begincodespacerange <0000> <FFFF> endcodespacerange\n" +
                std::to_string(text.size()) + " beginbfchar\n" + map +
                "endbfchar endcmap CMapName currentdict /CMap defineresource pop end end";
  } else if (encoding.find("RKSJ") != std::string::npos) {
    codes = Utf16ToCp932Folded(text).value();
  } else {
    codes = Utf16Be(text);
  }
  const std::string name = c.font;
  const std::string system = identity ? "/Registry (Adobe) /Ordering (Identity) /Supplement 0"
                                      : "/Registry (Adobe) /Ordering (Japan1) /Supplement 2";
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 200] /Contents 4 0 R "
      "/Resources << /Font << /F1 5 0 R >> >> >>",
      Stream("BT /F1 12 Tf 20 100 Td <" + Hex(codes) + "> Tj ET"),
      "<< /Type /Font /Subtype /Type0 /BaseFont /" + name + " /Encoding /" + encoding +
          " /DescendantFonts [6 0 R]" + (identity ? " /ToUnicode 8 0 R" : "") + " >>",
      "<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name + " /CIDSystemInfo << " + system +
          " >> /FontDescriptor 7 0 R /DW 1000 /W [1 95 500 231 325 500] >>",
      "<< /Type /FontDescriptor /FontName /" + name +
          " /Flags 6 /FontBBox [0 -141 1000 859] /ItalicAngle 0 /Ascent 859 /Descent -141 /CapHeight 709 /StemV 80 >>",
  };
  if (identity) objects.push_back(Stream(toUnicode));
  return BuildPdf(objects);
}

class UnembeddedFontTest : public WithConverterFolder<UnembeddedFontCase> {};

TEST_P(UnembeddedFontTest, GivesEveryCharacterInOrder) {
  const std::u16string line = u"測定時間 : 600 秒　ｾｼｳﾑ合計 ＱＯＬＴＡ〜";
  ASSERT_EQ(s_converter->initResult(), 0);
  TempDir dir;
  WriteFileBytes(dir / "report.pdf", UnembeddedFontPdf(GetParam(), line));
  const auto pdfPath = Utf16ToCp932(Utf8ToUtf16(dir / "report.pdf").value());
  ASSERT_TRUE(pdfPath.has_value());
  RecordingMessageBoxes boxes;
  ConverterEnd end;
  ASSERT_EQ(LaunchApp(pdfPath->c_str(), 0, boxes, s_converter->context(), {}, &end), 0);
  ASSERT_EQ(end.exitCode, 0);
  const std::string text = ReadFileBytes(dir / "report.txt");
  EXPECT_EQ(Utf8(NonBlank(text)), Utf8(NonBlank(Utf16ToCp932Folded(line).value()))) << ToUtf8(text);
}

const UnembeddedFontCase kUnembeddedFonts[] = {
    {"MsGothic90msRksjH", "MS-Gothic", "90ms-RKSJ-H"},
    {"MsMincho90msRksjV", "MS-Mincho", "90ms-RKSJ-V"},
    {"MsPGothic90mspRksjH", "MS-PGothic", "90msp-RKSJ-H"},
    {"MsPMincho90mspRksjV", "MS-PMincho", "90msp-RKSJ-V"},
    {"HeiseiKakuGoUniJisUcs2H", "HeiseiKakuGo-W5", "UniJIS-UCS2-H"},
    {"HeiseiMinUniJisUcs2V", "HeiseiMin-W3", "UniJIS-UCS2-V"},
    {"MsGothicUniJisUtf16H", "MS-Gothic", "UniJIS-UTF16-H"},
    {"MsMinchoUniJisUtf16V", "MS-Mincho", "UniJIS-UTF16-V"},
    {"MsGothicIdentityToUnicode", "MS-Gothic", "Identity-H"},
    {"MsMinchoIdentityToUnicode", "MS-Mincho", "Identity-H"},
};

INSTANTIATE_TEST_SUITE_P(Cmaps, UnembeddedFontTest, testing::ValuesIn(kUnembeddedFonts),
                         [](const testing::TestParamInfo<UnembeddedFontCase>& p) { return p.param.name; });

// The corpus is whole: every producer set every report text. A PDF that went
// missing would otherwise only take its case away.
TEST(CorpusFilesTest, EveryProducerSetsEveryReport) {
  const auto producers = Producers();
  const auto sources = Sources();
  ASSERT_GE(producers.size(), 9u);
  ASSERT_GE(sources.size(), 6u);
  EXPECT_EQ(CorpusPdfs().size(), producers.size() * sources.size());
  for (const auto& [producer, holdsText] : producers) {
    for (const auto& [name, path] : sources) {
      EXPECT_TRUE(FileExists(std::string(NELVARIN_CORPUS_DIR) + "/pdf/" + producer + "/" + name + ".pdf"))
          << producer << "/" << name << ".pdf";
    }
  }
}

}  // namespace

#endif
