/*
 * Writes small spectrum files into a temporary folder and checks which one a search by date, time
 * and duration picks. The tests call Find, which runs FindATSFile and then a new SpectrumIndex for
 * each of two change sources, expects the same answer from the index, and returns the plain one.
 * What a test expects of that result therefore holds for all three searches.
 */
#include "spectrum/ats_search.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "spectrum/ats_index.h"
#include "test/temp_dir.h"

namespace {

// These are the numbers for "04/08/2012 10:20:30", the text Matching writes: the month comes first
// there, while 20120408 runs year, month, day. The constants and that text must change together.
constexpr int32_t kDate = 20120408;
constexpr int32_t kTime = 102030;
constexpr int32_t kDuration = 600;

// A UTF-16LE spectrum head as the instrument writes it.
std::string SpectrumBytes(const char* date, int duration, const char* temperature) {
  // The DATE line carries the time of day too, so the date argument holds both; the TIME line is
  // the duration in seconds.
  std::string text = std::string("ATOMTEXSPECTRUM = AT1320A\r\nDATE = ") + date + "\r\n";
  text += "TIME = " + std::to_string(duration) + "\r\n";
  if (temperature != nullptr) text += std::string("TEMPERATURE = ") + temperature + "\r\n";
  text += "REMARK = r\r\n";
  for (int i = 0; i < 100; ++i) text += "17\r\n";
  // Each character becomes its byte and a zero high byte, "A" giving 41 00, which is right for
  // ASCII text only.
  std::string bytes = "\xFF\xFE";
  for (char c : text) {
    bytes += c;
    bytes += '\0';
  }
  return bytes;
}

// Agrees with all three constants; callers vary only the temperature, which then tells which of
// several files was picked.
std::string Matching(const char* temperature = "25.3") {
  return SpectrumBytes("04/08/2012 10:20:30", kDuration, temperature);
}

struct Found {
  int result;
  std::string path;
  std::string temperature;
};

// The outputs start with a text that no test file carries, so a search that fails but still writes
// to them is noticed.
Found FindWith(const std::function<int(FixedText<1024>&, FixedText<1024>&)>& find) {
  FixedText<1024> path("untouched"), temperature("untouched");
  int result = find(path, temperature);
  return {result, path.str(), temperature.str()};
}

// The search, and the batch's index in both its ways of hearing of changes,
// which must give the same.
Found Find(const std::string& folder, int32_t duration = kDuration) {
  Found plain = FindWith([&](FixedText<1024>& path, FixedText<1024>& temperature) {
    return FindATSFile(folder.c_str(), kDate, kTime, duration, path, temperature);
  });
  for (auto source : {SpectrumIndex::ChangeSource::kSystemWhereReliable, SpectrumIndex::ChangeSource::kByListing}) {
    SpectrumIndex index(source);
    Found indexed = FindWith([&](FixedText<1024>& path, FixedText<1024>& temperature) {
      return index.Find(folder.c_str(), kDate, kTime, duration, path, temperature);
    });
    EXPECT_EQ(indexed.result, plain.result);
    EXPECT_EQ(indexed.path, plain.path);
    EXPECT_EQ(indexed.temperature, plain.temperature);
  }
  return plain;
}

}  // namespace

// Every file holds a matching head, so the name alone decides. "X.at" fails because its extension
// has three characters with the dot and four are needed; "Y.ats" has a fitting name but is a
// folder.
TEST(AtsSearchTest, CandidateNames) {
  struct Case {
    const char* name;
    const char* entry;
    bool isFolder;
    bool found;
  };
  const Case cases[] = {
      {"lower case", "x.ats", false, true},
      {"upper case", "X.ATS", false, true},
      {"mixed case", "X.Ats", false, true},
      {"longer extension", "x.atsx", false, true},
      {"last dot decides", "x.txt.ats", false, true},
      {"short extension", "X.at", false, false},
      {"no extension", "X", false, false},
      {"ats not at the extension", "x.ats.txt", false, false},
      {"hidden", ".hidden.ats", false, false},
      {"folder", "Y.ats", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    if (c.isFolder) {
      std::filesystem::create_directory(dir / c.entry);
    } else {
      WriteFileBytes(dir / c.entry, Matching());
    }
    Found f = Find(dir.folder());
    EXPECT_EQ(f.result, c.found ? 1 : 0);
    EXPECT_EQ(f.path, c.found ? dir.folder() + c.entry : "untouched");
    EXPECT_EQ(f.temperature, c.found ? "25.3" : "untouched");
  }
}

TEST(AtsSearchTest, MatchRules) {
  struct File {
    const char* name;
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::vector<File> files;  // written in this order
    int result;
    // In code page 932 bytes, as the search returns paths, while the names in files are UTF-8: E6
    // B8 AC E5 AE 9A is written and 91 AA 92 E8 comes back. Not looked at when result is 0.
    const char* found;
    const char* temperature;
  };
  const Case cases[] = {
      {"first in name order wins, not in creation order",
       {{"b.ats", Matching("2.0")}, {"a.ats", Matching("1.0")}}, 1, "a.ats", "1.0"},
      {"code units order: capitals before small letters",
       {{"a.ats", Matching("1.0")}, {"B.ats", Matching("2.0")}}, 1, "B.ats", "2.0"},
      {"duration one second off", {{"a.ats", SpectrumBytes("04/08/2012 10:20:30", kDuration + 1, "1")}}, 0, "", ""},
      {"time one second off", {{"a.ats", SpectrumBytes("04/08/2012 10:20:31", kDuration, "1")}}, 0, "", ""},
      {"date one day off", {{"a.ats", SpectrumBytes("04/09/2012 10:20:30", kDuration, "1")}}, 0, "", ""},
      {"later match after a mismatch",
       {{"a.ats", SpectrumBytes("04/08/2012 10:20:30", 1, "1")}, {"b.ats", Matching("2.0")}}, 1, "b.ats", "2.0"},
      {"unreadable head skipped", {{"a.ats", "not a spectrum"}, {"b.ats", Matching("2.0")}}, 1, "b.ats", "2.0"},
      {"no TEMPERATURE line gives an empty text", {{"a.ats", Matching(nullptr)}}, 1, "a.ats", ""},
      {"Japanese name", {{"\xE6\xB8\xAC\xE5\xAE\x9A.ats", Matching()}}, 1, "\x91\xAA\x92\xE8.ats", "25.3"},
      {"name code page 932 cannot hold is skipped",
       {{"caf\xC3\xA9.ats", Matching("1.0")}, {"z.ats", Matching("2.0")}}, 1, "z.ats", "2.0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    for (const File& f : c.files) WriteFileBytes(dir / f.name, f.bytes);
    Found f = Find(dir.folder());
    EXPECT_EQ(f.result, c.result);
    if (c.result == 1) {
      EXPECT_EQ(f.path, dir.folder() + c.found);
      EXPECT_EQ(f.temperature, c.temperature);
    } else {
      EXPECT_EQ(f.path, "untouched");
      EXPECT_EQ(f.temperature, "untouched");
    }
  }
}

TEST(AtsSearchTest, EmptyOrMissingFolderFindsNothing) {
  TempDir dir;
  EXPECT_EQ(Find(dir.folder()).result, 0);
  EXPECT_EQ(Find(dir.folder() + "missing/").result, 0);
  WriteFileBytes(dir / "file", Matching());
  EXPECT_EQ(Find(dir.folder() + "file/").result, 0);
}

TEST(AtsSearchTest, PathLimits) {
  TempDir dir;
  // A real folder whose path leaves room for short names only.
  std::string folder = dir.folder();
  // Steps of at most 200 letters keep each folder name within the 255 bytes common file systems
  // allow. The loop ends at 1001 bytes, or at 1000 when exactly 201 were missing.
  while (folder.size() < 1000) {
    folder += std::string(std::min<size_t>(200, 1000 - folder.size()), 'd') + "/";
    std::filesystem::create_directory(folder);
  }
  // With a folder of 1001 bytes room is 22: 19 letters and ".ats" make 23, one too many, and 18
  // letters make 22, which just fits.
  const size_t room = 1023 - folder.size();
  // Both match; the first in order would make a path of 1024 bytes and is skipped.
  WriteFileBytes(folder + std::string(room - 3, 'a') + ".ats", Matching("1.0"));
  WriteFileBytes(folder + std::string(room - 4, 'b') + ".ats", Matching("2.0"));
  Found f = Find(folder);
  EXPECT_EQ(f.result, 1);
  EXPECT_EQ(f.temperature, "2.0");
  EXPECT_EQ(f.path.size(), 1023u);

  // A folder whose listing pattern would not fit a path: nothing is listed.
  std::string deep = folder;
  // From 1001 bytes, 20 letters and a slash give 1022; "*.*" brings that to 1025, over the limit,
  // so FindATSFile returns before it lists.
  deep += std::string(1021 - deep.size(), 'e') + "/";
  ASSERT_EQ(deep.size(), 1022u);
  std::filesystem::create_directory(deep);
  WriteFileBytes(deep + "x.ats", Matching());
  EXPECT_EQ(Find(deep).result, 0);
}
