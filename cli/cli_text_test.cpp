/*
 * Checks how the terminal language is picked from three locale values and how the numbered places
 * of a message are filled in. The locale values are passed as plain arguments, so no case has to
 * change the process environment.
 */
#include "cli/cli_text.h"

#include <gtest/gtest.h>

namespace {

TEST(CliTextTest, LanguageFromTheLocaleVariables) {
  // A null pointer stands for a variable that is not set and "" for one that is set but empty; the
  // last row shows that an empty value gives way to the next variable.
  struct Case {
    const char* name;
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    CliLanguage language;
  } cases[] = {
      {"nothing set", nullptr, nullptr, nullptr, CliLanguage::kEnglish},
      {"LANG Japanese", nullptr, nullptr, "ja_JP.UTF-8", CliLanguage::kJapanese},
      {"LANG Japanese, other codeset", nullptr, nullptr, "ja_JP.eucJP", CliLanguage::kJapanese},
      {"LANG language alone", nullptr, nullptr, "ja", CliLanguage::kJapanese},
      {"LANG C", nullptr, nullptr, "C", CliLanguage::kEnglish},
      {"LANG German", nullptr, nullptr, "de_DE.UTF-8", CliLanguage::kEnglish},
      {"LANG that only starts like Japanese", nullptr, nullptr, "jam_JM", CliLanguage::kEnglish},
      {"LC_MESSAGES over LANG", nullptr, "ja_JP.UTF-8", "C.UTF-8", CliLanguage::kJapanese},
      {"LC_ALL over both", "C", "ja_JP.UTF-8", "ja_JP.UTF-8", CliLanguage::kEnglish},
      {"empty values do not count", "", "", "ja_JP.UTF-8", CliLanguage::kJapanese},
  };
  // EXPECT_EQ does not stop the loop, so one run reports each row that fails; the name tells which
  // one it was.
  for (const Case& c : cases) {
    EXPECT_EQ(CliLanguageOf(c.lcAll, c.lcMessages, c.lang), c.language) << c.name;
  }
}

TEST(CliTextTest, FillInReplacesNumberedPlaces) {
  EXPECT_EQ(FillIn("{1}: \"{2}\" is not one of {3}", {"--rename", "foo", "number, keep"}),
            "--rename: \"foo\" is not one of number, keep");
  // A place may come in any order and more than once: with a and b, {2} {1} {2} gives b a b.
  EXPECT_EQ(FillIn("{2} {1} {2}", {"a", "b"}), "b a b");
  // Places without an argument, and braces that are not places, stay.
  EXPECT_EQ(FillIn("{3} {} {x} {", {"a"}), "{3} {} {x} {");
  // Inserted text is not scanned again, so an argument that itself holds {1}, such as a file name,
  // comes out as it was given.
  EXPECT_EQ(FillIn("{1}", {"{1}"}), "{1}");
  CliText japanese(CliLanguage::kJapanese);
  EXPECT_EQ(japanese("{1} is here", "{1} はここ", {"x"}), "x はここ");
  // A CliText made without a language speaks English. The call without arguments yields a C
  // string, hence the comparison by content and not by pointer.
  EXPECT_STREQ(CliText()("yes", "はい"), "yes");
}

}  // namespace
