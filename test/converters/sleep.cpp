// Test converter that overruns a short wait: writes its pid to "sleep.pid" in
// its current folder, then sleeps 2 s and writes no text. Tests give the
// driver a time limit well below that.

#ifdef _WIN32
#include <process.h>
#define getpid _getpid
#else
#include <unistd.h>
#endif

#include <chrono>
#include <fstream>
#include <thread>

int main() {
  {
    std::ofstream out("sleep.pid");
    out << getpid() << "\n";
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));
  return 0;
}
