/*
 * Keeps the one table that ties each failure reason to its record key, its English and Japanese
 * words and its box text, and looks rows up from either side. WordsOfReason goes from the enum
 * value to the row by position, FailureReasonFromKey from a recorded key back to the enum by
 * search, and both fall back to kNone. DetailText stands apart from the table: it turns code page
 * 932 text into UTF-8 for a failure's detail. Nothing here changes after start-up, so the
 * functions need no order of calls.
 */
#include "process/report_outcome.h"

#include "platform/codepage.h"
#include "text/cp932.h"

namespace {

// One row per reason, in the enum's order. The words are what every front
// end says for the reason; the box is the message a person who started the
// one report reads. The converter's time limit is added to its words where
// they are said (failure_text.cpp), as only the run knows it.
const ReasonWords kReasons[] = {
    {FailureReason::kNone, "done", "done", "処理しました", u""},
    {FailureReason::kNoSpectrumFolder, "no-spectrum-folder", "no spectrum folder chosen",
     "atsフォルダが指定されていません", u"atsフォルダが指定されていません。"},
    {FailureReason::kNoPdf, "no-pdf", "no PDF given", "pdfファイルが指定されていません",
     u"pdfファイルが指定されていません。"},
    {FailureReason::kTextInput, "text-input", "a text file, not a PDF",
     "テキストファイルです（pdfファイルではありません）",
     u"テキストファイルは処理できません。pdfファイルを指定してください。"},
    {FailureReason::kPathNotNarrow, "path-not-narrow", "path too long or has characters code page 932 lacks",
     "パスが長すぎるか、コードページ932にない文字を含んでいます",
     u"パスが長すぎるか、コードページ932にない文字を含んでいます。"},
    {FailureReason::kConverterMissing, "converter-missing", "the PDF converter could not be started",
     "pdf変換プログラムを起動できません", u"pdf変換プロセスの起動に失敗しました。"},
    {FailureReason::kConverterTimedOut, "converter-timed-out", "the PDF converter ran past its time limit",
     "pdf変換が制限時間内に終わりませんでした", u"pdfファイルからの情報取得に失敗しました。"},
    {FailureReason::kConverterFailed, "converter-failed", "not a PDF, or a damaged PDF",
     "pdfファイルではないか、壊れたpdfファイルです", u"pdfファイルからの情報取得に失敗しました。"},
    {FailureReason::kTextNotReproduced, "text-not-reproduced", "cannot reproduce the PDF's characters in order",
     "pdf の文字の並びを再現できません", u"pdfファイルからの情報取得に失敗しました。"},
    {FailureReason::kNoText, "no-text", "no text in the PDF (a scanned image?)",
     "pdfに文字がありません（スキャンした画像ですか？）", u"pdfファイルからの情報取得に失敗しました。"},
    {FailureReason::kNoMeasurementValues, "no-measurement-values",
     "text without the report's values (not an analysis report?)",
     "文字はありますが、解析レポートの値がありません（解析レポートではありませんか？）",
     u"pdfファイルからの情報取得に失敗しました。"},
    {FailureReason::kValueUnreadable, "value-unreadable", "a value of the report could not be read right",
     "レポートの値を正しく読み取れません", u"pdfファイルの値を正しく読み取れません。"},
    {FailureReason::kNoSpectrumFile, "no-spectrum-file", "no spectrum file found",
     "マッチするatsファイルが見つかりません", u"マッチするatsファイルが見つかりません。"},
    {FailureReason::kNameTooLong, "name-too-long", "new name too long", "新しいファイル名が長すぎます",
     u"新しいファイル名が長すぎるため処理できません。"},
    {FailureReason::kNameTaken, "name-taken", "name already taken 99 times",
     "新しい名前が枝番99まですべて使われています", u"pdfファイルのコピーに失敗しました。"},
    {FailureReason::kCopyFailed, "copy-failed", "copy failed", "pdfファイルのコピーに失敗しました",
     u"pdfファイルのコピーに失敗しました。"},
    {FailureReason::kSpectrumNameTaken, "spectrum-name-taken", "spectrum file's name already taken 99 times",
     "atsファイルの名前が枝番99まですべて使われています", u"atsファイルのコピーに失敗しました。"},
    {FailureReason::kSpectrumCopyFailed, "spectrum-copy-failed", "spectrum file copy failed",
     "atsファイルのコピーに失敗しました", u"atsファイルのコピーに失敗しました。"},
    {FailureReason::kSummaryNotWritten, "summary-not-written", "summary row not written",
     "サマリcsvに行を書き込めませんでした", u"サマリcsvファイルに書き込めませんでした。"},
    {FailureReason::kReportCsvNotWritten, "report-csv-not-written", "per-report CSV not written",
     "ファイル毎のcsvファイルを書き込めませんでした", u"csvファイルに書き込めませんでした。"},
    {FailureReason::kSummaryNotOurs, "summary-not-ours", "summary file not in this program's form",
     "同じ名前のサマリcsvがこのプログラムの形ではありません",
     u"サマリcsvファイルがこのプログラムの形式ではないため、書き込みませんでした。"},
    {FailureReason::kSameFile, "same-file", "the same file as another input", "ほかに指定したファイルと同じファイルです",
     u"ほかに指定したファイルと同じファイルです。"},
    {FailureReason::kJournalNotWritten, "journal-not-written", "no journal could be written",
     "処理の記録を書けないため、処理しませんでした", u"処理の記録を書けないため、処理しませんでした。"},
    {FailureReason::kInWatchedInbox, "in-watched-inbox",
     "lies in a watched inbox: leave it to the watch (move it out of the folder to process it by hand)",
     "見張りが取り込むフォルダにあります。見張りに処理させてください（手で処理するにはフォルダの外へ移してください）",
     u"このpdfファイルは見張り（nelvarin-cli watch）が取り込むフォルダにあります。"
     u"見張りに処理させてください（手で処理するには、フォルダの外へ移してください）。"},
};

// Derived from the last enumerator: kInWatchedInbox is 23, so the count is 24. A reason added
// behind it must take its place here, or neither this count nor the assertion below would notice
// it.
constexpr size_t kReasonCount = static_cast<size_t>(FailureReason::kInWatchedInbox) + 1;
// Compares the number of rows only, not their order: two rows swapped would still compile, and
// each reason would then be given the other's words.
static_assert(sizeof kReasons / sizeof kReasons[0] == kReasonCount, "one row for every reason");

}  // namespace

// The enum value is itself the row's index, so kNoText, value 9, reads kReasons[9].
const ReasonWords& WordsOfReason(FailureReason reason) {
  const size_t index = static_cast<size_t>(reason);
  // A value outside the enum, a negative one included (it becomes a huge size_t), gets the row of
  // kNone instead of reading past the table.
  return index < kReasonCount ? kReasons[index] : kReasons[0];
}

// Matches the whole key, case included: "no-text" gives kNoText, "No-Text" gives kNone. The first
// match wins, so keys must stay distinct.
FailureReason FailureReasonFromKey(std::string_view key) {
  for (const ReasonWords& row : kReasons) {
    if (row.key == key) return row.reason;
  }
  // The key "done" gives kNone as well, so a caller cannot tell it from an unknown key by the
  // result alone.
  return FailureReason::kNone;
}

// Converts one character at a time, so a character that fails costs one '?' and the text around it
// survives: A, a bad character, B becomes "A?B".
std::string DetailText(std::string_view cp932) {
  std::string utf8;
  for (size_t i = 0; i < cp932.size();) {
    // The loop advances by this length, so it has to be at least 1 for the loop to end.
    const size_t length = Cp932CharLength(cp932, i);
    auto wide = Cp932ToUtf16(cp932.substr(i, length));
    auto piece = wide ? Utf16ToUtf8(*wide) : std::nullopt;
    // A conversion that succeeds but gives nothing also shows as '?', so no character vanishes
    // silently.
    utf8 += piece && !piece->empty() ? *piece : std::string("?");
    i += length;
  }
  return utf8;
}
