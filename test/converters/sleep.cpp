// Test converter that overruns the wait: writes its pid to "sleep.pid" in its
// current folder, then sleeps 12 s.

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
  std::this_thread::sleep_for(std::chrono::seconds(12));
  return 0;
}
