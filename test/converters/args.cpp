// Test converter that shows how it was started: writes its current folder and
// then every argument (argv[0] first), each followed by "\n", to "args.txt" in
// its current folder.

#include <unistd.h>

#include <fstream>

int main(int argc, char** argv) {
  char cwd[4096];
  if (getcwd(cwd, sizeof cwd) == nullptr) return 1;
  std::ofstream out("args.txt", std::ios::binary);
  out << cwd << "\n";
  for (int i = 0; i < argc; ++i) out << argv[i] << "\n";
  return out ? 0 : 1;
}
