/*
 * Turns the messages, questions and progress of a processing run into terminal text. For each
 * report ShowProgress writes the beginning of a line on stderr and ShowReportOutcome completes it,
 * so the two share their conditions for writing and have to be called in that order. A question
 * ends as OK or Cancel, and whatever is not a clear yes becomes a Cancel. The free functions
 * supply the words for a failed report and for a second instance.
 */
#include "cli/cli_view.h"

#include <iostream>
#include <string>

#include "platform/autostart.h"
#include "platform/codepage.h"
#include "platform/stop_request.h"
#include "process/failure_text.h"
#include "process/processing.h"

namespace {
// Text that cannot be converted becomes a single "?", so a message line is still written.
std::string Utf8(std::u16string_view text) { return Utf16ToUtf8(text).value_or(std::string("?")); }
}  // namespace

MessageAnswer CliView::ShowMessage(MessageKind kind, std::u16string_view text) {
  switch (kind) {
    case MessageKind::kError:
      m_Term.err << Utf8(text) << "\n";
      return MessageAnswer::kOk;
    case MessageKind::kInformation:
    case MessageKind::kPlain:
      if (!m_Quiet) m_Term.out << Utf8(text) << "\n";
      return MessageAnswer::kOk;
    case MessageKind::kQuestion:
      break;
  }
  // Tested before the terminal: with --yes a run without a terminal gets its OK too, and the
  // question is not written at all.
  if (m_AnswerYes) return MessageAnswer::kOk;
  if (!m_Term.inIsTerminal) {
    m_Term.err << Utf8(text) << "\n"
               << m_Term.say("-> Cancel (no terminal to ask on; --yes answers OK)",
                             "-> キャンセル（問い合わせる端末がありません。--yes でOKと答えます）")
               << "\n";
    return MessageAnswer::kCancel;
  }
  // The prompt goes to stderr, so redirected standard output stays free of it. It has no line
  // break, hence the flush before the read.
  m_Term.err << Utf8(text) << " [y/N] " << std::flush;
  std::string answer;
  // Ctrl-C at the question ends the read: a Cancel.
  if (!std::getline(m_Term.in, answer) || StopRequested()) return MessageAnswer::kCancel;
  // Only these three spellings mean OK. An empty line, "Yes" or "YES" is a Cancel, which fits the
  // capital N in the prompt.
  return (answer == "y" || answer == "Y" || answer == "yes") ? MessageAnswer::kOk : MessageAnswer::kCancel;
}

void CliView::ShowProgress(int index, int total, std::u16string_view file) {
  // index counts from 0, so the first of three reports shows as [1/3]. A call with index equal to
  // total has no report to name and writes nothing.
  if (!m_Term.errIsTerminal || !m_ShowNames || index >= total) return;
  // The line ends once the report is done, with its new name.
  m_Term.err << "[" << (index + 1) << "/" << total << "] " << Utf8(file) << std::flush;
}

std::string CliFailureText(FailureReason reason, const ValueFault& fault, const ProcessContext& context,
                           const CliText& say) {
  std::string text = FailureText(reason, fault, context, CliFailureLanguage(say));
  if (reason == FailureReason::kNoSpectrumFile)
    text += say(" (to process it without its spectrum file: --no-pairing)", "（atsファイルなしで処理するには --no-pairing）");
  return text;
}

void CliView::ShowReportOutcome(std::u16string_view file, int status, std::string_view newPdf, FailureReason failure,
                                const ValueFault& fault) {
  (void)file;
  // The same two conditions as in ShowProgress; if they differed, endings would appear without the
  // line they belong to.
  if (!m_Term.errIsTerminal || !m_ShowNames) return;
  if (status == 0) {
    auto wide = Cp932ToUtf16(newPdf);
    std::u16string name = wide.value_or(u"?");
    // The path is cut after the conversion to UTF-16 because in code page 932 the second byte of a
    // character can equal a backslash: 表 is 95 5C. Cutting the raw bytes could split such a name.
    // A path without a separator is kept whole.
    const size_t slash = name.find_last_of(u"/\\");
    if (slash != std::u16string::npos) name.erase(0, slash + 1);
    m_Term.err << " -> " << Utf8(name);
  } else if (status == kReportSkipped) {
    m_Term.err << ": " << m_Term.say("taken by another run", "ほかの実行が処理中または処理済み");
  } else if (status == kReportCounted) {
    m_Term.err << ": " << m_Term.say("counted before, skipped", "処理済みのため飛ばしました");
  } else if (status == kReportStopped) {
    m_Term.err << ": " << m_Term.say("not done (stopped)", "中止したため処理していません");
  } else if (m_Context != nullptr) {
    // Said as it happens: a long batch's first failure is not left for its end.
    m_Term.err << ": " << m_Term.say("failed: {1}", "失敗: {1}", {CliFailureText(failure, fault, *m_Context, m_Term.say)});
  } else {
    m_Term.err << ": " << m_Term.say("failed", "失敗");
  }
  m_Term.err << "\n" << std::flush;
}

bool CliView::CancelRequested() { return StopRequested(); }

SecondInstanceWords CliSecondInstanceWords(const CliText& say) {
  if (say.japanese()) return {};
  // The lambda captures nothing, so it may be kept longer than say.
  return [](const RunningInstance& running) {
    std::string text = "Nelvarin is already running; only one instance may run at a time, so this one ends.";
    // Details are added only when the process number is known. With number 412 and no command, the
    // program's name stands in before "(process 412)".
    if (!running.pid.empty()) {
      text += "\n\nRunning: " + (running.command.empty() ? std::string("Nelvarin") : running.command) + " (process " +
              running.pid + ")";
      // The unattended station holds the lock for as long as it runs.
      if (running.IsWatch()) text += "\nStop the watch before using this; " + std::string(kStopStationHintEnglish);
    }
    return Utf8ToUtf16(text).value_or(u"?");
  };
}
