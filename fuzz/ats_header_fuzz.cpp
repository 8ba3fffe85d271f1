// Spectrum heads from anywhere: every encoding, any bytes, any line length.
// The input goes to a real file, since the reader's blocks and the decoding
// are what is being tried; the line readers also get it as one line.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "spectrum/ats_header.h"

namespace {

struct ScratchFile {
  ScratchFile() {
    char pattern[] = "/tmp/nelvarin-fuzz-ats-XXXXXX";
    int fd = mkstemp(pattern);
    if (fd >= 0) close(fd);
    path = pattern;
  }
  ~ScratchFile() { unlink(path.c_str()); }
  std::string path;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const ScratchFile scratch;
  const std::string& path = scratch.path;
  if (std::FILE* out = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, out);
    std::fclose(out);
  }
  SpectrumHeader header;
  ReadATSHeader(path.c_str(), header);

  // A line as the header reader hands it on: at most 1023 bytes, no zero byte.
  char line[1024];
  const size_t n = size < sizeof line - 1 ? size : sizeof line - 1;
  std::memcpy(line, data, n);
  line[n] = '\0';
  int32_t date = 0, time = 0, duration = 0;
  FixedText<1024> text;
  GetATSDateTime(line, date, time);
  GetATSText(line, text);
  GetATSTemperature(line, text);
  GetATSDuration(line, duration);
  return 0;
}
