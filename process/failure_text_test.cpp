/*
 * Walks the failure reasons by number, checking that their texts are present, translated and
 * distinct, then compares a few sentences word for word.
 */
#include "process/failure_text.h"

#include <gtest/gtest.h>

#include <set>

TEST(FailureTextTest, EveryReasonHasWordsInBothLanguages) {
  ProcessContext context;
  context.converterTimeLimit = std::chrono::milliseconds(10000);
  std::set<std::string> japanese;
  // Relies on the enumerators between these two being contiguous; a reason added outside the
  // bounds goes unchecked until they are moved.
  for (int r = static_cast<int>(FailureReason::kNoSpectrumFolder); r <= static_cast<int>(FailureReason::kInWatchedInbox);
       ++r) {
    const auto reason = static_cast<FailureReason>(r);
    const std::string en = FailureText(reason, context, FailureLanguage::kEnglish);
    const std::string ja = FailureText(reason, context);
    EXPECT_FALSE(en.empty()) << r;
    EXPECT_NE(en, ja) << r;
    EXPECT_NE(en, "failed") << r;
    // The set drops duplicates, so two reasons sharing a Japanese text leave it smaller than the
    // range compared below.
    japanese.insert(ja);
  }
  // One reason, one text: a damaged PDF, an image-only one and a text
  // without the report's values are told apart.
  EXPECT_EQ(japanese.size(),
            static_cast<size_t>(FailureReason::kInWatchedInbox) - static_cast<size_t>(FailureReason::kNoSpectrumFolder) + 1);
  EXPECT_EQ(FailureText(FailureReason::kConverterFailed, context), "pdfファイルではないか、壊れたpdfファイルです");
  EXPECT_EQ(FailureText(FailureReason::kNoText, context), "pdfに文字がありません（スキャンした画像ですか？）");
  EXPECT_EQ(FailureText(FailureReason::kConverterTimedOut, context), "pdf変換が 10 秒以内に終わりませんでした");
  // Not a multiple of 1000, so this takes the millisecond wording.
  context.converterTimeLimit = std::chrono::milliseconds(250);
  EXPECT_EQ(FailureText(FailureReason::kConverterTimedOut, context, FailureLanguage::kEnglish),
            "converter took longer than 250 ms");
}
