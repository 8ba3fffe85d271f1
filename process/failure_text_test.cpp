#include "process/failure_text.h"

#include <gtest/gtest.h>

#include <set>

TEST(FailureTextTest, EveryReasonHasWordsInBothLanguages) {
  ProcessContext context;
  context.converterTimeLimit = std::chrono::milliseconds(10000);
  std::set<std::string> japanese;
  for (int r = static_cast<int>(FailureReason::kNoSpectrumFolder); r <= static_cast<int>(FailureReason::kInWatchedInbox);
       ++r) {
    const auto reason = static_cast<FailureReason>(r);
    const std::string en = FailureText(reason, context, FailureLanguage::kEnglish);
    const std::string ja = FailureText(reason, context);
    EXPECT_FALSE(en.empty()) << r;
    EXPECT_NE(en, ja) << r;
    EXPECT_NE(en, "failed") << r;
    japanese.insert(ja);
  }
  // One reason, one text: a damaged PDF, an image-only one and a text
  // without the report's values are told apart.
  EXPECT_EQ(japanese.size(),
            static_cast<size_t>(FailureReason::kInWatchedInbox) - static_cast<size_t>(FailureReason::kNoSpectrumFolder) + 1);
  EXPECT_EQ(FailureText(FailureReason::kConverterFailed, context), "pdfファイルではないか、壊れたpdfファイルです");
  EXPECT_EQ(FailureText(FailureReason::kNoText, context), "pdfに文字がありません（スキャンした画像ですか？）");
  EXPECT_EQ(FailureText(FailureReason::kConverterTimedOut, context), "pdf変換が 10 秒以内に終わりませんでした");
  context.converterTimeLimit = std::chrono::milliseconds(250);
  EXPECT_EQ(FailureText(FailureReason::kConverterTimedOut, context, FailureLanguage::kEnglish),
            "converter took longer than 250 ms");
}

TEST(FailureTextTest, LogLinesInWords) {
  const struct {
    const char* line;
    const char* words;  // "" for no failure of a report
  } kCases[] = {
      {"## ERR : DoProcess() / FindATSFile() : 20120602, 102030, 120602-01, ", "マッチするatsファイルが見つかりません"},
      {"## ERR : DoProcess() / LaunchApp()", "pdf変換プログラムを起動できません"},
      {"## ERR : DoProcess() / CopyFile2()-B : /s/a.ats, /r/a.ats", "atsファイルのコピーに失敗しました"},
      {"## ERR : DoProcess() / in a watched inbox : /i/r.pdf",
       "見張りが取り込むフォルダにあります。見張りに処理させてください（手で処理するにはフォルダの外へ移してください）"},
      {"## ERR : DoProcess() / CopyFile2()-A : /r/a.pdf, /r/b.pdf", "pdfファイルのコピーに失敗しました"},
      {"## ERR : DoProcess() / journal not written, report goes on : /w/", ""},
      {"## ERR : DoProcess() / journal not written : /w/", "処理の記録を書けないため、処理しませんでした"},
      {"## ERR : DoProcess() / LaunchApp() : xdoc2txt: /w/1.pdf: not a readable PDF : /r/a.pdf",
       "pdfファイルではないか、壊れたpdfファイルです"},
      {"## ERR : DoProcess() / LaunchApp() : ended at the time limit : /r/a.pdf", "pdf変換が制限時間内に終わりませんでした"},
      {"## ERR : DoProcess() / LaunchApp() : no folder for the converter's work in /w/", "pdf変換プログラムを起動できません"},
      {"## ERR : DoProcess() / CheckReportValues() : Cs-137 の値「ND」を読めません : /r/a.pdf",
       "レポートの値を正しく読み取れません"},
      // The report's own text in the reason names no other step.
      {"## ERR : DoProcess() / CheckReportValues() : 測定Ｎｏ の値「LaunchApp() : x」を読めません : /r/a.pdf",
       "レポートの値を正しく読み取れません"},
      {"DoProcess() In : /r/a.pdf", ""},
      {"## ERR : DoProcess() / something new", "失敗しました"},
  };
  for (const auto& c : kCases) EXPECT_EQ(FailureTextOfLogLine(c.line), c.words) << c.line;
  EXPECT_EQ(FailureTextOfLogLine("## ERR : DoProcess() / LaunchApp()", FailureLanguage::kEnglish),
            "the PDF converter could not be started");
}
