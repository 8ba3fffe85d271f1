// Test converter that runs for as long as the test wants: writes its pid to
// "gate.pid" and then the PDF's path to "gate.started" in its current folder,
// waits until a file "gate.open" appears there (a minute at most), then
// writes the text as "copy" does.

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "-f") return 2;
  const std::string pdf = argv[2];
  {
    std::ofstream pid("gate.pid", std::ios::binary);
    pid << getpid() << "\n";
  }
  {
    std::ofstream started("gate.started.tmp", std::ios::binary);
    started << pdf;
  }
  // Appears whole: the test reads it the moment it is there.
  std::filesystem::rename("gate.started.tmp", "gate.started");
  const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!std::filesystem::exists("gate.open") && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(pdf, std::ios::binary);
  if (!in) return 1;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t slash = pdf.find_last_of("/\\");
  const size_t dot = pdf.rfind('.');
  const bool hasExt = dot != std::string::npos && (slash == std::string::npos || dot > slash);
  std::ofstream out((hasExt ? pdf.substr(0, dot) : pdf) + ".txt", std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
