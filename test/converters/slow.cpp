// Test converter that takes its time but finishes well within the wait: as
// "copy", after a second.

#include <chrono>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

int main(int argc, char** argv) {
  if (argc != 3 || std::string(argv[1]) != "-f") return 2;
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const std::string pdf = argv[2];
  std::ifstream in(pdf, std::ios::binary);
  if (!in) return 1;
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t dot = pdf.rfind('.');
  std::ofstream out(pdf.substr(0, dot) + ".txt", std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return out ? 0 : 1;
}
