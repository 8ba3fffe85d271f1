/*
 * Runs the copy to a free name and the change of an extension against temporary directories and
 * fixed paths, mostly from tables of cases. In the first table a case lists the names already
 * taken, calls CopyFile2 once and compares the directory before and after, so a leftover temporary
 * file or a changed neighbour fails it. Failures are held to as much as successes: the result is
 * -1 and the caller's path stays as it was. Lengths are tried right at the 1023 bytes that a
 * FixedText<1024> can hold.
 */
#include "process/unique_copy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <vector>

#include "platform/file_ops.h"
#include "test/temp_dir.h"
#include "test/seams.h"

namespace {

// Differs from the "taken" written under occupied names, so reading a file back tells the copy
// from a file that was there before.
const char kSource[] = "%PDF report bytes";

// Both ends are included: Branches("57", ".pdf", 1, 98) gives 57_1.pdf to 57_98.pdf and leaves
// 57_99.pdf, the last number tried, free.
std::vector<std::string> Branches(const std::string& stem, const std::string& ext, int from, int to) {
  std::vector<std::string> names;
  for (int n = from; n <= to; ++n) names.push_back(stem + "_" + std::to_string(n) + ext);
  return names;
}

std::vector<std::string> Join(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Goes into subfolders and lists folders as well as files, so a copy that landed in a.b or 57_6
// would show too.
std::set<std::string> FilesIn(const TempDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    names.insert(std::filesystem::relative(e.path(), dir.path()).string());
  return names;
}

}  // namespace

TEST(CopyFile2Test, TakesTheFirstFreeNameInOrder) {
  struct Case {
    const char* name;
    std::string dest;
    std::vector<std::string> taken;
    int mode;  // the stored byte
    // Has no effect when mode is 0, where only branch numbers are tried.
    const char* duration;
    std::string written;  // "" when nothing may be written
  } cases[] = {
      {"free name", "57.pdf", {}, 0, "600", "57.pdf"},
      {"first branch", "57.pdf", {"57.pdf"}, 0, "600", "57_1.pdf"},
      {"_1 to _98 taken", "57.pdf", Join({"57.pdf"}, Branches("57", ".pdf", 1, 98)), 0, "600", "57_99.pdf"},
      {"all taken", "57.pdf", Join({"57.pdf"}, Branches("57", ".pdf", 1, 99)), 0, "600", ""},
      {"no padding: _9 then _10", "57.pdf", Join({"57.pdf"}, Branches("57", ".pdf", 1, 9)), 0, "", "57_10.pdf"},
      {"lowest free branch", "57.pdf", {"57.pdf", "57_1.pdf", "57_3.pdf"}, 0, "", "57_2.pdf"},
      {"no extension", "57", {"57"}, 0, "", "57_1"},
      {"dots in the folder", "a.b/57", {"a.b/57"}, 0, "", "a.b/57_1"},
      {"dots in the name", "a.b.pdf", {"a.b.pdf"}, 0, "", "a.b_1.pdf"},
      {"duration: free name", "57.pdf", {}, 1, "600", "57.pdf"},
      {"duration suffix", "57.pdf", {"57.pdf"}, 1, "600", "57_600.pdf"},
      {"duration then branch", "57.pdf", {"57.pdf", "57_600.pdf"}, 1, "600", "57_600_1.pdf"},
      {"duration, _1 to _98 taken", "57.pdf",
       Join({"57.pdf", "57_600.pdf"}, Branches("57_600", ".pdf", 1, 98)), 1, "600", "57_600_99.pdf"},
      {"duration, all taken", "57.pdf", Join({"57.pdf", "57_600.pdf"}, Branches("57_600", ".pdf", 1, 99)), 1,
       "600", ""},
      {"empty duration: lone underscore", "57.pdf", {"57.pdf"}, 1, "", "57_.pdf"},
      {"any non-zero mode is the duration", "57.pdf", {"57.pdf"}, -1, "600", "57_600.pdf"},
      {"duration not normalised", "57.pdf", {"57.pdf"}, 1, "6 0,0", "57_6 0,0.pdf"},
      {"duration with a separator is refused", "57.pdf", {"57.pdf"}, 1, "6/00", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "src.pdf", kSource);
    std::filesystem::create_directory(dir / "a.b");
    // Needed for the duration "6/00": the varied path would be 57_6/00.pdf, which could be written
    // because this folder exists. The refusal must therefore come from the folder comparison in
    // NameVariants::Make and not from a missing folder.
    std::filesystem::create_directory(dir / "57_6");
    for (const auto& t : c.taken) WriteFileBytes(dir / t, "taken");
    const auto before = FilesIn(dir);

    FixedText<1024> dest(dir / c.dest);
    int r = CopyFile2((dir / "src.pdf").c_str(), dest, DuplicateModeFromByte(c.mode), c.duration);
    if (c.written.empty()) {
      EXPECT_EQ(r, -1);
      EXPECT_EQ(dest.str(), dir / c.dest);
      EXPECT_EQ(FilesIn(dir), before);
    } else {
      EXPECT_EQ(r, 0);
      EXPECT_EQ(dest.str(), dir / c.written);
      EXPECT_EQ(ReadFileBytes(dir / c.written), kSource);
      // With the one new name taken out, the listing has to equal the earlier one, which also
      // shows that the staged temporary file is gone.
      auto after = FilesIn(dir);
      after.erase(c.written);
      EXPECT_EQ(after, before);
    }
    for (const auto& t : c.taken) EXPECT_EQ(ReadFileBytes(dir / t), "taken") << t;
  }
}

TEST(CopyFile2Test, AMissingSourceWritesNothing) {
  for (DuplicateMode mode : {DuplicateMode::kBranchNumber, DuplicateMode::kDuration}) {
    SCOPED_TRACE(static_cast<int>(mode));
    TempDir dir;
    // The wanted name is free, so nothing but the missing source can make the copy fail.
    FixedText<1024> dest(dir / "57.pdf");
    EXPECT_EQ(CopyFile2((dir / "missing.pdf").c_str(), dest, mode, "600"), -1);
    EXPECT_EQ(dest.str(), dir / "57.pdf");
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
  }
}

TEST(CopyFile2Test, CopiesFailingPartWayLeaveNoFile) {
  TempDir dir;
  WriteFileBytes(dir / "src.pdf", std::string(4096, 'p'));
  // 100 is far below the 4096 bytes of the source, so the copy breaks off midway. The limit is set
  // back to -1 right after the call, before any check, so that later copies are not cut short.
  SetCopyWriteLimitForTesting(100);
  FixedText<1024> dest(dir / "57.pdf");
  int r = CopyFile2((dir / "src.pdf").c_str(), dest, DuplicateMode::kDuration, "600");
  SetCopyWriteLimitForTesting(-1);
  EXPECT_EQ(r, -1);
  EXPECT_EQ(FilesIn(dir), std::set<std::string>{"src.pdf"});
}

TEST(CopyFile2Test, VariedNamesPast1023BytesAreRefused) {
  TempDir dir;
  WriteFileBytes(dir / "src.pdf", kSource);
  std::string folder = dir.folder();
  // The length is built from components of at most 200 bytes, since common file systems refuse a
  // single name above 255. The loop ends at 800 or 801 bytes, which leaves about 220 for the file
  // name.
  while (folder.size() < 800) {
    folder += std::string(std::min<size_t>(200, 800 - folder.size()), 'f') + "/";
  }
  std::filesystem::create_directories(folder);

  struct Case {
    const char* name;
    // Length of the whole wanted path. From 1021, "_1" makes 1023 and fits, while "_10" and the
    // duration "_60" make 1024 and do not. From 1019, "_60" makes 1022, but "_60_1" makes 1024.
    size_t destSize;
    std::vector<std::string> takenSuffixes;
    int mode;
    int result;
    std::string writtenSuffix;
  } cases[] = {
      {"_1 still fits", 1021, {""}, 0, 0, "_1"},
      {"_10 would not fit", 1021, {"", "_1", "_2", "_3", "_4", "_5", "_6", "_7", "_8", "_9"}, 0, -1, ""},
      {"no varied name fits", 1022, {""}, 0, -1, ""},
      {"duration name would not fit", 1021, {""}, 1, -1, ""},
      {"duration name fits, its branches not", 1019, {"", "_60"}, 1, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The 4 is the length of ".pdf", added on the next line.
    const std::string stem = folder + std::string(c.destSize - folder.size() - 4, 'n');
    const std::string destPath = stem + ".pdf";
    ASSERT_EQ(destPath.size(), c.destSize);
    // The empty suffix occupies the wanted name itself; without it the first attempt would succeed
    // and no varied name would be made.
    for (const auto& s : c.takenSuffixes) WriteFileBytes(stem + s + ".pdf", "taken");
    FixedText<1024> dest(destPath);
    EXPECT_EQ(CopyFile2((dir / "src.pdf").c_str(), dest, DuplicateModeFromByte(c.mode), "60"), c.result);
    if (c.result == 0) {
      EXPECT_EQ(dest.str(), stem + c.writtenSuffix + ".pdf");
      EXPECT_EQ(ReadFileBytes(dest.str()), kSource);
    } else {
      EXPECT_EQ(dest.str(), destPath);
    }
    // Frees the taken names for the next case. Only the deepest folder goes, so src.pdf further up
    // stays.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
  }
}

TEST(ReplaceExtensionTest, ReplacesTheLastExtensionOnly) {
  // 1019 bytes and ".txt" make 1023, which just fits; ".txtx" makes 1024.
  const std::string longStem(1019, 'a');
  // In the 5C case the second byte of a double-byte character equals a backslash; splitting only
  // after the conversion to wide text keeps it from counting as a separator. An 81 followed by a
  // dot is no valid character, so that conversion fails and the path stays.
  struct Case {
    const char* name;
    std::string path;
    const char* ext;
    int result;
    std::string expected;
  } cases[] = {
      {"several dots", "/r/a.b.pdf", "txt", 0, "/r/a.b.txt"},
      {"no extension", "/r/noext", "txt", 0, "/r/noext.txt"},
      {"capitals", "/r/A.PDF", "txt", 0, "/r/A.txt"},
      {"dot in the folder only", "/r.d/x", "csv", 0, "/r.d/x.csv"},
      {"double-byte name with a 5C byte", "/r/\x83\x5C.pdf", "ats", 0, "/r/\x83\x5C.ats"},
      {"just fits", longStem + ".b", "txt", 0, longStem + ".txt"},
      {"would not fit", longStem + ".b", "txtx", -1, longStem + ".b"},
      {"not code page 932", "/r/\x81.pdf", "txt", -1, "/r/\x81.pdf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FixedText<1024> path(c.path);
    EXPECT_EQ(ReplaceExtension(path, c.ext), c.result);
    EXPECT_EQ(path.str(), c.expected);
  }
}
