/*
 * Builds a table of reference levels by kind and looks kinds up in it. Parsing starts from the
 * built-in defaults and lets each good "kind=level" line replace or add one entry, so a file needs
 * to name just what differs. Lines that cannot be used are collected with their number and reason,
 * and parsing goes on. Lookup takes the longest matching prefix, then falls back to "*".
 */
#include "output/reference_levels.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstddef>

#include "platform/codepage.h"
#include "platform/file.h"

namespace {

// Repeats until a pass removes nothing, because blanks can be mixed: for "\t 5" the first pass
// takes the tab and the second the space behind it.
std::string_view TrimBlanks(std::string_view text) {
  // Blanks, tabs and the ideographic space a Japanese editor puts in.
  for (bool trimmed = true; trimmed;) {
    trimmed = false;
    for (std::string_view blank : {std::string_view(" "), std::string_view("\t"), std::string_view("\xE3\x80\x80")}) {
      if (text.substr(0, blank.size()) == blank) text.remove_prefix(blank.size()), trimmed = true;
      // The size test comes first: without it the subtraction would wrap on a short text and
      // substr would throw.
      if (text.size() >= blank.size() && text.substr(text.size() - blank.size()) == blank) {
        text.remove_suffix(blank.size());
        trimmed = true;
      }
    }
  }
  return text;
}

// Keeps one entry per kind, so the last of several lines for a kind wins, over a default too.
void Set(ReferenceLevels& levels, ReferenceLevel level) {
  for (ReferenceLevel& known : levels.levels) {
    if (known.kind == level.kind) {
      known = std::move(level);
      return;
    }
  }
  levels.levels.push_back(std::move(level));
}

}  // namespace

// Line number 0 marks a built-in entry, as lines of a file count from 1. An entry without a value
// means the kind has no level.
ReferenceLevels DefaultReferenceLevels() {
  ReferenceLevels levels;
  levels.levels = {{"*", 100.0, 0},        {"牛乳", 50.0, 0}, {"乳児用食品", 50.0, 0},
                   {"飲料水", 10.0, 0},    {"水", 10.0, 0},   {"土壌", std::nullopt, 0}};
  return levels;
}

ReferenceLevels ParseReferenceLevels(std::string_view bytes) {
  ReferenceLevels levels = DefaultReferenceLevels();
  levels.fileRead = true;
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);  // Notepad's mark
  int number = 0;
  for (size_t pos = 0; pos < bytes.size();) {
    // A last line without a newline ends at the end of the bytes; pos then passes the size and the
    // loop stops.
    const size_t end = std::min(bytes.find('\n', pos), bytes.size());
    std::string_view raw = bytes.substr(pos, end - pos);
    pos = end + 1;
    // Counted before blank and '#' lines are skipped, so the number agrees with what an editor
    // shows.
    ++number;
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    const std::string_view line = TrimBlanks(raw);
    if (line.empty() || line.front() == '#') continue;
    auto bad = [&](const char* reason) { levels.badLines.push_back({number, reason, std::string(raw)}); };
    const size_t eq = line.find('=');
    // A file saved in the ANSI code page would otherwise match no kind and go
    // unnoticed.
    if (!Utf8ToUtf16(line)) {
      bad("UTF-8 ではありません");
      continue;
    }
    if (eq == std::string_view::npos) {
      bad("「種類=基準値」の形ではありません");
      continue;
    }
    const std::string_view kind = TrimBlanks(line.substr(0, eq));
    const std::string_view value = TrimBlanks(line.substr(eq + 1));
    double level = 0;
    // Stops at the first character that is not part of the number, hence the later check of ptr:
    // "10 # x" is refused, while "1e3" counts as 1000.
    const auto [ptr, ec] = std::from_chars(value.data(), value.data() + value.size(), level);
    if (kind.empty()) {
      bad("種類がありません");
    } else if (value == "-" || value == "なし") {
      Set(levels, {std::string(kind), std::nullopt, number});
    } else if (value.empty() || ec != std::errc() || ptr != value.data() + value.size() || !std::isfinite(level) ||
               level <= 0) {
      bad("基準値が正の数（Bq/kg）でも「-」でもありません");
    } else {
      Set(levels, {std::string(kind), level, number});
    }
  }
  return levels;
}

ReferenceLevels ReadReferenceLevels(const std::string& cp932Path) {
  std::string bytes;
  if (cp932Path.empty() || !ReadWholeFile(cp932Path, bytes)) return DefaultReferenceLevels();
  return ParseReferenceLevels(bytes);
}

// With the defaults plus "水産物=100", "水産物" matches both "水" and "水産物", and the longer wins in
// whatever order they stand. A matched entry without a value still beats "*". The pointer refers
// into levels and is null when nothing matches and there is no "*".
const ReferenceLevel* LevelFor(const ReferenceLevels& levels, std::string_view kind) {
  const ReferenceLevel* best = nullptr;
  const ReferenceLevel* other = nullptr;
  for (const ReferenceLevel& level : levels.levels) {
    if (level.kind == "*") {
      other = &level;
    } else if (kind.substr(0, level.kind.size()) == level.kind &&
               (best == nullptr || level.kind.size() > best->kind.size())) {
      best = &level;
    }
  }
  return best != nullptr ? best : other;
}
