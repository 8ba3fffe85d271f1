#include "app/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/codepage.h"
#include "test/program_folder.h"
#include "test/temp_dir.h"

namespace {

std::u16string U16(const std::string& utf8) { return Utf8ToUtf16(utf8).value(); }

// Clears the folder globals when a test that sets them directly ends.
struct FolderGlobals {
  ~FolderGlobals() {
    g_AppFolderPath.Clear();
    g_ConverterFolderPath.Clear();
    g_WorkFolderPath.Clear();
  }
};

class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& folder) : m_old(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(m_old); }

 private:
  std::filesystem::path m_old;
};

}  // namespace

TEST(InitFoldersTest, CreatesTheWorkFolderBesideTheProgram) {
  ProgramFolder prog("");  // no converter: nothing checks for it
  EXPECT_EQ(prog.initResult(), 0);
  EXPECT_EQ(g_AppFolderPath.str(), prog.folder());
  EXPECT_EQ(g_ConverterFolderPath.str(), prog.folder() + "xdoc2txt" + TempDir::Sep());
  EXPECT_EQ(g_WorkFolderPath.str(), prog.folder() + "work" + TempDir::Sep());
  EXPECT_TRUE(std::filesystem::is_directory(prog.workFolder()));
  EXPECT_FALSE(FileExists(prog.folder() + "xdoc2txt"));
}

TEST(InitFoldersTest, KeepsAnExistingWorkFolderAsItIs) {
  FolderGlobals globals;
  TempDir dir;
  std::filesystem::create_directory(dir / "work");
  WriteFileBytes(dir / "work/Nelvarin.pref", "keep");
  EXPECT_EQ(InitFoldersFor(U16(dir / "nelvarin")), 0);
  EXPECT_EQ(g_WorkFolderPath.str(), dir.folder() + "work" + TempDir::Sep());
  EXPECT_EQ(ReadFileBytes(dir / "work/Nelvarin.pref"), "keep");
}

TEST(InitFoldersTest, AWorkFolderThatCannotBeMadeFails) {
  FolderGlobals globals;
  TempDir dir;
  WriteFileBytes(dir / "file", "");
  std::filesystem::create_directory(dir / "prog");
  WriteFileBytes(dir / "prog/work", "a file, not a folder");
  struct Case {
    const char* name;
    std::string programFile;
    std::string appFolder;
  } cases[] = {
      {"program folder is a file", dir / "file" + TempDir::Sep() + "nelvarin", dir / "file" + TempDir::Sep()},
      {"work is a file", dir / "prog" + TempDir::Sep() + "nelvarin", dir / "prog" + TempDir::Sep()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(InitFoldersFor(U16(c.programFile)), -1);
    EXPECT_EQ(g_AppFolderPath.str(), c.appFolder);
    EXPECT_EQ(g_ConverterFolderPath.str(), c.appFolder + "xdoc2txt" + TempDir::Sep());
    EXPECT_TRUE(g_WorkFolderPath.empty());
  }
  EXPECT_EQ(ReadFileBytes(dir / "prog/work"), "a file, not a folder");
}

TEST(InitFoldersTest, AProgramFolderThatCannotHoldOursSetsNothing) {
  FolderGlobals globals;
  TempDir dir;
  // 510 bytes is the longest program folder whose "xdoc2txt" + TempDir::Sep() still fits 519.
  const std::string base = dir.folder() + std::string(200, 'a') + TempDir::Sep() + std::string(200, 'b') + TempDir::Sep();
  const std::string fits = base + std::string(510 - base.size() - 1, 'c') + TempDir::Sep();
  const std::string tooLong = base + std::string(511 - base.size() - 1, 'd') + TempDir::Sep();
  std::filesystem::create_directories(fits);
  std::filesystem::create_directories(tooLong);
  std::filesystem::create_directory(dir / "caf\xC3\xA9");

  ASSERT_EQ(fits.size(), 510u);
  EXPECT_EQ(InitFoldersFor(U16(fits + "nelvarin")), 0);
  EXPECT_EQ(g_ConverterFolderPath.size(), 519u);
  EXPECT_EQ(g_WorkFolderPath.str(), fits + "work" + TempDir::Sep());

  struct Case {
    const char* name;
    std::string folder;
  } cases[] = {
      {"longer than 510 bytes", tooLong},
      {"not code page 932", dir / "caf\xC3\xA9/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CurrentFolder cwd(dir.path());
    EXPECT_EQ(InitFoldersFor(U16(c.folder + "nelvarin")), -1);
    EXPECT_TRUE(g_AppFolderPath.empty());
    EXPECT_TRUE(g_ConverterFolderPath.empty());
    EXPECT_TRUE(g_WorkFolderPath.empty());
    EXPECT_FALSE(FileExists(c.folder + "work"));
    EXPECT_FALSE(FileExists(dir / "work")) << "fell back to the current folder";
  }
}

TEST(InitFoldersTest, UnknownProgramFileUsesWorkInTheCurrentFolder) {
  FolderGlobals globals;
  TempDir dir;
  CurrentFolder cwd(dir.path());
  EXPECT_EQ(InitFoldersFor(u""), 0);
  EXPECT_TRUE(g_AppFolderPath.empty());
  EXPECT_TRUE(g_ConverterFolderPath.empty());
  EXPECT_EQ(g_WorkFolderPath.str(), "work" + TempDir::Sep());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "work"));
}

// The state folder ($XDG_STATE_HOME) and folder permission bits are POSIX's.
#ifndef _WIN32
// Root may write the installed program's folder; it still is no place for a
// user's log and settings, and removing the package must leave it empty.
TEST(InitFoldersTest, AnInstalledProgramKeepsTheWorkFolderInTheStateFolderWhoeverRunsIt) {
  FolderGlobals globals;
  TempDir dir;
  std::filesystem::create_directories(dir / "usr/lib/nelvarin");
  WriteFileBytes(dir / "usr/lib/nelvarin/nelvarin-installed.txt", "");
  const char* old = std::getenv("XDG_STATE_HOME");
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_STATE_HOME", (dir / "state-home").c_str(), 1);
  const int result = InitFoldersFor(U16(dir / "usr/lib/nelvarin/nelvarin"));
  if (old != nullptr) setenv("XDG_STATE_HOME", saved.c_str(), 1); else unsetenv("XDG_STATE_HOME");

  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_WorkFolderPath.str(), dir / "state-home/nelvarin/work/");
  EXPECT_FALSE(FileExists(dir / "usr/lib/nelvarin/work"));
}

TEST(InitFoldersTest, AProgramFolderTheUserCannotWriteKeepsTheWorkFolderInTheStateFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold the superuser back";
  FolderGlobals globals;
  TempDir dir;
  std::filesystem::create_directories(dir / "usr/lib/nelvarin");
  std::filesystem::create_directories(dir / "state-home");
  std::filesystem::permissions(dir / "usr/lib/nelvarin", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
  const char* old = std::getenv("XDG_STATE_HOME");
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_STATE_HOME", (dir / "state-home").c_str(), 1);
  const int result = InitFoldersFor(U16(dir / "usr/lib/nelvarin/nelvarin"));
  if (old != nullptr) setenv("XDG_STATE_HOME", saved.c_str(), 1); else unsetenv("XDG_STATE_HOME");

  EXPECT_EQ(result, 0);
  EXPECT_EQ(g_ConverterFolderPath.str(), dir / "usr/lib/nelvarin/xdoc2txt/");
  EXPECT_EQ(g_WorkFolderPath.str(), dir / "state-home/nelvarin/work/");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "state-home/nelvarin/work"));
  EXPECT_FALSE(FileExists(dir / "usr/lib/nelvarin/work"));
}
#endif
