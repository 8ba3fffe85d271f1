/*
 * Runs file copying, staging and removal on real files in a temporary folder and checks both the
 * return codes and what is left on disk. Paths pass through U16 for the functions under test,
 * while the checks read them directly. CopyFault sets a write limit shared by the whole process,
 * so it must be undone before another test copies. The staging tests follow a copy from Stage,
 * which writes it, to PlaceAs, which names it, and through two early ends: the object is
 * destroyed, or its process exits first.
 */
#include "platform/file_ops.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#ifndef _WIN32
#include <sys/wait.h>
#endif
#include <unistd.h>

#include <algorithm>
#include <vector>

#include <filesystem>

#include "platform/codepage.h"
#include "test/temp_dir.h"
#include "test/seams.h"

namespace {

std::u16string U16(const std::string& utf8) { return Utf8ToUtf16(utf8).value(); }

// Bytes of every value, longer than one copy buffer.
std::string SampleBytes(size_t size) {
  std::string bytes(size, '\0');
  // i * 7 alone repeats every 256 bytes, so all 64 KiB blocks would look alike. The i / 251 term
  // sets them apart: byte 0 is 0 but byte 65536 is 5 (65536 / 251 = 261, low byte 5), so a
  // repeated or swapped block shows.
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
  return bytes;
}

// Scoped, so that the limit is lifted even when a failed ASSERT leaves the test early.
class CopyFault {
 public:
  explicit CopyFault(int64_t bytes) { SetCopyWriteLimitForTesting(bytes); }
  ~CopyFault() { SetCopyWriteLimitForTesting(-1); }
};

}  // namespace

TEST(CopyNewFileTest, CopiesEveryByteAndKeepsTheModificationTime) {
  TempDir dir;
  const std::string bytes = SampleBytes(300 * 1024 + 17);
  WriteFileBytes(dir / "src.pdf", bytes);
  // Two days back, so that a copy merely stamped with the current time fails the check.
  const auto srcTime = std::filesystem::last_write_time(dir / "src.pdf") - std::chrono::hours(48);
  std::filesystem::last_write_time(dir / "src.pdf", srcTime);

  ASSERT_EQ(CopyNewFile(U16(dir / "src.pdf"), U16(dir / "測定 1.pdf")), 0);
  EXPECT_EQ(ReadFileBytes(dir / "測定 1.pdf"), bytes);
  EXPECT_EQ(std::filesystem::last_write_time(dir / "測定 1.pdf"), srcTime);
}

TEST(CopyNewFileTest, NeverReplacesWhatStandsUnderTheName) {
  TempDir dir;
  WriteFileBytes(dir / "src.pdf", "new");
  WriteFileBytes(dir / "file.pdf", "old");
  std::filesystem::create_directory(dir / "folder.pdf");
  // An existence check that follows links calls this name free, and a create through it would make
  // "nowhere"; hence the last check of this test.
  std::filesystem::create_symlink(dir / "nowhere", dir / "dangling.pdf");
  std::filesystem::create_symlink(dir / "file.pdf", dir / "link.pdf");

  for (const char* name : {"file.pdf", "folder.pdf", "dangling.pdf", "link.pdf"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(CopyNewFile(U16(dir / "src.pdf"), U16(dir / name)), -1);
  }
  EXPECT_EQ(ReadFileBytes(dir / "file.pdf"), "old");
  EXPECT_FALSE(std::filesystem::exists(dir / "nowhere"));
}

TEST(CopyNewFileTest, FailuresLeaveNoFileBehind) {
  // The limit counts the bytes written to one file. With 64 KiB blocks, a limit of 307199 for a
  // source of 307200 lets four blocks through (262144), cuts the last from 45056 to 45055 and
  // fails on the byte still owed.
  struct Case {
    const char* name;
    bool sourceThere;
    const char* dest;
    int64_t writeLimit;  // negative: no fault
  } cases[] = {
      {"missing source", false, "out.pdf", -1},
      {"source is a folder", true, "out.pdf", -1},
      {"destination folder missing", true, "no/out.pdf", -1},
      {"disk full before the first byte", true, "out.pdf", 0},
      {"disk full part-way", true, "out.pdf", 100 * 1024},
      {"disk full one byte short", true, "out.pdf", 300 * 1024 - 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string src = dir / "src.pdf";
    // The label itself selects this setup, so it must match the text in the table.
    if (std::string(c.name) == "source is a folder") {
      std::filesystem::create_directory(src);
    } else if (c.sourceThere) {
      WriteFileBytes(src, SampleBytes(300 * 1024));
    }
    CopyFault fault(c.writeLimit);
    EXPECT_EQ(CopyNewFile(U16(src), U16(dir / c.dest)), -1);
    EXPECT_FALSE(std::filesystem::exists(dir / c.dest));
  }
}

TEST(CopyNewFileTest, AWriteLimitAtTheFileSizeStillCopies) {
  TempDir dir;
  WriteFileBytes(dir / "src.pdf", SampleBytes(1000));
  // The limit refuses only a write beyond it: after 1000 bytes the source is at its end and no
  // further write is tried.
  CopyFault fault(1000);
  EXPECT_EQ(CopyNewFile(U16(dir / "src.pdf"), U16(dir / "out.pdf")), 0);
  EXPECT_EQ(ReadFileBytes(dir / "out.pdf"), SampleBytes(1000));
}

TEST(RemoveFileTest, RemovesOnlyWhatIsThere) {
  TempDir dir;
  WriteFileBytes(dir / "a.txt", "x");
  EXPECT_EQ(RemoveFile(U16(dir / "a.txt")), 0);
  EXPECT_FALSE(FileExists(dir / "a.txt"));
  EXPECT_EQ(RemoveFile(U16(dir / "a.txt")), -1);
}

namespace {

// Sorted because a directory iterator gives no fixed order; the tests compare whole lists.
std::vector<std::string> NamesIn(const TempDir& dir) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

// Where the system has files without a name (Linux), a staged copy has none;
// elsewhere, and when asked, it waits under a hidden temporary name.
bool StagesWithoutAName(StagedCopy::Staging staging) {
#ifdef __linux__
  return staging == StagedCopy::Staging::kUnnamedWhereOffered;
#else
  (void)staging;
  return false;
#endif
}

TEST(StagedCopyTest, ANameOnlyEverHoldsTheWholeCopy) {
  for (const auto staging : {StagedCopy::Staging::kUnnamedWhereOffered, StagedCopy::Staging::kNamed}) {
    SCOPED_TRACE(StagesWithoutAName(staging) ? "without a name" : "under a temporary name");
    TempDir dir;
    const std::string bytes = SampleBytes(200 * 1024);
    WriteFileBytes(dir / "src.pdf", bytes);
    WriteFileBytes(dir / "57.pdf", "old");
    StagedCopy copy(staging);
    // The destination is already taken, yet staging succeeds: it settles where the copy waits, and
    // only PlaceAs claims a name.
    ASSERT_EQ(copy.Stage(U16(dir / "src.pdf"), U16(dir / "57.pdf")), 0);
    std::vector<std::string> names = NamesIn(dir);
    if (StagesWithoutAName(staging)) {
      EXPECT_EQ(names, (std::vector<std::string>{"57.pdf", "src.pdf"}));
      EXPECT_TRUE(copy.TempPath().empty());
    } else {
      ASSERT_EQ(names.size(), 3u);
      // The temporary name begins with a dot, which sorts before the digits and letters of the
      // other two.
      const std::string temp = names[0];
      EXPECT_TRUE(IsTempSiblingName(U16(temp))) << temp;
      EXPECT_EQ(ReadFileBytes(dir / temp), bytes);
    }

    // A taken name is never replaced, and the copy stays staged for the next.
    EXPECT_EQ(copy.PlaceAs(U16(dir / "57.pdf")), -1);
    EXPECT_EQ(ReadFileBytes(dir / "57.pdf"), "old");
    EXPECT_EQ(copy.PlaceAs(U16(dir / "57_1.pdf")), 0);
    EXPECT_EQ(ReadFileBytes(dir / "57_1.pdf"), bytes);
    EXPECT_EQ(NamesIn(dir), (std::vector<std::string>{"57.pdf", "57_1.pdf", "src.pdf"}));
    EXPECT_TRUE(copy.TempPath().empty());
    EXPECT_FALSE(copy.Staged());
  }
}

TEST(StagedCopyTest, AnUnplacedCopyLeavesNothing) {
  TempDir dir;
  WriteFileBytes(dir / "src.pdf", "data");
  {
    // The inner block ends the copy's life before the folder is listed; its destructor does the
    // removal.
    StagedCopy copy;
    ASSERT_EQ(copy.Stage(U16(dir / "src.pdf"), U16(dir / "out.pdf")), 0);
  }
  EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"src.pdf"});
}

TEST(StagedCopyTest, CleanUpRemovesWhatKilledRunsLeftButNoLiveCopy) {
  TempDir dir;
  WriteFileBytes(dir / "src.pdf", "data");
  WriteFileBytes(dir / ".nlv-0123456789abcdef.part", "half a copy");  // a killed run's
  // This name has only the beginning of a temporary name and the next only the ending; neither may
  // be enough for removal.
  WriteFileBytes(dir / ".nlv-notes.txt", "the user's");
  WriteFileBytes(dir / "x.part", "the user's");
  // Named staging is forced, since a copy without a name would give the clean-up nothing to spare.
  StagedCopy live(StagedCopy::Staging::kNamed);
  ASSERT_EQ(live.Stage(U16(dir / "src.pdf"), U16(dir / "out.pdf")), 0);

  EXPECT_EQ(RemoveStaleTempSiblings(U16(dir.folder())), 1);
  EXPECT_FALSE(FileExists(dir / ".nlv-0123456789abcdef.part"));
  EXPECT_TRUE(FileExists(dir / ".nlv-notes.txt"));
  EXPECT_TRUE(FileExists(dir / "x.part"));
  EXPECT_EQ(live.PlaceAs(U16(dir / "out.pdf")), 0);
  EXPECT_EQ(ReadFileBytes(dir / "out.pdf"), "data");
}

#ifndef _WIN32
// A child process killed between the copy and the move (fork is POSIX only).
TEST(StagedCopyTest, AKilledCopyLeavesNoFinalName) {
  for (const auto staging : {StagedCopy::Staging::kUnnamedWhereOffered, StagedCopy::Staging::kNamed}) {
    SCOPED_TRACE(StagesWithoutAName(staging) ? "without a name" : "under a temporary name");
    TempDir dir;
    WriteFileBytes(dir / "src.pdf", SampleBytes(100 * 1024));
    pid_t child = fork();
    if (child == 0) {
      StagedCopy copy(staging);
      // _exit runs no destructors, just as a kill would not; a normal return would let the copy
      // discard itself and hide what is being tested.
      if (copy.Stage(U16(dir / "src.pdf"), U16(dir / "out.pdf")) == 0) _exit(0);  // killed before the move
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(FileExists(dir / "out.pdf"));
    // Without a name, a kill leaves nothing at all.
    const int left = StagesWithoutAName(staging) ? 0 : 1;
    EXPECT_EQ(NamesIn(dir).size(), 1u + left);
    // The child's handles closed when it ended, so nothing protects its temporary file any longer,
    // unlike the live copy in the test before.
    EXPECT_EQ(RemoveStaleTempSiblings(U16(dir.folder())), left);
    EXPECT_EQ(NamesIn(dir), std::vector<std::string>{"src.pdf"});
  }
}
#endif
