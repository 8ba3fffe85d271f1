/*
 * Checks which reference level a kind of sample ends up with: from the defaults alone, from file
 * text laid over them, and from a file on disk. The Level helper turns each LevelFor lookup into a
 * short text, so one table of kinds and expected texts covers numbers, kinds without a level and
 * kinds no line applies to. The first two tests pass bytes straight to the parser; the last one
 * goes through a temporary folder.
 */
#include "output/reference_levels.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test/temp_dir.h"

namespace {

// The level a kind gets, as the page writes it: "-" for none.
std::string Level(const ReferenceLevels& levels, const char* kind) {
  const ReferenceLevel* level = LevelFor(levels, kind);
  if (level == nullptr) return "no line";
  // The cast cuts a fraction off, so expected levels must be whole numbers: 12.5 would show as
  // "12".
  return level->level ? std::to_string(static_cast<int>(*level->level)) : "-";
}

TEST(ReferenceLevelsTest, LevelsPerKind) {
  const struct {
    const char* name;
    const char* file;  // nullptr: no file, the defaults
    std::vector<std::pair<const char*, std::string>> levels;
  } cases[] = {
      {"defaults", nullptr,
       {{"牛乳", "50"}, {"乳児用食品", "50"}, {"飲料水", "10"}, {"水", "10"}, {"土壌", "-"}, {"野菜", "100"}, {"米", "100"}}},
      {"a changed level and the other kinds", "牛乳=40\r\n*=80\r\n", {{"牛乳", "40"}, {"野菜", "80"}, {"水", "10"}}},
      {"a kind without a level", "水=-\n野菜=なし\n", {{"水", "-"}, {"野菜", "-"}, {"飲料水", "10"}}},
      {"the longest name a kind begins with", "米=100\n米ぬか=200\n", {{"米ぬか", "200"}, {"米", "100"}, {"米_A", "100"}}},
      {"a new kind", "きのこ=150\n", {{"きのこ", "150"}, {"きのこ類", "150"}, {"野菜", "100"}}},
      {"Notepad's mark, blanks, ideographic spaces, comments, no last newline", "\xEF\xBB\xBF# x\n\n 牛乳 =\xE3\x80\x80" "45 ",
       {{"牛乳", "45"}}},
  };
  for (const auto& c : cases) {
    // ParseReferenceLevels is expected to set fileRead although it gets only bytes; the defaults
    // alone leave it false.
    const ReferenceLevels levels = c.file ? ParseReferenceLevels(c.file) : DefaultReferenceLevels();
    EXPECT_EQ(levels.fileRead, c.file != nullptr) << c.name;
    EXPECT_TRUE(levels.badLines.empty()) << c.name;
    for (const auto& [kind, level] : c.levels) EXPECT_EQ(Level(levels, kind), level) << c.name << ": " << kind;
  }
}

TEST(ReferenceLevelsTest, BadLinesAreKeptApartAndChangeNothing) {
  const struct {
    const char* line;
    const char* reason;
  } cases[] = {
      {"牛乳", "「種類=基準値」の形ではありません"},
      {"=5", "種類がありません"},
      {"牛乳=", "基準値が正の数（Bq/kg）でも「-」でもありません"},
      {"牛乳=abc", "基準値が正の数（Bq/kg）でも「-」でもありません"},
      {"牛乳=-3", "基準値が正の数（Bq/kg）でも「-」でもありません"},
      {"牛乳=0", "基準値が正の数（Bq/kg）でも「-」でもありません"},
      {"牛乳=50Bq", "基準値が正の数（Bq/kg）でも「-」でもありません"},
      {"牛乳=nan", "基準値が正の数（Bq/kg）でも「-」でもありません"},
      {"\x8B\x8D\x93\xFB=20", "UTF-8 ではありません"},  // 牛乳 saved in code page 932
  };
  std::string file = "水=12\n";
  for (const auto& c : cases) file += std::string(c.line) + "\r\n";
  const ReferenceLevels levels = ParseReferenceLevels(file);
  ASSERT_EQ(levels.badLines.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(levels.badLines[i].line, static_cast<int>(i + 2)) << cases[i].line;
    EXPECT_EQ(levels.badLines[i].reason, cases[i].reason) << cases[i].line;
    EXPECT_EQ(levels.badLines[i].text, cases[i].line);
  }
  // Several bad lines name 牛乳 and it still has its default of 50, while the good line took 水 from
  // 10 to 12.
  EXPECT_EQ(Level(levels, "牛乳"), "50");
  EXPECT_EQ(Level(levels, "水"), "12");
}

TEST(ReferenceLevelsTest, ReadFromTheFileWhenThere) {
  TempDir work;
  WriteFileBytes(work / "reference_levels.txt", "牛乳=30\n");
  EXPECT_EQ(Level(ReadReferenceLevels(work / "reference_levels.txt"), "牛乳"), "30");
  // A missing file is no error: the defaults come back, and only fileRead tells the difference.
  const ReferenceLevels missing = ReadReferenceLevels(work / "none.txt");
  EXPECT_FALSE(missing.fileRead);
  EXPECT_EQ(Level(missing, "牛乳"), "50");
}

}  // namespace
