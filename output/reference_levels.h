#pragma once
// The reference levels (Bq/kg) the month page measures each kind of sample
// against. A station keeps its own in a small UTF-8 file of "kind=value"
// lines in the work folder, beside the settings: the levels are the
// station's rule for every month and every report folder, so they live with
// the program's other settings, not in an archive of reports that moves.
//
//   # comment; blank lines are skipped
//   牛乳=50
//   水=10
//   土壌=-        no reference level for this kind
//   *=100         every kind no line names (general foods)
//
// A line names a kind as the page classifies it (the sample's first word).
// A kind takes the line that names it exactly, else the longest line that
// its name begins with ("飲料水_2" is 飲料水's, "米ぬか" 米's), else "*".
// A line of the file replaces the default of the same kind; a bad line is
// kept apart to be named on the page and changes nothing.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file's name in the work folder.
inline constexpr char kReferenceLevelsFileName[] = "reference_levels.txt";

struct ReferenceLevel {
  std::string kind;             // UTF-8; "*" for every kind no other line names
  std::optional<double> level;  // Bq/kg; none: this kind has no reference level
  int line = 0;                 // the file's line, 0 for a default
};

struct BadLevelLine {
  int line = 0;
  std::string reason;  // UTF-8
  std::string text;    // UTF-8 (bytes that are no UTF-8 shown as U+FFFD by the page)
};

struct ReferenceLevels {
  std::vector<ReferenceLevel> levels;
  bool fileRead = false;  // the station's file was there and read
  std::vector<BadLevelLine> badLines;
};

// General foods 100, milk and infant food 50, drinking water 10 Bq/kg; none
// for soil.
ReferenceLevels DefaultReferenceLevels();

// The defaults with the file's lines (bytes of the file) over them.
ReferenceLevels ParseReferenceLevels(std::string_view bytes);

// The defaults, with the file at cp932Path over them when it can be read.
ReferenceLevels ReadReferenceLevels(const std::string& cp932Path);

// The level that applies to a kind of sample; nullptr when no line applies.
const ReferenceLevel* LevelFor(const ReferenceLevels& levels, std::string_view kind);
