#pragma once
// What the main dialog's logic needs of a front end: what the processing
// needs (process/process_view.h), and the controls, the open-file dialog and
// the about box. The Qt dialog (qt/), the Win32 dialog (win/) and the tests
// implement it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "process/process_view.h"

// The six setting controls as values: check boxes 0 or 1, radio groups the
// position of the selected button, -1 when none is selected.
struct ControlValues {
  int showPdf = 1;        // check box 1003
  int debug = 0;          // check box 1004
  int atsPairing = 0;     // check box 1007
  int renameMode = 0;     // radio group 1008-1010
  int duplicateMode = 0;  // radio group 1011-1012
  int perReportCsv = 0;   // check box 1006
};

class DialogView : public ProcessView {
 public:
  // Data exchange, saving direction: the controls as they are shown.
  virtual ControlValues ReadControls() = 0;
  // Data exchange, showing direction.
  virtual void WriteControls(const ControlValues& values) = 0;
  // Label 1001, the spectrum folder.
  virtual void SetFolderLabel(std::u16string_view text) = 0;
  // The open-file dialog with a filter of the form "desc|pattern|...||",
  // showing startFolder first (the current folder when it is empty); the
  // chosen file's full path, or nothing when cancelled.
  virtual std::optional<std::u16string> AskOpenFile(std::u16string_view filter, std::u16string_view startFolder) = 0;
  virtual void ShowAboutBox() = 0;
  // A folder dialog opened at startFolder (empty: the toolkit's choice); the
  // chosen folder's full path, or nothing when cancelled.
  virtual std::optional<std::u16string> AskFolder(std::u16string_view startFolder) {
    (void)startFolder;
    return std::nullopt;
  }
  // Which of months (their names, oldest first) the month page shows, the
  // one at preselected offered; the chosen one's position, or nothing when
  // cancelled. A front end without the question takes the one offered.
  virtual std::optional<size_t> AskMonth(const std::vector<std::u16string>& months, size_t preselected) {
    (void)months;
    return preselected;
  }
  // Ends the modal run (one-shot processing at start-up).
  virtual void EndDialog() {}
  // The one-shot processing of file (the command line's report) begins and
  // ends. The dialog is not shown in one-shot mode, so a window front end
  // shows in between that the report is being worked on.
  virtual void BeginOneShot(std::u16string_view file) { (void)file; }
  virtual void EndOneShot() {}
  // After the one-shot processing: what became of the report, told briefly
  // (the program ends right after). A box by default; a front end may show
  // it for a moment without waiting for the user.
  virtual void ShowOneShotOutcome(std::u16string_view text) { ShowMessage(MessageKind::kInformation, text); }
  // The wait cursor, the progress of a batch, bringing the window to the
  // front and repainting during a conversion come from ProcessView.
};
