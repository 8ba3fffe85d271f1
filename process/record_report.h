#pragma once
// The last stage of a report's road: its outcome kept in the run's record,
// and the words a person who started this one report reads.

#include <string>
#include <string_view>

#include "process/processing.h"

// Keeps the outcome of report input (code page 932) in batch's run record:
// a done report's files (for undo), a failure's reason, words and detail,
// a skip. A waiting or stopped report is nobody's outcome yet. Without a
// batch or a record, nothing.
void RecordOutcome(const ReportOutcome& outcome, std::string_view input, const ProcessContext& context,
                   ReportBatch* batch);

// The message box of a failed report: the reason's box text, then what the
// person needs to act on it on a line of its own (the value that could not
// be read, the summary that is not ours, or the report's file name when the
// text says only that reading failed).
std::u16string FailureBoxText(const ReportOutcome& outcome, std::string_view input);
