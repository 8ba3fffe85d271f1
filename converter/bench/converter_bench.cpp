// Converts the same report PDFs with xdoc2txt and with "pdftotext -layout"
// and prints, for each, the wall time per report and the peak memory of the
// child process, and how many texts came back exactly as their source. Then
// the two side by side on a one-page report and on a long one (over a
// hundred pages), with the ratios of their median times and peak memory.
//
//   converter_bench [COUNT] [PDFTOTEXT]     (defaults: 200, /usr/bin/pdftotext)

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test/expected_text.h"

namespace fs = std::filesystem;

namespace {

struct Sample {
  double ms = 0;
  long maxRssKb = 0;
  bool ok = false;
};

Sample RunChild(std::vector<std::string> args) {
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  Sample s;
  int status = 0;
  rusage usage{};
  if (pid > 0 && wait4(pid, &status, 0, &usage) == pid) {
    s.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    s.maxRssKb = usage.ru_maxrss;
  }
  s.ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  return s;
}

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string ExpectedText(const std::string& utf8) { return ExpectedConverterText(utf8).value_or(""); }

// pdftotext ends lines with LF and pages with a form feed; compare its lines
// with CR LF put back and the form feeds taken out, so that only the layout
// counts against it.
std::string NormalisePdftotext(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\f') continue;
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

void Print(const char* name, std::vector<Sample> samples, int exact) {
  std::vector<double> ms;
  long peak = 0;
  double total = 0;
  int failed = 0;
  for (const Sample& s : samples) {
    ms.push_back(s.ms);
    total += s.ms;
    peak = std::max(peak, s.maxRssKb);
    if (!s.ok) ++failed;
  }
  std::sort(ms.begin(), ms.end());
  std::printf("%-18s reports %zu  failed %d  exact %d  total %.0f ms  mean %.1f ms  median %.1f ms  "
              "max %.1f ms  peak RSS %.1f MB\n",
              name, samples.size(), failed, exact, total, total / static_cast<double>(samples.size()),
              ms[ms.size() / 2], ms.back(), static_cast<double>(peak) / 1024.0);
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Both programs on one PDF, alternately, runs times each; prints the medians
// and the largest peak memory of each, and ours over theirs.
void SideBySide(const char* name, const fs::path& pdf, const std::string& pdftotext, int runs) {
  fs::path layout = pdf;
  layout.replace_extension(".layout.txt");
  std::vector<double> oursMs, theirsMs;
  long oursKb = 0, theirsKb = 0;
  bool ok = true;
  for (int i = 0; i < runs; ++i) {
    const Sample ours = RunChild({XDOC2TXT_PATH, "-f", pdf.string()});
    const Sample theirs = RunChild({pdftotext, "-layout", "-enc", "Shift-JIS", pdf.string(), layout.string()});
    ok = ok && ours.ok && theirs.ok;
    oursMs.push_back(ours.ms);
    theirsMs.push_back(theirs.ms);
    oursKb = std::max(oursKb, ours.maxRssKb);
    theirsKb = std::max(theirsKb, theirs.maxRssKb);
  }
  const double ours = Median(oursMs), theirs = Median(theirsMs);
  std::printf("%-9s xdoc2txt %.1f ms %.1f MB | pdftotext -layout %.1f ms %.1f MB | ratio time %.2f  peak RSS %.2f%s\n",
              name, ours, static_cast<double>(oursKb) / 1024.0, theirs, static_cast<double>(theirsKb) / 1024.0,
              ours / theirs, static_cast<double>(oursKb) / static_cast<double>(theirsKb),
              ok ? "" : "  (a run failed)");
}

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? std::atoi(argv[1]) : 200;
  const std::string pdftotext = argc > 2 ? argv[2] : "/usr/bin/pdftotext";
  if (count <= 0) return 2;

  std::string pattern = (fs::temp_directory_path() / "converter-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path dir = pattern;

  // The example sources under several font sizes, margins and page lengths.
  std::vector<fs::path> sources;
  for (const auto& entry : fs::directory_iterator(EXAMPLE_SOURCES_DIR)) {
    if (entry.path().extension() == ".txt") sources.push_back(entry.path());
  }
  std::sort(sources.begin(), sources.end());
  if (sources.empty()) return 1;
  const char* sizes[] = {"8", "9", "10", "10.5", "12"};
  const char* pages[] = {"60", "24", "30"};
  std::vector<fs::path> pdfs;
  std::vector<std::string> expected;
  std::printf("making %d report PDFs in %s\n", count, dir.c_str());
  for (int i = 0; i < count; ++i) {
    const fs::path& source = sources[static_cast<size_t>(i) % sources.size()];
    const fs::path pdf = dir / ("report_" + std::to_string(i) + ".pdf");
    Sample made = RunChild({MAKE_REPORT_PATH, "--font-size", sizes[i % 5], "--lines-per-page", pages[i % 3],
                            source.string(), pdf.string()});
    if (!made.ok) {
      std::fprintf(stderr, "cannot make %s\n", pdf.c_str());
      return 1;
    }
    pdfs.push_back(pdf);
    expected.push_back(ExpectedText(ReadBytes(source)));
  }

  // Alternate the two programs report by report so that both see the same
  // state of the page cache and the machine.
  std::vector<Sample> ours, theirs;
  int oursExact = 0, theirsExact = 0;
  for (size_t i = 0; i < pdfs.size(); ++i) {
    fs::path text = pdfs[i];
    text.replace_extension(".txt");
    fs::path layout = pdfs[i];
    layout.replace_extension(".layout.txt");
    ours.push_back(RunChild({XDOC2TXT_PATH, "-f", pdfs[i].string()}));
    if (ReadBytes(text) == expected[i]) ++oursExact;
    theirs.push_back(RunChild({pdftotext, "-layout", "-enc", "Shift-JIS", pdfs[i].string(), layout.string()}));
    if (NormalisePdftotext(ReadBytes(layout)) == expected[i]) ++theirsExact;
  }
  Print("xdoc2txt", ours, oursExact);
  Print("pdftotext -layout", theirs, theirsExact);

  // One page, and the same report a hundred times over at 28 lines a page.
  const fs::path onePage = dir / "one_page.pdf";
  const fs::path longSource = dir / "long.txt";
  const fs::path longPdf = dir / "long.pdf";
  {
    const std::string source = ReadBytes(sources[0]);
    std::ofstream out(longSource, std::ios::binary);
    for (int i = 0; i < 100; ++i) out << source;
  }
  if (!RunChild({MAKE_REPORT_PATH, sources[0].string(), onePage.string()}).ok ||
      !RunChild({MAKE_REPORT_PATH, "--lines-per-page", "28", longSource.string(), longPdf.string()}).ok) {
    std::fprintf(stderr, "cannot make the side-by-side PDFs\n");
    return 1;
  }
  SideBySide("one page", onePage, pdftotext, 41);
  SideBySide("long", longPdf, pdftotext, 15);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
