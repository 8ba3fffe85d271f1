// Stand-in for a slow outside converter: burns a fixed CPU time (40 ms, or
// BURN_MS from the environment), then becomes the real converter, which lies
// beside it as "<its own name>.real", with the same arguments.

#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double CpuMs() {
  timespec t;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_nsec) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
  (void)argc;
  const char* fromEnv = std::getenv("BURN_MS");
  const double burn = fromEnv != nullptr ? std::atof(fromEnv) : 40;
  const double start = CpuMs();
  volatile unsigned long sink = 0;
  while (CpuMs() - start < burn) {
    for (int i = 0; i < 10000; ++i) sink = sink + static_cast<unsigned long>(i) * 2654435761u;
  }
  const std::string real = std::string(argv[0]) + ".real";
  execv(real.c_str(), argv);
  std::perror(real.c_str());
  return 127;
}
