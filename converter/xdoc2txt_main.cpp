// xdoc2txt: writes the text of a report PDF as code page 932 lines laid out by
// position. "xdoc2txt -f FILE.pdf" writes FILE.txt beside the PDF; without -f
// the text goes to standard output. A PDF that cannot be read fully gives no
// text file, one line on standard error and a non-zero exit status.

#include <cstdio>
#include <string>
#include <vector>

#include "converter/output_path.h"
#include "converter/pdf_text.h"
#include "converter/text_file.h"
#include "converter/text_layout.h"
#include "platform/terminal.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
// The PDF was read, but its characters could not all be written once and in
// their order: its text would not be the report's.
constexpr int kExitNotReproduced = 4;

void Fail(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "xdoc2txt: %s: %s\n", path.c_str(), reason.c_str());
}

// 0, kExitFailed or kExitNotReproduced, with the reason in error.
int ConvertPages(const std::string& pdfPath, std::string& text, std::string& error) {
  PdfPages pdf(PdfLimits{});
  if (pdf.Open(pdfPath, error) != 0) return kExitFailed;
  bool unread = false;
  const int laidOut = LayOutPagesOneByOne(
      pdf.pageCount(),
      [&](int index, PageGlyphs& glyphs) {
        if (pdf.ReadPage(index, glyphs, error) == 0) return 0;
        unread = true;
        return -1;
      },
      text);
  if (laidOut == kLayoutNotReproduced) {
    error = "cannot reproduce the PDF's characters in order";
    return kExitNotReproduced;
  }
  if (laidOut != 0) {
    if (!unread) error = "text too large";
    return kExitFailed;
  }
  return pdf.Finish(error) == 0 ? 0 : kExitFailed;
}

int Convert(const std::string& pdfPath, bool toFile) {
  const std::string target = toFile ? TextPathFor(pdfPath) : std::string();
  std::string text;
  std::string error;
  if (const int status = ConvertPages(pdfPath, text, error); status != 0) {
    // A text left by an earlier run must not pass for this one's.
    if (toFile) RemoveTextFile(target);
    Fail(pdfPath, error);
    return status;
  }
  if (!toFile) {
    if (!WriteStandardOutput(text)) {
      Fail(pdfPath, "cannot write to standard output");
      return kExitFailed;
    }
    return 0;
  }
  if (WriteTextFile(target, text, error) != 0) {
    Fail(pdfPath, error);
    return kExitFailed;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // UTF-8 paths on every platform; Windows gives them from its UTF-16 command
  // line, so that no Japanese name is lost to the ANSI code page.
  const std::vector<std::string> args = Utf8Arguments(argc, argv);
  bool toFile = false;
  std::vector<std::string> files;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-f") {
      toFile = true;
    } else if (arg == "--") {
      for (++i; i < args.size(); ++i) files.push_back(args[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "xdoc2txt: unknown option %s\n", arg.c_str());
      return kExitUsage;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: xdoc2txt [-f] FILE.pdf...\n");
    return kExitUsage;
  }
  int status = 0;
  for (const std::string& file : files) {
    if (const int converted = Convert(file, toFile); converted != 0 && status == 0) status = converted;
  }
  return status;
}
