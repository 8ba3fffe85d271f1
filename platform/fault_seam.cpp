/*
 * Counts file-changing calls across threads and ends the process at the chosen one; the first call
 * reads the environment.
 */
#include "platform/fault_seam.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#ifdef NELVARIN_FAULT_SEAM
namespace {

// Converters start on worker threads too.
std::atomic<long> g_Calls{0};

void WriteCount() {
  const char* path = std::getenv("NELVARIN_COUNT_TO");
  if (path == nullptr) return;
  if (std::FILE* file = std::fopen(path, "w")) {
    std::fprintf(file, "%ld\n", g_Calls.load());
    std::fclose(file);
  }
}

long KillAt() {
  static const long at = [] {
    if (std::getenv("NELVARIN_COUNT_TO") != nullptr) std::atexit(WriteCount);
    const char* text = std::getenv("NELVARIN_KILL_BEFORE");
    return text != nullptr ? std::atol(text) : 0L;
  }();
  return at;
}

}  // namespace

void BeforeFileChange() {
  const long at = KillAt();
  // Each increment yields a distinct number, so 3 stops the third call; 0, when unset, precedes
  // the first.
  if (++g_Calls == at) EndAbruptly();
}
#endif
