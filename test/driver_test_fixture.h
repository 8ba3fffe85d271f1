#pragma once
// A program folder with the "copy" test converter, a reports folder and a
// spectrum folder on the real disk, a fixed clock, and a record of what the
// desktop was asked to open.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/nelvarin_dlg.h"
#include "app/param_rec.h"
#include "platform/clock.h"
#include "process/launch.h"
#include "test/program_folder.h"
#include "test/report_fixture.h"
#include "test/scripted_view.h"
#include "test/seams.h"

inline LocalTime FixedTestClock() { return LocalTime{2012, 4, 8, 9, 5, 3}; }

class DriverTest : public testing::Test {
 public:
  void SetUp() override {
    SetClockForTesting(&FixedTestClock);
    SetShellOpenHandlerForTesting([this](const char* path) { opened.push_back(path); });
    std::filesystem::create_directory(data.path() / "reports");
    std::filesystem::create_directory(data.path() / "spectra");
    UseConverter("copy");
  }
  void TearDown() override {
    SetClockForTesting(nullptr);
    SetShellOpenHandlerForTesting({});
  }

  // A program folder with the given test converter ("" for none), and the
  // dialog started on it.
  void UseConverter(const std::string& converter) {
    dlg.reset();
    prog.reset();
    prog = std::make_unique<ProgramFolder>(converter);
    programFile = Utf8ToUtf16(prog->folder() + "nelvarin").value();
    dlg = std::make_unique<CNelvarinDlg>(view, PrepareApp(view, programFile));
  }

  std::string Reports() const { return data.folder() + "reports" + TempDir::Sep(); }
  std::string Spectra() const { return data.folder() + "spectra/"; }
  std::string Work() const { return prog->workFolder(); }

  void SetSpectrumFolder(const std::string& folder) {
    std::memset(dlg->m_ParamRec.atsFolderPath, 0, sizeof dlg->m_ParamRec.atsFolderPath);
    std::memcpy(dlg->m_ParamRec.atsFolderPath, folder.data(), folder.size());
  }

  // Writes a report "PDF" into the reports folder and makes it the one to process.
  std::string PutReport(const std::string& name, const ReportFields& content = {}) {
    std::string path = Reports() + name;
    WriteFileBytes(path, ReportText(content));
    dlg->m_PDFFilePath.Assign(path);
    return path;
  }

  TempDir data;
  ScriptedView view;
  std::vector<std::string> opened;
  std::unique_ptr<ProgramFolder> prog;
  std::u16string programFile;
  std::unique_ptr<CNelvarinDlg> dlg;
};
