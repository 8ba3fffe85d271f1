/*
 * Judges LaunchApp, ShellOpen and DeleteIfExists by what they leave behind: files on disk,
 * recorded boxes, a process that is gone. ProgramFolder sets up the converter named to it and
 * gives the context to run it with, and the files the converter writes show what it was given.
 * ShellOpen is watched through a global handler, which must be taken off again before the test
 * ends.
 */
#include "process/launch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "test/program_folder.h"
#include "test/recording_message_boxes.h"
#include "test/temp_dir.h"
#include "test/seams.h"

namespace {

// The state letter of /proc/<pid>/stat ('Z' for a zombie); 0 when it is gone.
char ProcessState(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  // The name before the state stands in parentheses and may hold a ')' itself, so only the last
  // one counts. In "12 (a) b) S 1" that is index 8, and the letter is at 10. A process that is
  // gone leaves the text empty, which gives 0.
  size_t paren = text.rfind(')');
  if (paren == std::string::npos || paren + 2 >= text.size()) return 0;
  return text[paren + 2];
}

}  // namespace

TEST(LaunchAppTest, TheConverterWritesTheTextBesideThePdf) {
  ProgramFolder prog("copy");
  ASSERT_EQ(prog.initResult(), 0);
  RecordingMessageBoxes boxes;
  const std::string pdf = prog.dir() / "in put.pdf";
  WriteFileBytes(pdf, "\x91\xAA\x92\xE8\r\nreport text");
  ConverterEnd end;
  // Set beforehand so that the check below fails if LaunchApp leaves an old result in place.
  end.overran = true;
  EXPECT_EQ(LaunchApp(pdf.c_str(), 0, boxes, prog.context(), {}, &end), 0);
  EXPECT_FALSE(end.overran);
  EXPECT_EQ(end.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(prog.dir() / "in put.txt"), "\x91\xAA\x92\xE8\r\nreport text");
  EXPECT_TRUE(boxes.boxes().empty());
}

// A converter that gives up tells so by its exit status and on its error
// output, which goes to the file the caller names, on both systems.
TEST(LaunchAppTest, TheConvertersExitStatusAndErrorOutputReachTheCaller) {
  ProgramFolder prog("marked");
  RecordingMessageBoxes boxes;
  const std::string pdf = prog.dir() / "r.pdf";
  WriteFileBytes(pdf, "#half\r\nreport text");
  ConverterEnd end;
  end.errorFile = prog.dir() / "r.err";
  // The result says only that the converter was started; that it gave up half way shows in
  // exitCode alone.
  EXPECT_EQ(LaunchApp(pdf.c_str(), 0, boxes, prog.context(), {}, &end), 0);
  EXPECT_FALSE(end.overran);
  EXPECT_EQ(end.exitCode, 3);
  // Windows's C runtime writes its error output in text mode: CR LF.
  std::string errors = ReadFileBytes(prog.dir() / "r.err");
  errors.erase(std::remove(errors.begin(), errors.end(), '\r'), errors.end());
  EXPECT_EQ(errors, "marked: cannot read page 1\nmarked: stopped half way\n");
}

TEST(LaunchAppTest, ThePathArrivesWholeAndUnchanged) {
  const char* names[] = {
      "a b.pdf", "q\"uote\".pdf", "it's.pdf", "$(touch x).pdf", "`touch x`.pdf", "a;touch x.pdf",
      "new\nline.pdf", "tab\there & | > x.pdf", "\\back\\slash.pdf", "-f.pdf",
  };
  for (const char* name : names) {
    SCOPED_TRACE(name);
    ProgramFolder prog("args");
    RecordingMessageBoxes boxes;
    const std::string pdf = prog.dir() / name;
    EXPECT_EQ(LaunchApp(pdf.c_str(), 0, boxes, prog.context()), 0);
    const std::string work = prog.workFolder();
    // args.txt holds the folder the converter ran in, without the closing separator, then the
    // program and each argument on its own line. A path that was split or requoted would change
    // this text.
    EXPECT_EQ(ReadFileBytes(work + "args.txt"),
              work.substr(0, work.size() - 1) + "\n" + prog.converterPath() + "\n-f\n" + pdf + "\n");
    // Had a shell read the path, $(touch x) or its backquoted form would have made a file x in one
    // of these folders.
    EXPECT_FALSE(FileExists(work + "x"));
    EXPECT_FALSE(FileExists(prog.dir() / "x"));
    EXPECT_FALSE(FileExists("x"));
  }
}

TEST(LaunchAppTest, DebugShowsTheConverterAndItsCommandLine) {
  ProgramFolder prog("args");
  const std::string pdf = prog.dir() / "a b.pdf";
  RecordingMessageBoxes boxes;
  EXPECT_EQ(LaunchApp(pdf.c_str(), 1, boxes, prog.context()), 0);
  ASSERT_EQ(boxes.boxes().size(), 2u);
  EXPECT_EQ(boxes.boxes()[0].kind, MessageKind::kPlain);
  EXPECT_EQ(boxes.boxes()[0].text, prog.converterPath());
  EXPECT_EQ(boxes.boxes()[1].kind, MessageKind::kPlain);
  EXPECT_EQ(boxes.boxes()[1].text, " -f \"" + pdf + "\"");
}

TEST(LaunchAppTest, RefusesWhatCannotStart) {
  struct Case {
    const char* name;
    const char* converter;
    size_t pdfSize;  // 0: a short path
    bool removeWork;
    int result;
  } cases[] = {
      {"no converter", "", 0, false, -1},
      {"work folder gone", "args", 0, true, -1},
      {"command line just fits 1023 bytes", "args", 1023 - 6, false, 0},
      {"command line would not fit", "args", 1024 - 6, false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramFolder prog(c.converter);
    std::string pdf = prog.dir() / "a.pdf";
    // Pads the whole path, folder included, to pdfSize bytes. The command line adds six (two
    // blanks, -f and two quotes): 1017 make 1023, which fit the 1024 byte buffer with the closing
    // null, while 1018 make 1024 and are refused.
    if (c.pdfSize != 0) pdf = prog.folder() + std::string(c.pdfSize - prog.folder().size(), 'p');
    if (c.removeWork) std::filesystem::remove_all(prog.workFolder());
    RecordingMessageBoxes boxes;
    EXPECT_EQ(LaunchApp(pdf.c_str(), 1, boxes, prog.context()), c.result);
    // The converter writes args.txt when it runs, so this proves that a refusal started nothing.
    // The PDF itself is never created, as LaunchApp does not look for it.
    EXPECT_EQ(FileExists(prog.workFolder() + "args.txt"), c.result == 0);
  }
}

TEST(LaunchAppTest, AConverterPastTheLimitIsEndedThere) {
  ProgramFolder prog("sleep");
  RecordingMessageBoxes boxes;
  const std::string pdf = prog.dir() / "a.pdf";
  const auto start = std::chrono::steady_clock::now();
  // The caller is called back all through the wait, so that a window repaints.
  int calls = 0;
  std::chrono::steady_clock::time_point lastCall;
  ConverterEnd end;
  // Passing end is what makes LaunchApp end the converter at the limit instead of leaving it
  // running.
  EXPECT_EQ(LaunchApp(pdf.c_str(), 0, boxes, prog.context(std::chrono::milliseconds(250)),
                      [&] {
                        ++calls;
                        lastCall = std::chrono::steady_clock::now();
                      },
                      &end),
            0);
  const auto waited = std::chrono::steady_clock::now() - start;
  EXPECT_GE(waited, std::chrono::milliseconds(250));
  EXPECT_LT(waited, std::chrono::milliseconds(1650)) << "waited for the converter past the limit";
  EXPECT_TRUE(end.overran);
  EXPECT_NE(end.exitCode, 0);
  EXPECT_GE(calls, 5);
  // Five calls could all come at the start; this shows that they went on until shortly before the
  // limit.
  EXPECT_GE(lastCall - start, std::chrono::milliseconds(200));
  // Ended and reaped: no text of it can come later.
  const int pid = std::stoi(ReadFileBytes(prog.workFolder() + "sleep.pid"));
  // A converter that was ended but not waited for would still show 'Z' here.
  EXPECT_EQ(ProcessState(pid), 0) << "the converter is still there: " << ProcessState(pid);
}

TEST(ShellOpenTest, TheTestHandlerSeesWhatWouldBeOpened) {
  std::vector<std::string> opened;
  SetShellOpenHandlerForTesting([&](const char* path) { opened.push_back(path); });
  const std::string fits = "/" + std::string(1020, 'p');  // 1023 bytes in double quotes
  EXPECT_EQ(ShellOpen("/r/a b \x91\xAA.pdf"), 0);
  EXPECT_EQ(ShellOpen("https://example.org/"), 0);
  EXPECT_EQ(ShellOpen(fits.c_str()), 0);
  // One byte more makes 1024 with the quotes and is dropped before the handler sees it. ShellOpen
  // gives 0 all the same, so only the list tells the difference.
  EXPECT_EQ(ShellOpen((fits + "p").c_str()), 0);
  SetShellOpenHandlerForTesting(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"/r/a b \x91\xAA.pdf", "https://example.org/", fits}));
}

TEST(DeleteIfExistsTest, DeletesOnlyWhatIsThere) {
  TempDir dir;
  WriteFileBytes(dir / "a.txt", "x");
  std::filesystem::create_directory(dir / "folder");
  struct Case {
    const char* name;
    std::string path;
    int result;
    bool thereAfter;
  } cases[] = {
      {"file", dir / "a.txt", 0, false},
      {"absent", dir / "a.txt", 0, false},
      {"not code page 932", dir / "\x81", 0, false},
      {"readable but not removable", dir / "folder", -1, true},
  };
  // The cases run in order on one folder: the second finds a.txt already deleted by the first. A
  // lone \x81 is half a character, so the name has no wide form and counts as absent.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DeleteIfExists(c.path.c_str()), c.result);
    EXPECT_EQ(FileExists(c.path), c.thereAfter);
  }
}
