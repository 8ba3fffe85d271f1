#pragma once
// A fresh folder of the system's temporary folder, for work that must never
// touch the user's files (explain on a PDF, the dry run); removed with
// everything in it when the object goes.

#include <filesystem>
#include <random>
#include <string>
#include <system_error>

class ScratchFolder {
 public:
  // prefix begins the folder's name, e.g. "nelvarin-explain-". path() is
  // empty when no folder could be made.
  explicit ScratchFolder(const std::string& prefix) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    std::random_device random;
    // create_directory says whether it made the folder itself: a name another
    // program took first is never shared.
    for (int attempt = 0; !ec && attempt < 100 && m_path.empty(); ++attempt) {
      fs::path candidate = temp / (prefix + std::to_string(random()));
      std::error_code made;
      if (fs::create_directory(candidate, made)) m_path = candidate;
    }
    // Nothing is in it yet: from now on it is the user's own, as a copy of a
    // report put there must be.
    if (!m_path.empty()) fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::replace, ec);
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};
