/*
 * Checks the header reader of spectrum files at two levels. The line readers are called directly
 * on narrow strings, so their length limits and number rules show without a file. The whole read
 * is checked by building lines as UTF-16, turning them into file bytes in a chosen form, writing
 * these to a temporary folder and passing the path to ReadATSHeader. Its result and foundKeys are
 * judged together, because the same bit set can pass at the line limit and fail at the end of a
 * shorter file.
 */
#include "spectrum/ats_header.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "test/temp_dir.h"

namespace {

// The first three forms are expected to be read, the last two to be refused. Utf8 is written with
// its mark and Cp932 without one.
enum class Form { kUtf16Le, kUtf8, kCp932, kUtf16BigEndian, kUtf16NoMark };

// The file bytes of lines joined by CR LF, in the given form.
std::string Encode(Form form, const std::vector<std::u16string>& lines) {
  // Every line gets CR LF, the last one too, so a test that counts units must add the line end to
  // its text. An empty list gives no text, which in the UTF-16LE form leaves a file of two mark
  // bytes.
  std::u16string text;
  for (const auto& line : lines) text += line + u"\r\n";
  std::string bytes;
  switch (form) {
    case Form::kUtf16Le:
    case Form::kUtf16NoMark:
      // Both little-endian forms share the loop below and differ in these two bytes alone, so a
      // different result between them comes from the mark.
      if (form == Form::kUtf16Le) bytes = "\xFF\xFE";
      // The bytes are split by hand, low byte first, so the file is the same whatever the byte
      // order of the machine that runs the test.
      for (char16_t u : text) {
        bytes += static_cast<char>(u & 0xFF);
        bytes += static_cast<char>(u >> 8);
      }
      break;
    case Form::kUtf16BigEndian:
      bytes = "\xFE\xFF";
      for (char16_t u : text) {
        bytes += static_cast<char>(u >> 8);
        bytes += static_cast<char>(u & 0xFF);
      }
      break;
    case Form::kUtf8: bytes = "\xEF\xBB\xBF" + Utf16ToUtf8(text).value(); break;
    case Form::kCp932: bytes = Utf16ToCp932(text).value(); break;
  }
  return bytes;
}

// TIME and TEMPERATURE share a bit, so the set can be complete before both
// were seen; in this order every key is taken.
const std::vector<std::u16string> kFullHead = {
    u"ATOMTEXSPECTRUM = AT1320A",
    u"DATE = 04/08/2012 10:20:30",
    u"TIME = 600",
    u"TEMPERATURE = 25.3",
    u"ENERGY = 0.1 2.9",
    u"REMARK = 土壌 No.12",
};

// first, then channel-like filler up to fillTo lines, then last.
std::vector<std::u16string> Lines(std::initializer_list<std::u16string> first, size_t fillTo,
                                  std::initializer_list<std::u16string> last = {}) {
  std::vector<std::u16string> lines(first);
  while (lines.size() < fillTo) lines.push_back(u"1234");
  lines.insert(lines.end(), last);
  return lines;
}

}  // namespace

// The reader needs at least 26 characters and looks for the year from offset 13 on. "DATE =
// 04/08/2012 10:20:30" has exactly 26, with the year at 13, so losing one blank is enough to
// refuse the line. The other fields are taken at fixed distances from the year without a range
// check: month 00 and day 99 give 20120099, and "xx" reads as hour 0, so the time is 2030.
TEST(AtsHeaderTest, DateTimeLine) {
  struct Case {
    const char* name;
    const char* line;
    int result;
    int32_t date;
    int32_t time;
  };
  const Case cases[] = {
      {"shortest form", "DATE = 04/08/2012 10:20:30", 0, 20120408, 102030},
      {"two blanks after the sign", "DATE =  04/08/2012 10:20:30", 0, 20120408, 102030},
      {"other separators", "DATE = 12-31-2066T23.59.59", 0, 20661231, 235959},
      {"one blank only", "DATE= 04/08/2012 10:20:30", -1, -1, -1},
      {"no blanks", "DATE=04/08/2012 10:20:30", -1, -1, -1},
      {"no seconds", "DATE = 04/08/2012 10:20", -1, -1, -1},
      {"year 2011", "DATE = 04/08/2011 10:20:30", -1, -1, -1},
      {"year 2067", "DATE = 04/08/2067 10:20:30", -1, -1, -1},
      {"fields not checked", "DATE = 00/99/2012 xx:20:30", 0, 20120099, 2030},
      {"later text after the time", "DATE = 04/08/2012 10:20:30 JST", 0, 20120408, 102030},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No case yields -1 as a date or time, so finding -1 afterwards proves that a refused line
    // left both outputs untouched.
    int32_t date = -1, time = -1;
    EXPECT_EQ(GetATSDateTime(c.line, date, time), c.result);
    EXPECT_EQ(date, c.date);
    EXPECT_EQ(time, c.time);
  }
}

// The readers differ in how much text must follow "= ": one character for text, two for a
// temperature or a duration. In "TEMPERATURE = 7" the sign stands at offset 12, but with 15
// characters the search ends at 15 - 2 - 2 = 11, so the line is refused. "REMARK = 7" has its sign
// at 7 and the search reaches 10 - 2 - 1 = 7, so it is read.
TEST(AtsHeaderTest, ValueLines) {
  enum Reader { kText, kTemperature, kDuration };
  struct Case {
    const char* name;
    Reader reader;
    const char* line;
    int result;
    const char* value;  // text readers; the duration as text for kDuration
  };
  const Case cases[] = {
      {"temperature", kTemperature, "TEMPERATURE = 25.3", 0, "25.3"},
      {"one-character temperature", kTemperature, "TEMPERATURE = 7", -1, "old"},
      {"one-character remark", kText, "REMARK = 7", 0, "7"},
      {"remark without blank", kText, "REMARK =abc", -1, "old"},
      {"remark ending after the sign", kText, "REMARK = ", -1, "old"},
      {"blanks kept", kText, "REMARK =  a b ", 0, " a b "},
      {"first sign wins", kText, "REMARK = x = y", 0, "x = y"},
      {"later sign when the first has no blank", kText, "REMARK =x= y", 0, "y"},
      {"duration", kDuration, "TIME = 600", 0, "600"},
      {"duration not a number", kDuration, "TIME = abc", 0, "0"},
      {"duration with blanks and sign", kDuration, "TIME =  -5s", 0, "-5"},
      {"duration too large", kDuration, "TIME = 99999999999", 0, "2147483647"},
      {"one-character duration", kDuration, "TIME = 6", -1, "old"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.reader == kDuration) {
      // -1 stands for "not read" here and is shown as "old" below. A new case whose duration
      // really is -1 would be mistaken for an unread one.
      int32_t duration = -1;
      EXPECT_EQ(GetATSDuration(c.line, duration), c.result);
      // An unread duration must stay as it was.
      EXPECT_EQ(duration == -1 ? std::string("old") : std::to_string(duration), c.value);
    } else {
      // Text that is still "old" after the call shows that a refused line did not clear or partly
      // fill the output.
      FixedText<1024> text("old");
      EXPECT_EQ(c.reader == kText ? GetATSText(c.line, text) : GetATSTemperature(c.line, text), c.result);
      EXPECT_EQ(text.str(), c.value);
    }
  }
}

// The same six lines are used in each form, so the encoding is the only thing that varies. REMARK
// holds two characters outside ASCII, which takes that line through the real conversion instead of
// the plain byte copy.
TEST(AtsHeaderTest, ReadsTheHeadInEveryEncoding) {
  struct Case {
    const char* name;
    Form form;
    int result;
  };
  const Case cases[] = {
      {"UTF-16LE with mark", Form::kUtf16Le, 0},
      {"UTF-8 with mark", Form::kUtf8, 0},
      {"code page 932 without mark", Form::kCp932, 0},
      {"UTF-16 big-endian mark is refused", Form::kUtf16BigEndian, -1},
      {"UTF-16LE without mark shows no key", Form::kUtf16NoMark, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "s.ats";
    WriteFileBytes(path, Encode(c.form, kFullHead));
    SpectrumHeader h;
    // A wrong result ends the whole test here, so the forms after it are not tried; the field
    // checks below would mean little on a record that was not read.
    ASSERT_EQ(ReadATSHeader(path.c_str(), h), c.result);
    if (c.result != 0) continue;
    EXPECT_EQ(h.date, 20120408);
    EXPECT_EQ(h.time, 102030);
    EXPECT_EQ(h.durationSec, 600);
    EXPECT_EQ(h.atomtexSpectrum.str(), "AT1320A");
    EXPECT_EQ(h.remark.str(), "\x93\x79\x8F\xEB No.12");  // 土壌 in code page 932
    EXPECT_EQ(h.temperature.str(), "25.3");
    EXPECT_EQ(h.foundKeys, 15);
  }
}

TEST(AtsHeaderTest, LineCountRules) {
  struct Case {
    const char* name;
    std::vector<std::u16string> lines;
    int result;
    int foundKeys;
  };
  const std::u16string date = u"DATE = 04/08/2012 10:20:30";
  const std::u16string atomtex = u"ATOMTEXSPECTRUM = AT1320A";
  const std::u16string remark = u"REMARK = r";
  const std::u16string temperature = u"TEMPERATURE = 25.3";
  const std::u16string time = u"TIME = 600";
  const Case cases[] = {
      {"all but TIME", {date, atomtex, remark, temperature}, 0, 15},
      {"complete set stops before the end", Lines({date, atomtex, remark, time}, 10), 0, 15},
      {"no REMARK, end of file at 10 lines", Lines({date, atomtex, time}, 10), -1, 11},
      {"no REMARK, 50 lines", Lines({date, atomtex, time}, 50), 0, 11},
      {"REMARK alone in 50 of 60 lines", Lines({remark}, 60), 0, 4},
      {"TIME alone at line 50", Lines({}, 49, {time}), 0, 8},
      {"DATE alone", Lines({date}, 60), -1, 1},
      {"ATOMTEXSPECTRUM alone", Lines({atomtex}, 60), -1, 2},
      {"DATE with ATOMTEXSPECTRUM", Lines({date, atomtex}, 60), 0, 3},
      {"keys after line 50 are not seen", Lines({}, 50, {date, atomtex, remark, time}), -1, 0},
      {"lower-case key", {u"date = 04/08/2012 10:20:30", atomtex, remark, temperature}, -1, 14},
      {"blank before the key", {u" DATE = 04/08/2012 10:20:30", atomtex, remark, temperature}, -1, 14},
      {"line with a character code page 932 lacks", {date, atomtex, u"REMARK = caf\u00e9", time}, -1, 11},
      {"empty file", {}, -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "s.ats";
    WriteFileBytes(path, Encode(Form::kUtf16Le, c.lines));
    SpectrumHeader h;
    EXPECT_EQ(ReadATSHeader(path.c_str(), h), c.result);
    // Checked for refused files too: the bits show which line was missed, for example 14 when only
    // DATE was not recognised.
    EXPECT_EQ(h.foundKeys, c.foundKeys);
  }
}

// The limit for a plain ASCII line counts the line feed that is still on it: 510 units convert,
// 511 do not, and a line that does not convert is skipped as if it held no key.
TEST(AtsHeaderTest, LongLines) {
  const std::u16string date = u"DATE = 04/08/2012 10:20:30";
  const std::u16string atomtex = u"ATOMTEXSPECTRUM = AT1320A";
  const std::u16string temperature = u"TEMPERATURE = 25.3";
  struct Case {
    const char* name;
    std::u16string line;  // written with CR LF, read with LF
    int result;
  };
  const std::u16string remark = u"REMARK = ";
  const Case cases[] = {
      // 510 units, LF included: the longest line that converts.
      {"510 units with the line end", remark + std::u16string(510 - remark.size() - 1, u'r'), 0},
      {"511 units with the line end", remark + std::u16string(511 - remark.size() - 1, u'r'), -1},
      // A line beyond 1022 units comes in pieces, and each piece is a line of
      // its own: the key at the start of the second piece is seen.
      {"key at the start of a second piece", std::u16string(1022, u'x') + remark + u"r", 0},
      {"key inside the first piece only", remark + std::u16string(1100, u'r'), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string path = dir / "s.ats";
    // The line under test supplies REMARK, the one key the other three lack. Four lines end well
    // before the limit, so the full set is needed: if REMARK is missed, the set stays at 11 and
    // the read fails.
    WriteFileBytes(path, Encode(Form::kUtf16Le, {date, atomtex, temperature, c.line}));
    SpectrumHeader h;
    EXPECT_EQ(ReadATSHeader(path.c_str(), h), c.result);
  }
}

TEST(AtsHeaderTest, UnopenableFilesFail) {
  TempDir dir;
  SpectrumHeader h;
  // A value left from earlier use, to show that the record is cleared even when the file cannot be
  // opened.
  h.date = 5;
  EXPECT_EQ(ReadATSHeader((dir / "missing.ats").c_str(), h), -1);
  EXPECT_EQ(h.date, 0);  // cleared before the read
  EXPECT_EQ(ReadATSHeader(dir.folder().c_str(), h), -1);
  // Only the mark and no line, so no key can be found and the set stays empty.
  WriteFileBytes(dir / "mark.ats", "\xFF\xFE");
  EXPECT_EQ(ReadATSHeader((dir / "mark.ats").c_str(), h), -1);
}

TEST(AtsHeaderTest, RecordIsClearedBetweenFiles) {
  TempDir dir;
  WriteFileBytes(dir / "a.ats", Encode(Form::kUtf16Le, kFullHead));
  WriteFileBytes(dir / "b.ats", Encode(Form::kUtf16Le, {u"DATE = 05/09/2013 11:22:33", u"ATOMTEXSPECTRUM = x",
                                                         u"REMARK = y", u"TEMPERATURE = 20.0",
                                                         u"TIME = 900"}));
  // One record serves both reads on purpose. Without the clearing at the start of each read, bits
  // left from a.ats would let a key that b.ats lacks pass as found, with the old value.
  SpectrumHeader h;
  ASSERT_EQ(ReadATSHeader((dir / "a.ats").c_str(), h), 0);
  ASSERT_EQ(ReadATSHeader((dir / "b.ats").c_str(), h), 0);
  EXPECT_EQ(h.date, 20130509);
  // The set was complete at TEMPERATURE; the TIME line after it is not read.
  EXPECT_EQ(h.durationSec, 0);
}
