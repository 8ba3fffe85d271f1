#include "platform/codepage.h"

#include <gtest/gtest.h>

TEST(CodepageTest, Cp932RoundTripsJapaneseAndBackslash) {
  // 測定 (91 AA 92 E8), ｱ (B1), \ (5C) and ソ (83 5C), whose second byte is a backslash.
  const std::string cp932 = "\x91\xAA\x92\xE8\xB1\\\x83\x5C";
  auto wide = Cp932ToUtf16(cp932);
  ASSERT_TRUE(wide);
  EXPECT_EQ(*wide, u"測定ｱ\\ソ");
  EXPECT_EQ(Utf16ToCp932(*wide), cp932);
}

TEST(CodepageTest, InvalidInputGivesNoResult) {
  EXPECT_FALSE(Cp932ToUtf16("\x81"));                  // lead byte without trail
  EXPECT_FALSE(Utf16ToCp932(u"\u00e9"));               // é has no code page 932 form
  // Characters whose bytes would read back as another character.
  for (const char16_t* other : {u"a\u301Cb", u"\u00A5", u"\u203E", u"\u2212", u"\u2014"})
    EXPECT_FALSE(Utf16ToCp932(other)) << static_cast<int>(other[0]);
  EXPECT_EQ(Utf16ToCp932(u"\uFF5E\uFF0D"), "\x81\x60\x81\x7C");  // ～ and － themselves
  EXPECT_FALSE(Utf16ToUtf8(std::u16string(1, 0xD800)));  // lone surrogate
  EXPECT_FALSE(Utf8ToUtf16("\xC3"));
  EXPECT_FALSE(Utf8ToUtf16("\xC0\xAF"));  // overlong
}

TEST(CodepageTest, Utf8RoundTrip) {
  const std::u16string text = u"a測\U0001F600";
  auto utf8 = Utf16ToUtf8(text);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(*utf8, "a\xE6\xB8\xAC\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToUtf16(*utf8), text);
}

TEST(SjisTest, LimitsHoldExactly) {
  EXPECT_EQ(SjisToWide(std::string(1023, 'a')), std::u16string(1023, u'a'));
  EXPECT_FALSE(SjisToWide(std::string(1024, 'a')));
  EXPECT_EQ(WideToSjis(std::u16string(510, u'測')).value().size(), 1020u);
  EXPECT_FALSE(WideToSjis(std::u16string(511, u'a')));
}

TEST(SjisTest, UnconvertibleGivesEmptyNotPartial) {
  EXPECT_EQ(SjisToWide("ab\x81"), u"");
  EXPECT_EQ(WideToSjis(u"ab\u00e9cd"), "");
  EXPECT_EQ(SjisToWide(""), u"");
  EXPECT_EQ(WideToSjis(u"測定"), "\x91\xAA\x92\xE8");
}
