#pragma once
// A failed report's step in plain words, for the people who read it: the
// dialog's details (always Japanese, as every text of the program), and
// nelvarin-cli's summaries, dry run and watch lines in the terminal's language.

#include <string>
#include <string_view>

#include "process/processing.h"

enum class FailureLanguage { kEnglish, kJapanese };

// The step in words (UTF-8).
std::string FailureText(FailureReason reason, const ProcessContext& context,
                        FailureLanguage language = FailureLanguage::kJapanese);

// The same, with the value that could not be read named when the reason is
// kValueUnreadable: "Cs-137 の値「ND」を読めません".
std::string FailureText(FailureReason reason, const ValueFault& fault, const ProcessContext& context,
                        FailureLanguage language = FailureLanguage::kJapanese);

// A fault of the value check in words (UTF-8): the line and the text found.
std::string ValueFaultText(const ValueFault& fault, FailureLanguage language = FailureLanguage::kJapanese);

// The words of a failed report's outcome: its reason, with the value named
// for kValueUnreadable and the limit for kConverterTimedOut. The same for
// every front end: the dialog's details, the command line, _failed.txt and,
// through the run record, the month page.
std::string FailureText(const ReportOutcome& outcome, const ProcessContext& context,
                        FailureLanguage language = FailureLanguage::kJapanese);
