/*
 * Turns a failed report's reason into one text, Japanese or English. The overload taking a
 * ReportOutcome unpacks it for the one taking a ValueFault, which goes either to ValueFaultText or
 * to the overload without a fault. That last one builds the time limit text itself and looks the
 * other reasons up through WordsOfReason.
 */
#include "process/failure_text.h"

#include "process/report_outcome.h"

namespace {

struct Words {
  const char* english;
  const char* japanese;
};

const char* Pick(const Words& words, FailureLanguage language) {
  return language == FailureLanguage::kJapanese ? words.japanese : words.english;
}

Words WordsOf(FailureReason reason) {
  const ReasonWords& row = WordsOfReason(reason);
  return {row.english, row.japanese};
}

}  // namespace

std::string ValueFaultText(const ValueFault& fault, FailureLanguage language) {
  const std::string line = DetailText(fault.line);
  const bool japanese = language == FailureLanguage::kJapanese;
  switch (fault.kind) {
    case ValueFaultKind::kNone: return japanese ? "値を読み取りました" : "every value read";
    case ValueFaultKind::kLineMissing: return japanese ? line + " の行がありません" : "no " + line + " line";
    // Leaves the switch because only this kind quotes fault.found as well as the line.
    case ValueFaultKind::kUnreadable: break;
  }
  const std::string found = DetailText(fault.found);
  return japanese ? line + " の値「" + found + "」を読めません" : "cannot read the value \"" + found + "\" of " + line;
}

std::string FailureText(FailureReason reason, const ValueFault& fault, const ProcessContext& context,
                        FailureLanguage language) {
  // Without a recorded fault the general words are used, since ValueFaultText would have only
  // "every value read" to say about a failed report.
  if (reason == FailureReason::kValueUnreadable && !fault.ok()) return ValueFaultText(fault, language);
  return FailureText(reason, context, language);
}

std::string FailureText(FailureReason reason, const ProcessContext& context, FailureLanguage language) {
  if (reason == FailureReason::kConverterTimedOut) {
    // The limit is whole seconds except in tests.
    const auto ms = context.converterTimeLimit.count();
    // 10000 ms becomes "10 s", while 1500 ms stays "1500 ms" because the division would cut it to
    // 1.
    const bool whole = ms % 1000 == 0;
    const std::string amount = std::to_string(whole ? ms / 1000 : ms);
    return language == FailureLanguage::kJapanese
               ? "pdf変換が " + amount + (whole ? " 秒" : " ミリ秒") + "以内に終わりませんでした"
               : "converter took longer than " + amount + (whole ? " s" : " ms");
  }
  return Pick(WordsOf(reason), language);
}

std::string FailureText(const ReportOutcome& outcome, const ProcessContext& context, FailureLanguage language) {
  return FailureText(outcome.failure, outcome.valueFault, context, language);
}
