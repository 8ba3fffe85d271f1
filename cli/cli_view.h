#pragma once
// The dialog's front end on a terminal: message boxes become lines (errors on
// stderr, everything else on stdout), questions are asked (y/N) on a terminal
// or answered by --yes, and the progress goes to a terminal's stderr.

#include "app/startup.h"
#include "cli/cli_text.h"
#include "cli/process_command.h"
#include "process/process_view.h"

// The message of a second instance in the terminal's language: the
// program's own Japanese one under a Japanese locale, else in English.
SecondInstanceWords CliSecondInstanceWords(const CliText& say);

class CliView : public ProcessView {
 public:
  // showNames: on a terminal, a line on stderr for each report of a batch as
  // it goes: "[n/total] path -> new name", or that it failed. quiet: no
  // information either (the batch's end text); errors are still written.
  CliView(Terminal& term, bool answerYes, bool showNames = false, bool quiet = false)
      : m_Term(term), m_AnswerYes(answerYes), m_ShowNames(showNames), m_Quiet(quiet) {}

  MessageAnswer ShowMessage(MessageKind kind, std::u16string_view text) override;
  void ShowProgress(int index, int total, std::u16string_view file) override;
  void ShowReportOutcome(std::u16string_view file, int status, std::string_view newPdf, FailureReason failure,
                         const ValueFault& fault) override;
  // The run's context, for the words of a failure (the converter's limit).
  void SetContext(const ProcessContext* context) { m_Context = context; }
  // Ctrl-C or SIGTERM while the batch runs (platform/stop_request.h).
  bool CancelRequested() override;

 private:
  Terminal& m_Term;
  bool m_AnswerYes;
  bool m_ShowNames;
  bool m_Quiet;
  const ProcessContext* m_Context = nullptr;
};

// A failed report's step in the terminal's language, with how to go on where
// the command line has a way: a report without its spectrum file is
// processed with --no-pairing.
std::string CliFailureText(FailureReason reason, const ValueFault& fault, const ProcessContext& context,
                           const CliText& say);
