#pragma once
// What the processing needs of a front end while it runs: message boxes, the
// wait cursor, the progress of a batch, a chance to repaint during a long
// conversion, and the user's wish to stop. The dialog's view (app/) extends
// it with the controls; a headless run implements just this.

#include <string_view>

#include "process/message_box.h"

enum class FailureReason;  // process/processing.h
struct ValueFault;         // report/value_check.h

class ProcessView : public MessageBoxes {
 public:
  virtual void BeginWaitCursor() {}
  virtual void EndWaitCursor() {}
  // The drop came from another program's window.
  virtual void BringToForeground() {}
  // Called before each report of a batch (index counts from 0) and once more
  // with index == total when the batch is over.
  virtual void ShowProgress(int index, int total, std::u16string_view file) {
    (void)index, (void)total, (void)file;
  }
  // Called after each report of a batch with its status (as ReportOutcome's),
  // the renamed PDF's path (code page 932; empty when none) and, for a
  // failure, its step, so that a view can say it as it happens.
  virtual void ShowReportOutcome(std::u16string_view file, int status, std::string_view newPdf, FailureReason failure,
                                 const ValueFault& fault) {
    (void)file, (void)status, (void)newPdf, (void)failure, (void)fault;
  }
  // Called every few milliseconds while a report's converter runs, so that a
  // window can repaint during a long conversion (and notice a Cancel).
  virtual void KeepResponsive() {}
  // Asked before each report of a batch: true once the user wants the batch
  // stopped (a Cancel button, Ctrl-C). The report under way always finishes
  // its steps first; the rest are not started.
  virtual bool CancelRequested() { return false; }
};
