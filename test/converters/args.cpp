// Test converter that shows how it was started: writes its current folder and
// then every argument (argv[0] first), each followed by "\n", to "args.txt" in
// its current folder.

#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  if (ec) return 1;
  std::ofstream out("args.txt", std::ios::binary);
  out << cwd << "\n";
  for (int i = 0; i < argc; ++i) out << argv[i] << "\n";
  return out ? 0 : 1;
}
