// xdoc2txt: writes the text of a report PDF as code page 932 lines laid out by
// position. "xdoc2txt -f FILE.pdf" writes FILE.txt beside the PDF; without -f
// the text goes to standard output. A PDF that cannot be read fully gives no
// text file, one line on standard error and a non-zero exit status.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "converter/output_path.h"
#include "converter/pdf_text.h"
#include "converter/text_layout.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void Fail(const std::string& path, const std::string& reason) {
  std::fprintf(stderr, "xdoc2txt: %s: %s\n", path.c_str(), reason.c_str());
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

// The text appears under its name complete or not at all: it is written to a
// temporary file in the same folder and renamed over the name.
int WriteTextFile(const std::string& target, const std::string& text, std::string& error) {
  std::string temp = TemporarySibling(target);
  int fd = mkstemp(temp.data());
  if (fd < 0) {
    error = std::string("cannot create the text file: ") + std::strerror(errno);
    return -1;
  }
  const mode_t mask = umask(0);
  umask(mask);
  bool ok = fchmod(fd, 0666 & ~mask) == 0 && WriteAll(fd, text) && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok && std::rename(temp.c_str(), target.c_str()) != 0) ok = false;
  if (!ok) {
    error = std::string("cannot write the text file: ") + std::strerror(errno);
    unlink(temp.c_str());
    return -1;
  }
  return 0;
}

int ConvertPages(const std::string& pdfPath, std::string& text, std::string& error) {
  PdfPages pdf(PdfLimits{});
  if (pdf.Open(pdfPath, error) != 0) return -1;
  bool unread = false;
  const int laidOut = LayOutPagesOneByOne(
      pdf.pageCount(),
      [&](int index, PageGlyphs& glyphs) {
        if (pdf.ReadPage(index, glyphs, error) == 0) return 0;
        unread = true;
        return -1;
      },
      text);
  if (laidOut != 0) {
    if (!unread) error = "text too large";
    return -1;
  }
  return pdf.Finish(error);
}

int Convert(const std::string& pdfPath, bool toFile) {
  const std::string target = toFile ? TextPathFor(pdfPath) : std::string();
  std::string text;
  std::string error;
  if (ConvertPages(pdfPath, text, error) != 0) {
    // A text left by an earlier run must not pass for this one's.
    if (toFile) unlink(target.c_str());
    Fail(pdfPath, error);
    return kExitFailed;
  }
  if (!toFile) {
    if (!WriteAll(1, text)) {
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
  bool toFile = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-f") {
      toFile = true;
    } else if (arg == "--") {
      for (++i; i < argc; ++i) files.push_back(argv[i]);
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
    if (Convert(file, toFile) != 0) status = kExitFailed;
  }
  return status;
}
