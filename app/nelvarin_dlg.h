#pragma once
// The main dialog's logic, without a toolkit.
//
// How a dropped report goes through the program:
//   A front end (qt/) turns a drop into OnDropFiles(paths). That reads the
//   controls into the option members and hands the drop, with a settings
//   value made of the members and the stored spectrum folder
//   (ProcessSettings, process/process_settings.h) and the program's folders
//   and log (ProcessContext), to ProcessBatch (process/process_batch.cpp),
//   which nelvarin-cli calls directly with settings of its own. ProcessBatch
//   logs, asks "本当に実行するのけ？", keeps the paths that end in "pdf" (at
//   most 512), may switch showing PDFs off for this batch, and hands each
//   path to ProcessReport (process/process_report.cpp), which reads nothing but
//   its arguments. DoProcess is the same for m_PDFFilePath. ProcessReport
//     - runs the converter with LaunchApp (process/launch.h) on a second name
//       of the PDF in the work folder (process/conversion_folder.h), so the
//       report's text never lands beside the PDF,
//     - reads it into a MeasureInfo with GetPdfTxtMeasureInfo (report/),
//     - with pairing on, reads the spectrum file the report names with
//       ReadATSHeader or searches the spectrum folder with FindATSFile
//       (spectrum/),
//     - makes the new name, normalises it (text/text_utils.h) and copies the
//       PDF there with CopyFile2 (process/unique_copy.h), which never
//       overwrites; only then deletes the input PDF,
//     - copies the spectrum file under the same name,
//     - appends the row to the month's summary CSV and, when asked, writes the
//       per-report CSV (output/result_csv.h),
//     - opens the renamed PDF with ShellOpen, and logs every step
//       (output/process_log.h).
//   ProcessBatch finally shows how many reports were processed and logs it;
//   the dialog keeps the counts (m_Last...).

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "app/dialog_controls.h"
#include "app/dialog_view.h"
#include "app/param_rec.h"
#include "app/startup.h"
#include "process/processing.h"
#include "text/fixed_text.h"

class CNelvarinDlg {
 public:
  // Takes what start-up (StartApp) prepared: the stored settings, copied into
  // the option members, and the program's folders and log. Messages go to
  // view.
  CNelvarinDlg(DialogView& view, AppContext app);

  // The command line (code page 932) as the one path to process.
  void SetCommandLinePath(const char* commandLine);
  // The whole command line as the platform gives it. A line that code page
  // 932 cannot hold (too long, or a character it lacks) is refused with a
  // message, and false is returned: nothing is to be processed then.
  bool SetCommandLine(std::u16string_view commandLine);
  // The command line both whole (as SetCommandLine takes it) and split into
  // its arguments as the platform splits them. Several arguments are a batch,
  // as Explorer and "送る" hand over several files, unless the whole line
  // names one file with blanks that was given without quotes. Returns what
  // SetCommandLine returns.
  bool SetCommandLineArguments(std::u16string_view whole, const std::vector<std::u16string>& args);

  // The dialog's initialisation: controls shown, folder label set, and the
  // one-shot processing when a path was given. Returns true.
  bool OnInitDialog();

  // One report, m_PDFFilePath; 0 on success, -1 on failure, kReportSkipped
  // when another run holds it.
  int DoProcess(int interactive);

  // A drop of files (full paths, UTF-16, in the shell's order).
  void OnDropFiles(const std::vector<std::u16string>& paths);

  // A click on a control of the template, as its button-clicked message
  // names it: the control's handler runs. Ids without one are ignored.
  void OnClicked(ControlId id);

  void OnBnClickedShowPdf();
  void OnBnClickedDebug();
  void OnBnClickedAtsPairing();
  void OnBnClickedRenameMode();
  void OnBnClickedDuplicateMode();
  void OnBnClickedPerReportCsv();
  void OnBnClickedSelect();
  void SelectATSFile();
  void OnBnClickedDebugButton();
  void OnBnClickedAbout();
  // The context menu's "集計レポートを表示...": asks for a folder (starting at
  // the last report's) and one of its months, writes that month's page beside
  // its summaries and opens it in the desktop's browser. 0 when opened or
  // cancelled, -1 after a message (a failure, or where the unopened page is).
  int OnShowMonthPage();
  // The folder of the last report processed (UTF-16), empty before any.
  std::u16string MonthPageStartFolder() const;
  // The context menu's "直前の処理を元に戻す...": the newest run that is not
  // taken back yet (a second choice steps further back), after a question
  // that says what will be taken back, with an outcome box like a batch's.
  // 0 when taken back whole or cancelled, -1 when something was left as it
  // is or there was nothing to take back.
  int OnUndoLastRun();
  // Whether the menu entry has anything to take back.
  bool CanUndoLastRun() const;

  // Data exchange with the controls: true reads them into the members.
  void UpdateData(bool saveAndValidate);

  // What a run started now gets: the option members with the stored spectrum
  // folder, and the program's folders and log.
  ProcessSettings CurrentSettings() const;
  ProcessContext CurrentContext() const;

  FixedText<1024> m_PDFFilePath;
  int m_ShowPDF = 1;
  int m_Debug = 0;
  int m_ATSPairing = 0;
  int m_RenameMode = 0;
  int m_DuplicateMode = 0;
  int m_PerReportCSV = 0;

  // The files of a command line of several arguments (full paths), processed
  // as a drop of them at initialisation.
  std::vector<std::u16string> m_CommandLineBatch;
  // The one-shot start's outcome as the program's exit status: 0 when every
  // report it was given was processed (or was another run's), 1 otherwise.
  int m_ExitStatus = 0;

  // The outcome of the last OnDropFiles, for front ends that report it.
  int m_LastFoundCount = 0;
  int m_LastDoneCount = 0;
  bool m_LastDropCancelled = false;
  int m_LastSkippedCount = 0;
  int m_LastCountedCount = 0;  // left as counted before (not in m_LastFoundCount)

  // The settings record the dialog shows and saves (the preference file's
  // image), and the folders and log of the run; reports that a killed run
  // left half done and this start completed are in completedAtStart.
  ParamRec m_ParamRec;
  ProcessContext m_Context;

  // How long the converter may take for each report.
  std::chrono::milliseconds m_ConverterTimeLimit = kConverterTimeLimit;

 private:
  void StoreSetting(int8_t ParamRec::*field, int CNelvarinDlg::*member);
  // One-shot processing of m_PDFFilePath, and of m_CommandLineBatch.
  void RunOneShot();
  void RunCommandLineBatch();

  // The renamed PDF of the last DoProcess that placed its report.
  FixedText<1024> m_LastNewPdf;

  DialogView& m_View;
};
