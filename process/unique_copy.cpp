#include "process/unique_copy.h"

#include <optional>
#include <string>

#include "platform/codepage.h"
#include "platform/file_ops.h"
#include "platform/path.h"
#include "text/text_utils.h"

namespace {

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

int PlaceWithBranchNumber(FixedText<1024>& dest, const NameAttempt& attempt) {
  if (attempt(dest) == 0) return 0;
  // Varied names always come from the name the caller gave, never from the
  // previous candidate.
  const NameVariants variants(dest.view());
  for (int n = 1; n <= kLastBranchNumber; ++n) {
    FixedText<1024> candidate;
    if (!variants.Make(std::to_string(n), candidate)) continue;
    if (attempt(candidate) == 0) {
      dest = candidate;
      return 0;
    }
  }
  return -1;
}

int PlaceWithTimeSuffix(FixedText<1024>& dest, const char* durationSec, const NameAttempt& attempt) {
  if (attempt(dest) == 0) return 0;
  FixedText<1024> candidate;
  if (!NameVariants(dest.view()).Make(durationSec != nullptr ? durationSec : "", candidate)) return -1;
  if (attempt(candidate) == 0) {
    dest = candidate;
    return 0;
  }
  if (PlaceWithBranchNumber(candidate, attempt) != 0) return -1;
  dest = candidate;
  return 0;
}

// One attempt to give the staged copy the name dest.
NameAttempt PlaceAttempt(StagedCopy& copy, const CopyObserver& observer) {
  return [&copy, &observer](const FixedText<1024>& dest) {
    auto wide = Wide(dest.view());
    if (!wide) return -1;
    if (observer) observer(copy, dest);
    return copy.PlaceAs(*wide);
  };
}

// The data is copied once, to a temporary sibling of the wanted name, and
// then moved to the first free candidate: no name ever holds part of a copy.
int Stage(StagedCopy& copy, const char* src, const FixedText<1024>& dest) {
  const auto srcWide = Wide(src);
  const auto destWide = Wide(dest.view());
  if (!srcWide || !destWide) return -1;
  return copy.Stage(*srcWide, *destWide);
}

}  // namespace

int CopyWithBranchNumber(const char* src, FixedText<1024>& dest, const CopyObserver& observer) {
  StagedCopy copy;
  if (Stage(copy, src, dest) != 0) return -1;
  return PlaceWithBranchNumber(dest, PlaceAttempt(copy, observer));
}

int CopyWithTimeSuffix(const char* src, FixedText<1024>& dest, const char* durationSec, const CopyObserver& observer) {
  StagedCopy copy;
  if (Stage(copy, src, dest) != 0) return -1;
  return PlaceWithTimeSuffix(dest, durationSec, PlaceAttempt(copy, observer));
}

int PlaceUnderFreeName(FixedText<1024>& dest, DuplicateMode duplicateMode, const char* durationSec,
                       const NameAttempt& attempt) {
  if (duplicateMode == DuplicateMode::kBranchNumber) return PlaceWithBranchNumber(dest, attempt);
  return PlaceWithTimeSuffix(dest, durationSec, attempt);
}

int CopyFile2(const char* src, FixedText<1024>& dest, DuplicateMode duplicateMode, const char* durationSec,
              const CopyObserver& observer) {
  if (duplicateMode == DuplicateMode::kBranchNumber) return CopyWithBranchNumber(src, dest, observer);
  return CopyWithTimeSuffix(src, dest, durationSec, observer);
}

int ReplaceExtension(FixedText<1024>& path, const char* ext) {
  auto wide = Wide(path.view());
  if (!wide) return -1;
  PathParts parts = SplitPath(*wide);
  auto stem = Utf16ToCp932(parts.drive + parts.dir + parts.name);
  if (!stem) return -1;
  return path.Assign(*stem + "." + ext) ? 0 : -1;
}
