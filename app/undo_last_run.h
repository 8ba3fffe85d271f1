#pragma once
// The texts of the dialog's "直前の処理を元に戻す...", in one place: the
// question that says what a run's undo will take back, and the outcome box.
// CNelvarinDlg::OnUndoLastRun shows them.

#include <string>
#include <string_view>

#include "process/run_record.h"
#include "process/undo.h"

inline constexpr std::u16string_view kNothingToUndo = u"元に戻せる処理はありません。";

// The question before run is taken back: the run, what preview (a dry run
// of its undo) would take back, counted by kind, what it would leave, and
// the folders.
std::u16string UndoQuestionText(const RunRecord& run, const UndoOutcome& preview);

// The outcome box: what was taken back, counted by kind, and each item left
// as it is with its reason (the first few; the details hold them all).
std::u16string UndoOutcomeText(const UndoOutcome& outcome);
// The outcome box's details: every item left and every item taken back.
std::u16string UndoOutcomeDetails(const UndoOutcome& outcome);
