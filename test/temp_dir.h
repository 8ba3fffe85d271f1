#pragma once
// A scoped temporary folder on the real disk, removed with everything in it
// when the test ends.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

#ifndef _WIN32
#include <stdlib.h>
#endif

class TempDir {
 public:
  // The separator that ends the system's folder texts.
#ifdef _WIN32
  static constexpr char kSeparator = '\\';
#else
  static constexpr char kSeparator = '/';
#endif
  static std::string Sep() { return std::string(1, kSeparator); }

  TempDir() {
#ifdef _WIN32
    // A name nobody else has: create_directory reports whether it made it.
    std::random_device random;
    for (int attempt = 0; attempt < 100 && m_path.empty(); ++attempt) {
      auto candidate = std::filesystem::temp_directory_path() / ("nelvarin-test-" + std::to_string(random()));
      std::error_code ec;
      if (std::filesystem::create_directory(candidate, ec)) m_path = candidate;
    }
    if (m_path.empty()) throw std::runtime_error("cannot create a temporary folder");
#else
    std::string pattern = (std::filesystem::temp_directory_path() / "nelvarin-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
#endif
  }
  ~TempDir() {
    std::error_code ec;
    // Make everything writable again first, for tests that locked a folder.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ec);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                   std::filesystem::perm_options::add, ec);
    }
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& path() const { return m_path; }
  // The folder as the system's folder texts have it: ending with a separator.
  std::string folder() const { return m_path.string() + kSeparator; }
#ifdef _WIN32
  // Names are UTF-8 (the form the tests write them in) and stay bytes here;
  // DiskPath turns the whole path into the file system's form.
  std::string operator/(const std::string& name) const { return m_path.string() + kSeparator + name; }
#else
  std::string operator/(const std::string& name) const { return (m_path / name).string(); }
#endif

 private:
  std::filesystem::path m_path;
};

// A UTF-8 path as the file system takes it. POSIX systems take the bytes as
// they are; Windows wants UTF-16, while its narrow paths are in the ANSI code
// page.
inline std::filesystem::path DiskPath(const std::string& utf8) {
#ifdef _WIN32
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
#else
  return std::filesystem::path(utf8);
#endif
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(DiskPath(path), std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(DiskPath(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool FileExists(const std::string& path) { return std::filesystem::exists(DiskPath(path)); }
