// Test converter: given -f and a "PDF" path, writes the file's bytes beside it
// under the extension "txt", as the real converter writes the report's text.
// Built a second time as "slowcopy", which takes COPY_DELAY_MS first.

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#ifndef COPY_DELAY_MS
#define COPY_DELAY_MS 0
#endif

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "-f") return 2;
  std::this_thread::sleep_for(std::chrono::milliseconds(COPY_DELAY_MS));
  const std::string pdf = argv[2];
  std::ifstream in(pdf, std::ios::binary);
  if (!in) return 1;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t slash = pdf.rfind('/');
  const size_t dot = pdf.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  const std::string txt = (hasExt ? pdf.substr(0, dot) : pdf) + ".txt";
  std::ofstream out(txt, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
