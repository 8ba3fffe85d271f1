#pragma once
// A scratch folder for one benchmark run, removed at the end of the program.

#include <stdlib.h>

#include <filesystem>
#include <string>

class BenchTempDir {
 public:
  explicit BenchTempDir(const char* prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) m_path = pattern;
  }
  ~BenchTempDir() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  BenchTempDir(const BenchTempDir&) = delete;
  BenchTempDir& operator=(const BenchTempDir&) = delete;

  bool ok() const { return !m_path.empty(); }
  // Ends with the separator, as the system's folder texts do.
  std::string folder() const { return m_path + "/"; }

 private:
  std::string m_path;
};
