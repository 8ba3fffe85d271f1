/*
 * Checks both code page 932 conversions at their length limits and on text they cannot convert.
 */
#include <gtest/gtest.h>

#include "platform/sjis.h"

TEST(SjisTest, LimitsHoldExactly) {
  EXPECT_EQ(SjisToWide(std::string(1023, 'a')), std::u16string(1023, u'a'));
  EXPECT_FALSE(SjisToWide(std::string(1024, 'a')));
  EXPECT_EQ(WideToSjis(std::u16string(510, u'測')).value().size(), 1020u);
  EXPECT_FALSE(WideToSjis(std::u16string(511, u'a')));
}

TEST(SjisTest, UnconvertibleGivesEmptyNotPartial) {
  // A lead byte without its trail byte empties the whole result.
  EXPECT_EQ(SjisToWide("ab\x81"), u"");
  EXPECT_EQ(WideToSjis(u"ab\u00e9cd"), "");
  EXPECT_EQ(SjisToWide(""), u"");
  EXPECT_EQ(WideToSjis(u"測定"), "\x91\xAA\x92\xE8");
}
