/*
 * Tests where WorkOutFolders puts the work folder, and what it leaves in the struct when it fails,
 * using real temporary folders. Normally the work folder lies beside the program; an unknown
 * program file puts it in the current folder, and an installed or unwritable program folder moves
 * it to the user's state folder. Some tests change the current folder or an environment variable,
 * which belong to the whole process, and put the old value back before they end.
 */
#include "app/folders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/codepage.h"
#include "test/program_folder.h"
#include "test/temp_dir.h"

namespace {

// value() throws when the conversion has no result, which ends the test there.
std::u16string U16(const std::string& utf8) { return Utf8ToUtf16(utf8).value(); }

// Moves the whole process into folder and back again at the end of the scope, also when an
// assertion returns early. Declare it after the TempDir: it is then destroyed first, and the
// process has left the folder by the time the TempDir goes.
class CurrentFolder {
 public:
  // The old folder is read in the initialiser list, before the body changes it.
  explicit CurrentFolder(const std::filesystem::path& folder) : m_old(std::filesystem::current_path()) {
    std::filesystem::current_path(folder);
  }
  ~CurrentFolder() { std::filesystem::current_path(m_old); }

 private:
  std::filesystem::path m_old;
};

}  // namespace

TEST(WorkOutFoldersTest, CreatesTheWorkFolderBesideTheProgram) {
  ProgramFolder prog("");  // no converter: nothing checks for it
  EXPECT_EQ(prog.initResult(), 0);
  EXPECT_EQ(prog.folders().appFolder.str(), prog.folder());
  EXPECT_EQ(prog.folders().converterFolder.str(), prog.folder() + "xdoc2txt" + TempDir::Sep());
  EXPECT_EQ(prog.folders().workFolder.str(), prog.folder() + "work" + TempDir::Sep());
  EXPECT_TRUE(std::filesystem::is_directory(prog.workFolder()));
  // The converter folder is only named, not created.
  EXPECT_FALSE(FileExists(prog.folder() + "xdoc2txt"));
}

TEST(WorkOutFoldersTest, KeepsAnExistingWorkFolderAsItIs) {
  ProgramFolders folders;
  TempDir dir;
  std::filesystem::create_directory(dir / "work");
  // This file would be lost if the existing folder were made anew.
  WriteFileBytes(dir / "work/Nelvarin.pref", "keep");
  EXPECT_EQ(WorkOutFolders(U16(dir / "nelvarin"), folders), 0);
  EXPECT_EQ(folders.workFolder.str(), dir.folder() + "work" + TempDir::Sep());
  EXPECT_EQ(ReadFileBytes(dir / "work/Nelvarin.pref"), "keep");
}

TEST(WorkOutFoldersTest, AWorkFolderThatCannotBeMadeFails) {
  ProgramFolders folders;
  TempDir dir;
  WriteFileBytes(dir / "file", "");
  std::filesystem::create_directory(dir / "prog");
  WriteFileBytes(dir / "prog/work", "a file, not a folder");
  // In the first case nothing can be created below the program "folder", since it is a regular
  // file; in the second the name work is already taken by a file.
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
    EXPECT_EQ(WorkOutFolders(U16(c.programFile), folders), -1);
    // The program and converter folders are assigned before the work folder is attempted, so a
    // failure at that step leaves just the work folder empty.
    EXPECT_EQ(folders.appFolder.str(), c.appFolder);
    EXPECT_EQ(folders.converterFolder.str(), c.appFolder + "xdoc2txt" + TempDir::Sep());
    EXPECT_TRUE(folders.workFolder.empty());
  }
  EXPECT_EQ(ReadFileBytes(dir / "prog/work"), "a file, not a folder");
}

TEST(WorkOutFoldersTest, AProgramFolderThatCannotHoldOursSetsNothing) {
  ProgramFolders folders;
  TempDir dir;
  // 510 bytes is the longest program folder whose "xdoc2txt" + TempDir::Sep() still fits 519.
  const std::string base = dir.folder() + std::string(200, 'a') + TempDir::Sep() + std::string(200, 'b') + TempDir::Sep();
  // Fills up to exactly 510 bytes: with a base of 430, 79 letters and one separator. Base must be
  // shorter than 509 bytes for this. The path is built from several names because common file
  // systems limit a single name to 255 bytes.
  const std::string fits = base + std::string(510 - base.size() - 1, 'c') + TempDir::Sep();
  const std::string tooLong = base + std::string(511 - base.size() - 1, 'd') + TempDir::Sep();
  std::filesystem::create_directories(fits);
  std::filesystem::create_directories(tooLong);
  // The two bytes are é in UTF-8, a letter that code page 932 lacks.
  std::filesystem::create_directory(dir / "caf\xC3\xA9");

  ASSERT_EQ(fits.size(), 510u);
  EXPECT_EQ(WorkOutFolders(U16(fits + "nelvarin"), folders), 0);
  // 510 + 8 letters + 1 separator. Room is reserved for the longer subfolder name, so "work" fits
  // as well.
  EXPECT_EQ(folders.converterFolder.size(), 519u);
  EXPECT_EQ(folders.workFolder.str(), fits + "work" + TempDir::Sep());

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
    EXPECT_EQ(WorkOutFolders(U16(c.folder + "nelvarin"), folders), -1);
    // folders still holds the paths of the successful call above, so empty fields show that the
    // struct is reset before the failure.
    EXPECT_TRUE(folders.appFolder.empty());
    EXPECT_TRUE(folders.converterFolder.empty());
    EXPECT_TRUE(folders.workFolder.empty());
    EXPECT_FALSE(FileExists(c.folder + "work"));
    EXPECT_FALSE(FileExists(dir / "work")) << "fell back to the current folder";
  }
}

TEST(WorkOutFoldersTest, UnknownProgramFileUsesWorkInTheCurrentFolder) {
  ProgramFolders folders;
  TempDir dir;
  CurrentFolder cwd(dir.path());
  EXPECT_EQ(WorkOutFolders(u"", folders), 0);
  EXPECT_TRUE(folders.appFolder.empty());
  EXPECT_TRUE(folders.converterFolder.empty());
  // With no program folder to put in front, the path stays relative and depends on the current
  // folder.
  EXPECT_EQ(folders.workFolder.str(), "work" + TempDir::Sep());
  EXPECT_TRUE(std::filesystem::is_directory(dir / "work"));
}

// The state folder ($XDG_STATE_HOME) and folder permission bits are POSIX's.
#ifndef _WIN32
// Root may write the installed program's folder; it still is no place for a
// user's log and settings, and removing the package must leave it empty.
TEST(WorkOutFoldersTest, AnInstalledProgramKeepsTheWorkFolderInTheStateFolderWhoeverRunsIt) {
  ProgramFolders folders;
  TempDir dir;
  std::filesystem::create_directories(dir / "usr/lib/nelvarin");
  // The marker file decides this case: even where the folder can be written, its presence sends
  // the work folder elsewhere.
  WriteFileBytes(dir / "usr/lib/nelvarin/nelvarin-installed.txt", "");
  const char* old = std::getenv("XDG_STATE_HOME");
  // Copied at once, because setenv may invalidate the pointer that getenv returned.
  const std::string saved = old != nullptr ? old : "";
  // state-home does not exist yet, so the folders above work have to be made too.
  setenv("XDG_STATE_HOME", (dir / "state-home").c_str(), 1);
  const int result = WorkOutFolders(U16(dir / "usr/lib/nelvarin/nelvarin"), folders);
  // Restored before the expectations; a variable that was unset is removed again, not left empty.
  if (old != nullptr) setenv("XDG_STATE_HOME", saved.c_str(), 1); else unsetenv("XDG_STATE_HOME");

  EXPECT_EQ(result, 0);
  EXPECT_EQ(folders.workFolder.str(), dir / "state-home/nelvarin/work/");
  EXPECT_FALSE(FileExists(dir / "usr/lib/nelvarin/work"));
}

TEST(WorkOutFoldersTest, AProgramFolderTheUserCannotWriteKeepsTheWorkFolderInTheStateFolder) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold the superuser back";
  ProgramFolders folders;
  TempDir dir;
  std::filesystem::create_directories(dir / "usr/lib/nelvarin");
  std::filesystem::create_directories(dir / "state-home");
  // Read and execute without write: the folder can be looked into but nothing can be created in
  // it. There is no marker file, so the failed write check alone must lead to the state folder.
  std::filesystem::permissions(dir / "usr/lib/nelvarin", std::filesystem::perms::owner_read |
                                                             std::filesystem::perms::owner_exec);
  const char* old = std::getenv("XDG_STATE_HOME");
  const std::string saved = old != nullptr ? old : "";
  setenv("XDG_STATE_HOME", (dir / "state-home").c_str(), 1);
  const int result = WorkOutFolders(U16(dir / "usr/lib/nelvarin/nelvarin"), folders);
  if (old != nullptr) setenv("XDG_STATE_HOME", saved.c_str(), 1); else unsetenv("XDG_STATE_HOME");

  EXPECT_EQ(result, 0);
  // Only the work folder moves; the converter is still expected beside the program.
  EXPECT_EQ(folders.converterFolder.str(), dir / "usr/lib/nelvarin/xdoc2txt/");
  EXPECT_EQ(folders.workFolder.str(), dir / "state-home/nelvarin/work/");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "state-home/nelvarin/work"));
  EXPECT_FALSE(FileExists(dir / "usr/lib/nelvarin/work"));
}
#endif

#ifdef _WIN32
// Unpacked or installed under Program Files, the program folder is no place
// for the user's log and settings: they go to %LOCALAPPDATA%\Nelvarin, never
// to the current folder.
TEST(WorkOutFoldersTest, AnInstalledProgramKeepsTheWorkFolderInLocalAppData) {
  ProgramFolders folders;
  TempDir dir;
  std::filesystem::create_directories(dir / "Programs/Nelvarin");
  WriteFileBytes(dir / "Programs/Nelvarin/nelvarin-installed.txt", "");
  const char* old = std::getenv("LOCALAPPDATA");
  const std::string saved = old != nullptr ? old : "";
  _putenv_s("LOCALAPPDATA", (dir / "Local").c_str());
  // With dir as the current folder, a wrong fallback would show up as dir/work.
  CurrentFolder cwd(dir.path());
  const int result = WorkOutFolders(U16(dir / "Programs/Nelvarin/Nelvarin.exe"), folders);
  // On Windows an empty value removes the variable, so one that was unset before is unset again.
  _putenv_s("LOCALAPPDATA", saved.c_str());

  EXPECT_EQ(result, 0);
  // The slashes passed in are kept; only the separator added at the end is a backslash.
  EXPECT_EQ(folders.converterFolder.str(), dir / "Programs/Nelvarin/xdoc2txt\\");
  EXPECT_EQ(folders.workFolder.str(), dir.folder() + "Local\\Nelvarin\\work\\");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "Local/Nelvarin/work"));
  EXPECT_FALSE(FileExists(dir / "Programs/Nelvarin/work"));
  EXPECT_FALSE(FileExists(dir / "work"));
}
#endif
