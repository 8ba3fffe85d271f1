#pragma once
// A program folder of the test's own, as the installed program has it:
// <temp>/nelvarin (the program file, which need not exist), <temp>/xdoc2txt/
// with one of the test converters under the converter's name, and the work
// folder made by WorkOutFolders.

#include <chrono>
#include <filesystem>
#include <string>

#include "app/folders.h"
#include "process/process_settings.h"
#include "platform/codepage.h"
#include "platform/process.h"
#include "test/temp_dir.h"

// The test converters, built with the tests:
//   copy  - writes the PDF's bytes to the PDF's path with the extension "txt"
//   slowcopy - the same after 150 ms
//   sleep - writes its pid to "sleep.pid" in its current folder, sleeps 2 s
//   slow  - as copy, after a second
//   gate  - writes its pid to "gate.pid" and the PDF's path to "gate.started"
//           in its current folder, then as copy once "gate.open" is there
//           (a minute at most)
//   marked - does what the PDF's first line asks ("#sleep", "#notext",
//           "#half": a text of half the bytes and exit status 3), else as copy
//   args  - writes its current folder and then its arguments, one a line, to
//           "args.txt" in its current folder
inline std::string TestConverterPath(const std::string& name) {
#ifdef _WIN32
  return std::string(NELVARIN_TEST_CONVERTERS_DIR) + "/" + name + ".exe";
#else
  return std::string(NELVARIN_TEST_CONVERTERS_DIR) + "/" + name;
#endif
}

class ProgramFolder {
 public:
  // converter: "copy", "slowcopy", "sleep", "args", "gate", or empty for no converter at all.
  explicit ProgramFolder(const std::string& converter = "copy") {
    if (!converter.empty()) {
      std::filesystem::create_directory(m_dir / "xdoc2txt");
      std::filesystem::copy_file(TestConverterPath(converter), converterPath());
    }
    m_initResult = WorkOutFolders(programFile(), m_folders);
  }
  ProgramFolder(const ProgramFolder&) = delete;
  ProgramFolder& operator=(const ProgramFolder&) = delete;

  int initResult() const { return m_initResult; }
  // The program file the folders are worked out from (it need not exist).
  std::u16string programFile() const { return Utf8ToUtf16(m_dir / "nelvarin").value(); }
  const ProgramFolders& folders() const { return m_folders; }
  // The folders as a run gets them, with the log in the work folder.
  ProcessContext context(std::chrono::milliseconds converterTimeLimit = kConverterTimeLimit) const {
    ProcessContext c;
    c.folders = m_folders;
    c.log = ProcessLog::InFolder(c.folders.workFolder.view());
    c.converterTimeLimit = converterTimeLimit;
    return c;
  }
  const TempDir& dir() const { return m_dir; }
  // Folders end with the separator, as the system's folder texts do.
  std::string folder() const { return m_dir.folder(); }
  std::string workFolder() const { return m_dir.folder() + "work" + m_dir.folder().back(); }
  std::string converterPath() const { return m_dir / ("xdoc2txt" + TempDir::Sep() + kConverterProgramName); }

 private:
  TempDir m_dir;
  ProgramFolders m_folders;
  int m_initResult = -1;
};
