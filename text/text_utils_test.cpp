#include "text/text_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

// Code page 932 bytes of a literal, so the tables read as the texts they are.
std::string Sj(std::u16string_view text) { return Utf16ToCp932(text).value(); }

// Runs an in-place edit on a copy of input in a buffer of exactly its size.
std::string Edit(void (*edit)(char*), const std::string& input) {
  std::string buf = input;
  edit(buf.data());
  return std::string(buf.c_str());
}

struct EditCase {
  const char* name;
  std::string input;
  std::string expected;
};

void CheckEdits(void (*edit)(char*), const std::vector<EditCase>& cases) {
  for (const EditCase& c : cases) {
    EXPECT_EQ(Edit(edit, c.input), c.expected) << c.name;
  }
}

// A text ending in a lone first byte, with bytes behind its terminator that
// the edit would change if it stepped over the terminator with that byte.
void CheckStopsAtTerminatorAfterLeadByte(void (*edit)(char*), char bait) {
  char buf[] = {'a', '\x81', '\0', bait, bait, '\0'};
  edit(buf);
  EXPECT_EQ(std::string(buf, sizeof buf), std::string({'a', '\x81', '\0', bait, bait, '\0'}));
}

}  // namespace

TEST(UnquoteArgTest, DropsEnclosingQuotes) {
  struct Case {
    const char* name;
    std::string arg;
    std::string expected;
  } cases[] = {
      {"quoted path", "\"C:\\a b.pdf\"", "C:\\a b.pdf"},
      {"last byte dropped whatever it is", "\"abc", "ab"},
      {"quote only at end stays", "abc\"", "abc\""},
      {"one quote alone", "\"", ""},
      {"two quotes", "\"\"", ""},
      {"empty", "", ""},
      {"no quotes", "C:\\r.pdf", "C:\\r.pdf"},
      {"longest argument", "\"" + std::string(1021, 'x') + "\"", std::string(1021, 'x')},
  };
  for (const Case& c : cases) {
    auto result = UnquoteArg(c.arg);
    ASSERT_TRUE(result) << c.name;
    EXPECT_EQ(*result, c.expected) << c.name;
  }
  EXPECT_TRUE(UnquoteArg(std::string(1023, 'a')));
  EXPECT_FALSE(UnquoteArg(std::string(1024, 'a')));
  EXPECT_FALSE(UnquoteArg("\"" + std::string(1023, 'a')));
}

TEST(TextEditTest, FullSpaceToUnderscoreActsAtCharacterStarts) {
  CheckEdits(FullSpaceToUnderscore, {
      {"two in a row", Sj(u"A　　B"), "A__B"},
      {"only full spaces", Sj(u"　　"), "__"},
      {"measurement number", Sj(u"AB　12,3"), "AB_12,3"},
      // ａ is 82 81; with '@' (40) behind it the bytes 81 40 start at its second byte.
      {"second byte and next form 81 40", "\x82\x81@", "\x82\x81@"},
      {"lone 81 at the end", "a\x81", "a\x81"},
      {"81 then other byte", "\x81\x41 ", "\x81\x41 "},
      {"blank stays", "a b", "a b"},
      {"empty", "", ""},
  });
}

TEST(TextEditTest, BlankToUnderscoreStepsOverDoubleByteCharacters) {
  CheckEdits(BlankToUnderscore, {
      {"blanks and commas", "12, A B", "12__A_B"},
      {"sample text", Sj(u"土壌 A地点, 表層"), Sj(u"土壌_A地点__表層")},
      {"blank behind half-width katakana", Sj(u"ｱ 1"), Sj(u"ｱ_1")},
      {"comma behind half-width katakana", Sj(u"ｱ,1 "), Sj(u"ｱ_1_")},
      {"full-width space untouched", Sj(u"a　b"), Sj(u"a　b")},
      {"tab is no blank", "a\tb", "a\tb"},
      {"empty", "", ""},
  });
  CheckStopsAtTerminatorAfterLeadByte(BlankToUnderscore, ' ');
}

TEST(TextEditTest, RemoveSpacesStepsOverDoubleByteCharacters) {
  CheckEdits(RemoveSpaces, {
      {"date line", Sj(u"2012 年 04 月"), Sj(u"2012年04月")},
      {"runs of blanks", "  a   b  ", "ab"},
      {"only blanks", "   ", ""},
      {"blank behind half-width katakana", Sj(u"ｱ 1 2"), Sj(u"ｱ12")},
      {"full-width space stays", Sj(u"a　b"), Sj(u"a　b")},
      {"lone first byte at the end", "a \x81", "a\x81"},
      {"empty", "", ""},
  });
  CheckStopsAtTerminatorAfterLeadByte(RemoveSpaces, ' ');
}

TEST(TextEditTest, SanitizeFileNameReplacesTheTenReservedCharacters) {
  CheckEdits(SanitizeFileName, {
      {"example", "A/B:C;D", "A_B_C_D"},
      {"all ten", "\\/:;*?\"<>|", "__________"},
      {"others stay", "a-b_c.d e,f'g", "a-b_c.d e,f'g"},
      {"backslash as second byte of so", Sj(u"ソ"), Sj(u"ソ")},
      {"backslash behind so", Sj(u"ソ\\"), Sj(u"ソ_")},
      {"byte behind half-width katakana", Sj(u"ｱ/b/"), Sj(u"ｱ_b_")},
      {"empty", "", ""},
  });
  CheckStopsAtTerminatorAfterLeadByte(SanitizeFileName, '/');
}

TEST(FoldFullWidthTest, FoldsTheWholeTableInOrder) {
  std::u16string fullWidth;
  for (char16_t c = u'０'; c <= u'９'; ++c) fullWidth += c;
  for (char16_t c = u'Ａ'; c <= u'Ｚ'; ++c) fullWidth += c;
  for (char16_t c = u'ａ'; c <= u'ｚ'; ++c) fullWidth += c;
  fullWidth += u"　！”＃＄％＆’（）＊＋，－．／：；＜＝＞？＠［￥］＾＿‘｛｜｝";
  const std::string ascii =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
      " !\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}";
  ASSERT_EQ(ascii.size(), 94u);
  EXPECT_EQ(Edit(FoldFullWidth, Sj(fullWidth)), ascii);
}

TEST(FoldFullWidthTest, NoOtherTwoByteCodeFolds) {
  int folded = 0;
  for (int first = 0x81; first <= 0xFC; ++first) {
    for (int second = 0x40; second <= 0xFC; ++second) {
      const std::string pair{static_cast<char>(first), static_cast<char>(second)};
      if (Edit(FoldFullWidth, pair) != pair) ++folded;
    }
  }
  EXPECT_EQ(folded, 94);
}

TEST(FoldFullWidthTest, Examples) {
  CheckEdits(FoldFullWidth, {
      {"letters, minus, digits", Sj(u"ＡＢ－１２"), "AB-12"},
      {"number sign", Sj(u"Ｎｏ．　５"), "No. 5"},
      {"half-width katakana", Sj(u"ﾃｽﾄ"), Sj(u"ﾃｽﾄ")},
      {"wave dash stays", Sj(u"～１"), Sj(u"～") + "1"},
      {"full-width tilde stays", Sj(u"～"), Sj(u"～")},
      {"overline stays", Sj(u"￣"), Sj(u"￣")},
      {"extended quote and apostrophe stay", Sj(u"＂＇"), Sj(u"＂＇")},
      {"kanji and ASCII stay", Sj(u"測定a1"), Sj(u"測定a1")},
      // モ is 83 82; its second byte and the 60 behind it would form Ａ (82 60).
      {"second byte and next form a table code", "\x83\x82\x60", "\x83\x82\x60"},
      {"lone 82 at the end", "a\x82", "a\x82"},
      {"empty", "", ""},
  });
}

// Half-width katakana (A1..DF) are characters of one byte: whatever follows
// one is a character of its own and is edited like anywhere else.
TEST(TextEditTest, HalfWidthKatakanaIsACharacterOfOneByte) {
  struct Case {
    const char* name;
    void (*edit)(char*);
    std::u16string input;
    std::u16string expected;
  } cases[] = {
      {"full space behind katakana", FullSpaceToUnderscore, u"ﾛｯﾄ　7", u"ﾛｯﾄ_7"},
      {"full space between katakana", FullSpaceToUnderscore, u"ｱ　　ｲ", u"ｱ__ｲ"},
      {"full space edit leaves blank and comma", FullSpaceToUnderscore, u"ｱ ｲ,ｳ", u"ｱ ｲ,ｳ"},
      {"blank and comma behind katakana", BlankToUnderscore, u"ﾃｽﾄ,12 ﾄ A", u"ﾃｽﾄ_12_ﾄ_A"},
      {"comma right behind katakana", BlankToUnderscore, u"ﾐﾙｸ,ﾛｯﾄ,", u"ﾐﾙｸ_ﾛｯﾄ_"},
      {"blank edit leaves full space", BlankToUnderscore, u"ﾛｯﾄ　7", u"ﾛｯﾄ　7"},
      {"blanks behind katakana removed", RemoveSpaces, u"ﾃ ｽ ﾄ  1", u"ﾃｽﾄ1"},
      {"remove keeps comma and full space", RemoveSpaces, u"ｱ,ｲ　ｳ", u"ｱ,ｲ　ｳ"},
      {"all ten behind katakana", SanitizeFileName, u"ｱ\\ｱ/ｱ:ｱ;ｱ*ｱ?ｱ\"ｱ<ｱ>ｱ|", u"ｱ_ｱ_ｱ_ｱ_ｱ_ｱ_ｱ_ｱ_ｱ_ｱ_"},
      {"folds behind katakana", FoldFullWidth, u"ｱＡﾃ１ｽ　ﾄ－", u"ｱAﾃ1ｽ ﾄ-"},
      {"foldable pair between katakana", FoldFullWidth, u"ﾛｯﾄ（７）", u"ﾛｯﾄ(7)"},
      {"katakana themselves never fold", FoldFullWidth, u"ｦｱﾝﾟ｡｢｣､･", u"ｦｱﾝﾟ｡｢｣､･"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Edit(c.edit, Sj(c.input)), Sj(c.expected)) << c.name;
  }
}

// The second byte of a two-byte character and the first byte of the next one
// may together look like a code the edit acts on; only whole characters count.
TEST(TextEditTest, CodesAcrossTwoCharactersAreLeftAlone) {
  struct Case {
    const char* name;
    void (*edit)(char*);
    std::string input;
    std::string expected;
  } cases[] = {
      // メ 83 81, ク 83 4E: 81 83 in between is ＜.
      {"me ku would give <", FoldFullWidth, Sj(u"Ｄ_メク"), "D_" + Sj(u"メク")},
      // モ 83 82, ａ 82 81: 82 82 in between is ｂ.
      {"mo then a would give b", FoldFullWidth, Sj(u"モａ"), Sj(u"モ") + "a"},
      // メ then 'O' (4F): 81 4F in between is ＾.
      {"me then O would give ^", FoldFullWidth, Sj(u"メ") + "O" + Sj(u"ａ"), Sj(u"メ") + "Oa"},
      {"me then at sign", FoldFullWidth, Sj(u"メ") + "@", Sj(u"メ") + "@"},
      {"me then at, full space edit", FullSpaceToUnderscore, Sj(u"メ") + "@", Sj(u"メ") + "@"},
      {"a then at, then a full space", FullSpaceToUnderscore, Sj(u"ａ") + "@" + Sj(u"　"), Sj(u"ａ") + "@_"},
      // ソ 83 5C and ポ 83 7C end in the bytes of '\' and '|'.
      {"so and po keep their second bytes", SanitizeFileName, Sj(u"ソポ表|"), Sj(u"ソポ表") + "_"},
      {"so then blank", BlankToUnderscore, Sj(u"ソ ポ,"), Sj(u"ソ_ポ_")},
      {"so then blank removed", RemoveSpaces, Sj(u"ソ ポ "), Sj(u"ソポ")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Edit(c.edit, c.input), c.expected) << c.name;
  }
}
