#include "process/copy_file2.h"

#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/file_ops.h"
#include "platform/path.h"
#include "report/text_utils.h"

namespace {

constexpr int kLastBranchNumber = 99;

std::optional<std::u16string> Wide(std::string_view narrow) {
  auto wide = SjisToWide(narrow);
  if (!wide || (wide->empty() && !narrow.empty())) return std::nullopt;
  return wide;
}

// A destination split once, from which varied names are made.
class NameVariants {
 public:
  explicit NameVariants(std::string_view dest) {
    auto wide = Wide(dest);
    if (!wide || wide->empty()) return;
    PathParts parts = SplitPath(*wide);
    m_folder = parts.drive + parts.dir;
    // Each part is converted on its own: the parts of a path that converted
    // convert back, and no part comes near a conversion limit that the whole
    // path might reach.
    auto stem = Utf16ToCp932(m_folder + parts.name);
    auto ext = Utf16ToCp932(parts.ext);
    if (!stem || !ext) return;
    m_stem = *stem;
    m_ext = *ext;
    m_valid = true;
  }

  // folder + name + "_" + suffix + extension, when that fits and still lies in
  // the destination's folder (a suffix that holds a separator would lead the
  // copy elsewhere).
  bool Make(std::string_view suffix, FixedText<1024>& out) const {
    if (!m_valid) return false;
    std::string name = m_stem + "_" + std::string(suffix) + m_ext;
    if (!out.Assign(name)) return false;
    auto wide = Wide(name);
    if (!wide) return false;
    PathParts parts = SplitPath(*wide);
    return parts.drive + parts.dir == m_folder;
  }

 private:
  bool m_valid = false;
  std::u16string m_folder;
  std::string m_stem;
  std::string m_ext;
};

int CopyAttempt(const std::optional<std::u16string>& src, const FixedText<1024>& dest) {
  if (!src) return -1;
  auto wide = Wide(dest.view());
  if (!wide) return -1;
  return CopyNewFile(*src, *wide);
}

}  // namespace

int CopyWithBranchNumber(const char* src, FixedText<1024>& dest) {
  const auto srcWide = Wide(src);
  if (CopyAttempt(srcWide, dest) == 0) return 0;
  // Varied names always come from the name the caller gave, never from the
  // previous candidate.
  const NameVariants variants(dest.view());
  for (int n = 1; n <= kLastBranchNumber; ++n) {
    FixedText<1024> candidate;
    if (!variants.Make(std::to_string(n), candidate)) continue;
    if (CopyAttempt(srcWide, candidate) == 0) {
      dest = candidate;
      return 0;
    }
  }
  return -1;
}

int CopyWithTimeSuffix(const char* src, FixedText<1024>& dest, const char* durationSec) {
  const auto srcWide = Wide(src);
  if (CopyAttempt(srcWide, dest) == 0) return 0;
  FixedText<1024> candidate;
  if (!NameVariants(dest.view()).Make(durationSec != nullptr ? durationSec : "", candidate)) return -1;
  if (CopyAttempt(srcWide, candidate) == 0) {
    dest = candidate;
    return 0;
  }
  if (CopyWithBranchNumber(src, candidate) != 0) return -1;
  dest = candidate;
  return 0;
}

int CopyFile2(const char* src, FixedText<1024>& dest, int duplicateMode, const char* durationSec) {
  if (duplicateMode == 0) return CopyWithBranchNumber(src, dest);
  return CopyWithTimeSuffix(src, dest, durationSec);
}

int ReplaceExtension(FixedText<1024>& path, const char* ext) {
  auto wide = Wide(path.view());
  if (!wide) return -1;
  PathParts parts = SplitPath(*wide);
  auto stem = Utf16ToCp932(parts.drive + parts.dir + parts.name);
  if (!stem) return -1;
  return path.Assign(*stem + "." + ext) ? 0 : -1;
}
