// Test converter that does what the PDF's first line asks, else as "copy":
//   "#sleep"   sleeps 2 s and writes no text (a converter past its limit)
//   "#notext"  ends well and writes no text
//   "#half"    writes the first half of the bytes as the text, says why on
//              standard error and ends with status 3 (it died half way)
// The marker line stays in the text, where the parser skips it.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "-f") return 2;
  const std::string pdf = argv[2];
  std::ifstream in(pdf, std::ios::binary);
  if (!in) return 1;
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  auto marked = [&bytes](const std::string& marker) { return bytes.compare(0, marker.size(), marker) == 0; };
  if (marked("#sleep")) {
    std::this_thread::sleep_for(std::chrono::seconds(2));
    return 0;
  }
  if (marked("#notext")) return 0;
  const bool half = marked("#half");
  if (half) bytes.resize(bytes.size() / 2);
  const size_t slash = pdf.find_last_of("/\\");
  const size_t dot = pdf.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::ofstream out((hasExt ? pdf.substr(0, dot) : pdf) + ".txt", std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (half) {
    std::fprintf(stderr, "marked: cannot read page 1\nmarked: stopped half way\n");
    return 3;
  }
  return out ? 0 : 1;
}
