#pragma once
// What the fuzz targets share: a check that stops the run with its line, and
// a scratch folder of the run's own.

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A broken promise stops the run with its line.
#define Check(ok) \
  do { \
    if (!(ok)) { \
      std::fprintf(stderr, "%s:%d: %s does not hold\n", __FILE__, __LINE__, #ok); \
      abort(); \
    } \
  } while (false)

namespace fuzz_support {

// The scratch folder, removed when the run ends (a crash leaves it for a
// look); a plain array, since the run may end after strings are destroyed.
inline char g_scratch[256];

inline void RemoveScratch() {
  std::error_code ec;
  std::filesystem::remove_all(g_scratch, ec);
}

}  // namespace fuzz_support

// A new folder "nelvarin-fuzz-<tag>-XXXXXX", in memory where the system has a
// memory file system, removed when the run ends; its path without the
// separator. Call it once per run.
inline std::string MakeScratchFolder(const char* tag) {
  for (const char* base : {"/dev/shm", "/tmp"}) {
    std::string pattern = std::string(base) + "/nelvarin-fuzz-" + tag + "-XXXXXX";
    if (mkdtemp(pattern.data()) != nullptr) {
      std::snprintf(fuzz_support::g_scratch, sizeof fuzz_support::g_scratch, "%s", pattern.c_str());
      std::atexit(fuzz_support::RemoveScratch);
      return pattern;
    }
  }
  abort();
}
