#include "process/failure_text.h"

#include "platform/codepage.h"
#include "text/cp932.h"

namespace {

struct Words {
  const char* english;
  const char* japanese;
};

const char* Pick(const Words& words, FailureLanguage language) {
  return language == FailureLanguage::kJapanese ? words.japanese : words.english;
}

Words WordsOf(FailureReason reason) {
  switch (reason) {
    case FailureReason::kNone: return {"done", "処理しました"};
    case FailureReason::kNoSpectrumFolder:
      return {"no spectrum folder chosen", "atsフォルダが指定されていません"};
    case FailureReason::kNoPdf: return {"no PDF given", "pdfファイルが指定されていません"};
    case FailureReason::kTextInput:
      return {"a text file, not a PDF", "テキストファイルです（pdfファイルではありません）"};
    case FailureReason::kPathNotNarrow:
      return {"path too long or has characters code page 932 lacks",
              "パスが長すぎるか、コードページ932にない文字を含んでいます"};
    case FailureReason::kConverterMissing:
      return {"the PDF converter could not be started", "pdf変換プログラムを起動できません"};
    case FailureReason::kConverterTimedOut: return {"", ""};  // with the limit, below
    case FailureReason::kConverterFailed:
      return {"not a PDF, or a damaged PDF", "pdfファイルではないか、壊れたpdfファイルです"};
    case FailureReason::kTextNotReproduced:
      return {"cannot reproduce the PDF's characters in order", "pdf の文字の並びを再現できません"};
    case FailureReason::kNoText:
      return {"no text in the PDF (a scanned image?)", "pdfに文字がありません（スキャンした画像ですか？）"};
    case FailureReason::kNoMeasurementValues:
      return {"text without the report's values (not an analysis report?)",
              "文字はありますが、解析レポートの値がありません（解析レポートではありませんか？）"};
    case FailureReason::kValueUnreadable:
      return {"a value of the report could not be read right", "レポートの値を正しく読み取れません"};
    case FailureReason::kNoSpectrumFile:
      return {"no spectrum file found", "マッチするatsファイルが見つかりません"};
    case FailureReason::kNameTooLong: return {"new name too long", "新しいファイル名が長すぎます"};
    case FailureReason::kNameTaken:
      return {"name already taken 99 times", "新しい名前が枝番99まですべて使われています"};
    case FailureReason::kCopyFailed: return {"copy failed", "pdfファイルのコピーに失敗しました"};
    case FailureReason::kSpectrumNameTaken:
      return {"spectrum file's name already taken 99 times", "atsファイルの名前が枝番99まですべて使われています"};
    case FailureReason::kSpectrumCopyFailed:
      return {"spectrum file copy failed", "atsファイルのコピーに失敗しました"};
    case FailureReason::kSummaryNotWritten:
      return {"summary row not written", "サマリcsvに行を書き込めませんでした"};
    case FailureReason::kReportCsvNotWritten:
      return {"per-report CSV not written", "ファイル毎のcsvファイルを書き込めませんでした"};
    case FailureReason::kSummaryNotOurs:
      return {"summary file not in this program's form", "同じ名前のサマリcsvがこのプログラムの形ではありません"};
    case FailureReason::kSameFile:
      return {"the same file as another input", "ほかに指定したファイルと同じファイルです"};
    case FailureReason::kJournalNotWritten:
      return {"no journal could be written", "処理の記録を書けないため、処理しませんでした"};
    case FailureReason::kInWatchedInbox:
      return {"lies in a watched inbox: leave it to the watch (move it out of the folder to process it by hand)",
              "見張りが取り込むフォルダにあります。見張りに処理させてください（手で処理するにはフォルダの外へ移してください）"};
  }
  return {"failed", "失敗しました"};
}

// A code page 932 text of the report in UTF-8: a character that does not
// convert shows as '?'.
std::string ReportTextInUtf8(std::string_view cp932) {
  std::string utf8;
  for (size_t i = 0; i < cp932.size();) {
    const size_t length = Cp932CharLength(cp932, i);
    auto wide = Cp932ToUtf16(cp932.substr(i, length));
    auto piece = wide ? Utf16ToUtf8(*wide) : std::nullopt;
    utf8 += piece && !piece->empty() ? *piece : std::string("?");
    i += length;
  }
  return utf8;
}

}  // namespace

std::string ValueFaultText(const ValueFault& fault, FailureLanguage language) {
  const std::string line = ReportTextInUtf8(fault.line);
  const bool japanese = language == FailureLanguage::kJapanese;
  switch (fault.kind) {
    case ValueFaultKind::kNone: return japanese ? "値を読み取りました" : "every value read";
    case ValueFaultKind::kLineMissing: return japanese ? line + " の行がありません" : "no " + line + " line";
    case ValueFaultKind::kUnreadable: break;
  }
  const std::string found = ReportTextInUtf8(fault.found);
  return japanese ? line + " の値「" + found + "」を読めません" : "cannot read the value \"" + found + "\" of " + line;
}

std::string FailureText(FailureReason reason, const ValueFault& fault, const ProcessContext& context,
                        FailureLanguage language) {
  if (reason == FailureReason::kValueUnreadable && !fault.ok()) return ValueFaultText(fault, language);
  return FailureText(reason, context, language);
}

std::string FailureText(FailureReason reason, const ProcessContext& context, FailureLanguage language) {
  if (reason == FailureReason::kConverterTimedOut) {
    // The limit is whole seconds except in tests.
    const auto ms = context.converterTimeLimit.count();
    const bool whole = ms % 1000 == 0;
    const std::string amount = std::to_string(whole ? ms / 1000 : ms);
    return language == FailureLanguage::kJapanese
               ? "pdf変換が " + amount + (whole ? " 秒" : " ミリ秒") + "以内に終わりませんでした"
               : "converter took longer than " + amount + (whole ? " s" : " ms");
  }
  return Pick(WordsOf(reason), language);
}

std::string FailureTextOfLogLine(std::string_view logText, FailureLanguage language) {
  constexpr std::string_view kErr = "## ERR : ";
  if (logText.substr(0, kErr.size()) != kErr) return std::string();
  // Its reason holds text of the report, which may be anything: known by
  // where the step stands, not by a search.
  constexpr std::string_view kValueCheck = "## ERR : DoProcess() / CheckReportValues() : ";
  if (logText.substr(0, kValueCheck.size()) == kValueCheck)
    return Pick(WordsOf(FailureReason::kValueUnreadable), language);
  // The step a line names, in the order the processing takes them.
  static const struct {
    std::string_view step;
    Words words;
  } kSteps[] = {
      {"g_ParamRec.atsFolderPath", WordsOf(FailureReason::kNoSpectrumFolder)},
      {"m_PDFFilePath[0]", WordsOf(FailureReason::kNoPdf)},
      {"txt input refused", WordsOf(FailureReason::kTextInput)},
      {"WideToSjis()", WordsOf(FailureReason::kPathNotNarrow)},
      {"LaunchApp() : ended at the time limit", {"the PDF converter ran past its time limit", "pdf変換が制限時間内に終わりませんでした"}},
      {"LaunchApp() : no folder", WordsOf(FailureReason::kConverterMissing)},
      {"cannot reproduce the PDF's characters in order", WordsOf(FailureReason::kTextNotReproduced)},
      {"LaunchApp() : ", WordsOf(FailureReason::kConverterFailed)},  // its error status, with its words
      {"LaunchApp()", WordsOf(FailureReason::kConverterMissing)},
      {"text file in the way", {"a text file of the PDF's name is in the way", "pdfと同じ名前のテキストファイルを退避できません"}},
      {"GetPdfTxtMeasureInfo()",
       {"no report values could be read (not a PDF, a damaged or image-only PDF, or not an analysis report)",
        "pdfから報告書の値を読み取れません（pdfでない、壊れている、文字のない画像だけのpdf、または解析レポートではない）"}},
      {"FindATSFile()", WordsOf(FailureReason::kNoSpectrumFile)},
      {"path too long", WordsOf(FailureReason::kNameTooLong)},
      {"CopyFile2()-A", WordsOf(FailureReason::kCopyFailed)},
      {"CopyFile2()-B", WordsOf(FailureReason::kSpectrumCopyFailed)},
      {"WriteSummaryCSV()", WordsOf(FailureReason::kSummaryNotWritten)},
      {"named like a summary", WordsOf(FailureReason::kReportCsvNotWritten)},
      {"WriteResultCSV()", WordsOf(FailureReason::kReportCsvNotWritten)},
      {"journal not written, report goes on", {"", ""}},  // an older version's line: the report went on
      {"journal not written", WordsOf(FailureReason::kJournalNotWritten)},
      {"in a watched inbox", WordsOf(FailureReason::kInWatchedInbox)},
  };
  for (const auto& s : kSteps) {
    if (logText.find(s.step) != std::string_view::npos) return Pick(s.words, language);
  }
  return Pick({"failed", "失敗しました"}, language);
}
