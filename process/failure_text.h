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

// The words for an error line of the processing log (its text, code page 932,
// without time stamp and number); empty for a line that is no report's failure.
// The log names the failing step, not always its cause: a text that could not
// be read says so without telling an image-only PDF from a damaged one.
std::string FailureTextOfLogLine(std::string_view logText, FailureLanguage language = FailureLanguage::kJapanese);
