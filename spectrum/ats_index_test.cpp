#include "spectrum/ats_index.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/codepage.h"
#include "spectrum/ats_search.h"
#include "test/temp_dir.h"

namespace {

struct Found {
  int result = -1;
  std::string path;
  std::string temperature;

  bool operator==(const Found& o) const {
    return result == o.result && path == o.path && temperature == o.temperature;
  }
};

std::ostream& operator<<(std::ostream& out, const Found& f) {
  return out << f.result << " [" << f.path << "] [" << f.temperature << "]";
}

struct Query {
  int32_t date;
  int32_t time;
  int32_t duration;
};

Found Search(const std::string& folder, const Query& q) {
  FixedText<1024> path("untouched"), temperature("untouched");
  Found f;
  f.result = FindATSFile(folder.c_str(), q.date, q.time, q.duration, path, temperature);
  f.path = path.str();
  f.temperature = temperature.str();
  return f;
}

Found Search(SpectrumIndex& index, const std::string& folder, const Query& q) {
  FixedText<1024> path("untouched"), temperature("untouched");
  Found f;
  f.result = index.Find(folder.c_str(), q.date, q.time, q.duration, path, temperature);
  f.path = path.str();
  f.temperature = temperature.str();
  return f;
}

enum class Encoding { kUtf16, kUtf8, kCp932 };

std::string Encode(const std::u16string& text, Encoding encoding) {
  switch (encoding) {
    case Encoding::kUtf16: {
      std::string bytes = "\xFF\xFE";
      for (char16_t c : text) {
        bytes += static_cast<char>(c & 0xFF);
        bytes += static_cast<char>(c >> 8);
      }
      return bytes;
    }
    case Encoding::kUtf8: return "\xEF\xBB\xBF" + Utf16ToUtf8(text).value();
    case Encoding::kCp932: return Utf16ToCp932(text).value();
  }
  return std::string();
}

std::u16string Ascii(const std::string& s) { return std::u16string(s.begin(), s.end()); }

// A folder that a random run of reports searches while it changes under
// them: spectrum files in three encodings with a few dates, times and
// durations (so that several files match one report), and decoys of every
// kind the search must pass over.
class RandomFolder {
 public:
  RandomFolder(const TempDir& dir, unsigned seed) : m_dir(dir), m_random(seed) {}

  Query RandomQuery() {
    return Query{Pick<int32_t>({20120408, 20120409, 20120410}), Pick<int32_t>({102030, 102031}),
                 Pick<int32_t>({600, 601})};
  }

  // One to three changes of any kind.
  void Change() {
    const int count = 1 + Below(3);
    for (int i = 0; i < count; ++i) {
      const std::string path = m_dir / RandomName();
      std::error_code ec;
      switch (Below(7)) {
        case 0:
        case 1:
        case 2:
          // New, or written over in place.
          if (!std::filesystem::is_directory(path, ec)) WriteFileBytes(path, RandomContent());
          break;
        case 3: std::filesystem::remove(path, ec); break;
        case 4: std::filesystem::rename(path, m_dir / RandomName(), ec); break;
        case 5: SameSizeRewrite(path); break;
        case 6:
          if (!std::filesystem::exists(path, ec)) std::filesystem::create_directory(path, ec);
          break;
      }
    }
  }

 private:
  template <typename T>
  T Pick(std::initializer_list<T> values) {
    return *(values.begin() + Below(static_cast<int>(values.size())));
  }
  int Below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

  std::string RandomName() {
    static const char* const kNames[] = {
        "s0.ats", "s1.ats", "s2.ats", "s3.ats", "s4.ats", "s5.ats", "s6.ats", "s7.ats",
        "S8.ATS", "s9.Ats", "t.atsx", "u.at", "noext", ".hidden.ats", "v.txt",
        "\xE6\xB8\xAC\xE5\xAE\x9A.ats",  // 測定.ats
        "caf\xC3\xA9.ats",               // no code page 932 form
        "w.ats.txt", "a b.ats", "Z.ats",
    };
    return kNames[Below(static_cast<int>(std::size(kNames)))];
  }

  std::u16string Temperature() {
    switch (Below(4)) {
      case 0: return Ascii("2" + std::to_string(Below(10)) + "." + std::to_string(Below(10)));
      case 1: return u"\uFF12\uFF15\u5EA6";  // ２５度
      case 2: return Ascii(" 1 ");
      default: return Ascii(std::to_string(Below(40)));
    }
  }

  std::u16string KeyLines() {
    std::vector<std::u16string> lines;
    const int day = 8 + Below(3);
    const int second = 30 + Below(2);
    const int duration = 600 + Below(2);
    // Now and then a year outside the accepted range, or a date line cut short.
    const std::string year = Below(12) == 0 ? "2011" : "2012";
    std::string date = "DATE = 04/" + std::string(day < 10 ? "0" : "") + std::to_string(day) + "/" + year +
                       " 10:20:" + std::to_string(second);
    if (Below(15) == 0) date.resize(20);
    lines.push_back(Ascii(date));
    if (Below(8) != 0) lines.push_back(Ascii("TIME = " + std::to_string(duration)));
    if (Below(5) != 0) lines.push_back(u"TEMPERATURE = " + Temperature());
    if (Below(6) != 0) lines.push_back(Ascii("ATOMTEXSPECTRUM = AT1320A"));
    if (Below(6) != 0) lines.push_back(u"REMARK = \u8A66\u6599 " + Ascii(std::to_string(Below(100))));
    std::shuffle(lines.begin(), lines.end(), m_random);
    std::u16string text;
    for (const auto& l : lines) text += l + u"\r\n";
    return text;
  }

  std::string RandomContent() {
    const Encoding encoding = Pick({Encoding::kUtf16, Encoding::kUtf8, Encoding::kCp932});
    std::u16string text;
    // Sometimes a long preamble, so that the keys lie beyond the first block
    // read or beyond the 50 lines looked at.
    const int preamble = Below(4) == 0 ? Below(60) : Below(3);
    for (int i = 0; i < preamble; ++i) text += Ascii("SETTING" + std::to_string(i) + " = " + std::string(Below(200), 'x')) + u"\r\n";
    text += KeyLines();
    for (int i = 0; i < 30; ++i) text += Ascii(std::to_string(Below(5000))) + u"\r\n";
    std::string bytes = Encode(text, encoding);
    switch (Below(20)) {
      case 0: return std::string("\xFE\xFF") + bytes.substr(2);  // big-endian mark
      case 1: return bytes.substr(0, bytes.size() / 3);           // cut short
      case 2: return "not a spectrum";
      case 3: return std::string();
      default: return bytes;
    }
  }

  // The same number of bytes with one digit changed: the size stays, and
  // within one tick of the file system's clock so does the time.
  void SameSizeRewrite(const std::string& path) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return;
    std::string bytes = ReadFileBytes(path);
    for (char& c : bytes) {
      if (c == '8' || c == '9') {
        c = c == '8' ? '9' : '8';
        break;
      }
    }
    WriteFileBytes(path, bytes);
  }

  const TempDir& m_dir;
  std::mt19937 m_random;
};

}  // namespace

// The index must give what the search gives, report after report, while
// files appear, change (also in place with their size kept), go away or turn
// into folders between the reports.
TEST(SpectrumIndexTest, GivesWhatTheSearchGivesWhileTheFolderChanges) {
  for (unsigned seed = 1; seed <= 4; ++seed) {
    SCOPED_TRACE(seed);
    TempDir dir;
    RandomFolder folder(dir, seed);
    for (int i = 0; i < 12; ++i) folder.Change();
    SpectrumIndex heard(SpectrumIndex::ChangeSource::kSystemWhereReliable);
    SpectrumIndex listed(SpectrumIndex::ChangeSource::kByListing);
    std::mt19937 random(seed * 7919);
    int matches = 0;
    for (int report = 0; report < 300; ++report) {
      if (random() % 2 == 0) folder.Change();
      const Query q = folder.RandomQuery();
      const Found expected = Search(dir.folder(), q);
      ASSERT_EQ(Search(heard, dir.folder(), q), expected) << "report " << report;
      ASSERT_EQ(Search(listed, dir.folder(), q), expected) << "report " << report;
      matches += expected.result;
    }
    // The run is worth something only when both outcomes came often.
    EXPECT_GT(matches, 30);
    EXPECT_LT(matches, 270);
  }
}

TEST(SpectrumIndexTest, ListsOnceAndReadsEachHeadOnceWhileNothingChanges) {
  TempDir dir;
  RandomFolder folder(dir, 99);
  constexpr int kFiles = 40;
  for (int i = 0; i < kFiles; ++i) {
    WriteFileBytes(dir / ("f" + std::to_string(i) + ".ats"),
                   Encode(Ascii("DATE = 04/08/2012 10:" + std::to_string(10 + i) + ":00\r\nTIME = 600\r\n"
                                "TEMPERATURE = 20\r\nATOMTEXSPECTRUM = A\r\nREMARK = r\r\n"),
                          Encoding::kUtf16));
    // Old enough that no change can still hide in the same clock tick.
    std::filesystem::last_write_time(dir / ("f" + std::to_string(i) + ".ats"),
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
  for (auto source : {SpectrumIndex::ChangeSource::kSystemWhereReliable, SpectrumIndex::ChangeSource::kByListing}) {
    SpectrumIndex index(source);
    for (int report = 0; report < 100; ++report) {
      const Query q{20120408, 101000 + (report % (kFiles + 5)) * 100, 600};
      ASSERT_EQ(Search(index, dir.folder(), q), Search(dir.folder(), q));
    }
    EXPECT_EQ(index.costs().headReads, kFiles);
    // Heard of from the system, changes need no listing; otherwise each
    // search lists (sizes and times only, no file opened).
    EXPECT_EQ(index.costs().listings, source == SpectrumIndex::ChangeSource::kByListing ? 100 : 1);

    // One file changes: only its head is read again.
    const long before = index.costs().headReads;
    WriteFileBytes(dir / "f3.ats", Encode(Ascii("DATE = 04/08/2012 11:00:00\r\nTIME = 600\r\nTEMPERATURE = 30\r\n"
                                                "ATOMTEXSPECTRUM = A\r\nREMARK = r\r\n"),
                                          Encoding::kUtf8));
    std::filesystem::last_write_time(dir / "f3.ats",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::minutes(30));
    const Found found = Search(index, dir.folder(), Query{20120408, 110000, 600});
    EXPECT_EQ(found, (Found{1, dir.folder() + "f3.ats", "30"}));
    EXPECT_EQ(Search(index, dir.folder(), Query{20120408, 101300, 600}).result, 0);
    EXPECT_EQ(index.costs().headReads, before + 1);
    // Put back for the other source.
    WriteFileBytes(dir / "f3.ats", Encode(Ascii("DATE = 04/08/2012 10:13:00\r\nTIME = 600\r\n"
                                                "TEMPERATURE = 20\r\nATOMTEXSPECTRUM = A\r\nREMARK = r\r\n"),
                                          Encoding::kUtf16));
    std::filesystem::last_write_time(dir / "f3.ats",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
  }
}

// Named pipes and symbolic links a user may make are POSIX things.
#ifndef _WIN32
TEST(SpectrumIndexTest, PassesOverWhatIsNotAFileWithoutOpeningIt) {
  TempDir dir;
  const std::string matching = Encode(Ascii("DATE = 04/08/2012 10:20:30\r\nTIME = 600\r\nTEMPERATURE = 21\r\n"
                                            "ATOMTEXSPECTRUM = A\r\nREMARK = r\r\n"),
                                      Encoding::kUtf16);
  // Opening a named pipe for reading waits for a writer that never comes.
  ASSERT_EQ(mkfifo((dir / "a.ats").c_str(), 0600), 0);
  std::filesystem::create_directory(dir / "b.ats");
  std::filesystem::create_symlink(dir / "a.ats", dir / "c.ats");
  std::filesystem::create_symlink(dir / "missing", dir / "d.ats");
  WriteFileBytes(dir / "e.ats", matching);
  const Query q{20120408, 102030, 600};
  const Found expected{1, dir.folder() + "e.ats", "21"};
  EXPECT_EQ(Search(dir.folder(), q), expected);
  for (auto source : {SpectrumIndex::ChangeSource::kSystemWhereReliable, SpectrumIndex::ChangeSource::kByListing}) {
    SpectrumIndex index(source);
    EXPECT_EQ(Search(index, dir.folder(), q), expected);
    EXPECT_EQ(index.costs().headReads, 1);

    // A link to a file counts as the file, and follows it when it changes.
    std::filesystem::create_symlink(dir / "e.ats", dir / "a0.ats");
    EXPECT_EQ(Search(index, dir.folder(), q), (Found{1, dir.folder() + "a0.ats", "21"}));
    std::filesystem::remove(dir / "a0.ats");
  }
}
#endif

TEST(SpectrumIndexTest, AnotherFolderOrAMissingOne) {
  TempDir one, two;
  const auto spectrum = [](const char* temperature) {
    return Encode(Ascii(std::string("DATE = 04/08/2012 10:20:30\r\nTIME = 600\r\nTEMPERATURE = ") + temperature +
                        "\r\nATOMTEXSPECTRUM = A\r\nREMARK = r\r\n"),
                  Encoding::kCp932);
  };
  WriteFileBytes(one / "x.ats", spectrum("11"));
  WriteFileBytes(two / "x.ats", spectrum("22"));
  const Query q{20120408, 102030, 600};
  SpectrumIndex index;
  EXPECT_EQ(Search(index, one.folder(), q).temperature, "11");
  EXPECT_EQ(Search(index, two.folder(), q).temperature, "22");
  EXPECT_EQ(Search(index, one.folder() + "missing/", q).result, 0);
  EXPECT_EQ(Search(index, one.folder(), q).temperature, "11");
  // The folder itself replaced by another under the same name.
  std::filesystem::rename(one.path(), one.path().string() + ".old");
  std::filesystem::create_directory(one.path());
  WriteFileBytes(one / "y.ats", spectrum("33"));
  EXPECT_EQ(Search(index, one.folder(), q), (Found{1, one.folder() + "y.ats", "33"}));
  std::filesystem::remove_all(one.path().string() + ".old");
}

// Written, read and written again with the same size within one tick of the
// file system's clock: size and times stay as they were read, yet the head
// changed.
TEST(SpectrumIndexTest, SeesARewriteOfTheSameSizeRightAfterItsRead) {
  TempDir dir;
  const auto spectrum = [](int second) {
    return Encode(Ascii("DATE = 04/08/2012 10:20:" + std::to_string(second) +
                        "\r\nTIME = 600\r\nTEMPERATURE = 21\r\nATOMTEXSPECTRUM = A\r\nREMARK = r\r\n"),
                  Encoding::kUtf16);
  };
  for (auto source : {SpectrumIndex::ChangeSource::kSystemWhereReliable, SpectrumIndex::ChangeSource::kByListing}) {
    SpectrumIndex index(source);
    for (int round = 0; round < 20; ++round) {
      const int second = 10 + round % 2;
      WriteFileBytes(dir / "x.ats", spectrum(second));
      const Found found{1, dir.folder() + "x.ats", "21"};
      ASSERT_EQ(Search(index, dir.folder(), Query{20120408, 102000 + second, 600}), found) << round;
      ASSERT_EQ(Search(index, dir.folder(), Query{20120408, 102000 + 21 - second, 600}).result, 0) << round;
    }
  }
}
