/*
 * Writes byte strings to a temporary file, reads them back through UnicodeLineReader and compares
 * the pieces. ReadAll calls ReadLine until it returns 0, so an expected list checks both the
 * decoded units and where the text is cut.
 */
#include "spectrum/unicode_line_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/codepage.h"
#include "test/temp_dir.h"

namespace {

std::vector<std::u16string> ReadAll(const std::string& path, size_t capacity = 1023) {
  UnicodeLineReader reader;
  std::vector<std::u16string> lines;
  // A refused file gives this text, because an empty list already means a file without units.
  if (reader.Open(path.c_str()) != 0) return {u"<not opened>"};
  // Each piece is built from the returned count, not up to the terminator, so zero units from the
  // file are kept.
  std::vector<char16_t> buf(capacity);
  while (size_t n = reader.ReadLine(buf.data(), capacity)) lines.emplace_back(buf.data(), n);
  return lines;
}

// Low byte first and no mark: U+6E2C becomes 2C 6E. Callers put FF FE in front.
std::string Utf16LeBytes(std::u16string_view text) {
  std::string bytes;
  for (char16_t u : text) {
    bytes += static_cast<char>(u & 0xFF);
    bytes += static_cast<char>(u >> 8);
  }
  return bytes;
}

}  // namespace

TEST(UnicodeLineReaderTest, MarkDecidesTheEncoding) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> lines;
  };
  // Literals are split after some escapes because a following "a" or "b" would be read as another
  // hex digit. In "b\r\r\n" the first CR stays and the second folds with the LF. Each undecodable
  // UTF-8 byte gives its own U+FFFD, so ED A0 80 gives three.
  const Case cases[] = {
      {"UTF-16LE", "\xFF\xFE" + Utf16LeBytes(u"測a\r\nb"), {u"測a\n", u"b"}},
      {"UTF-8", "\xEF\xBB\xBF\xE6\xB8\xAC" "a\r\nb", {u"測a\n", u"b"}},
      {"code page 932", "\x91\xAA" "a\r\nb", {u"測a\n", u"b"}},
      {"half-width katakana", "\xB1\n", {u"ｱ\n"}},
      {"UTF-8 beyond the BMP", "\xEF\xBB\xBF\xF0\x9F\x98\x80\n", {u"\U0001F600\n"}},
      {"lone CR stays", "a\rb\r\r\n", {u"a\rb\r\n"}},
      {"mark only", "\xFF\xFE", {}},
      {"odd last byte dropped", std::string("\xFF\xFE" "a\0b", 5), {u"a"}},
      {"UTF-16 without mark is code page 932", std::string("D\0A\0\r\0\n\0", 8), {std::u16string(u"D\0A\0\r\0\n", 7), std::u16string(1, u'\0')}},
      {"bad code page 932 bytes", "a\x80\xFD" "b\x81", {u"a\uFFFD\uFFFDb\uFFFD"}},
      {"bad UTF-8", "\xEF\xBB\xBF" "a\xC0\xAF\xED\xA0\x80" "b\xE6\xB8", {u"a\uFFFD\uFFFD\uFFFD\uFFFD\uFFFDb\uFFFD\uFFFD"}},
      {"two-byte start of a UTF-8 mark", "\xEF\xBB" "a", {u"\uFFFD" "a"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "f", c.bytes);
    EXPECT_EQ(ReadAll(dir / "f"), c.lines);
  }
}

TEST(UnicodeLineReaderTest, BigEndianMarkAndMissingFileAreRefused) {
  TempDir dir;
  WriteFileBytes(dir / "be", "\xFE\xFF\0a");
  UnicodeLineReader reader;
  EXPECT_EQ(reader.Open((dir / "be").c_str()), -1);
  EXPECT_EQ(reader.Open((dir / "missing").c_str()), -1);
}

TEST(UnicodeLineReaderTest, LongLinesComeInPieces) {
  TempDir dir;
  WriteFileBytes(dir / "f", "\xFF\xFE" + Utf16LeBytes(std::u16string(2500, u'x') + u"\r\ny"));
  const auto lines = ReadAll(dir / "f");
  ASSERT_EQ(lines.size(), 4u);
  // A buffer of 1023 units holds 1022 and the terminator, so 2500 letters come as 1022, 1022 and
  // 456, the last with the folded line end.
  EXPECT_EQ(lines[0], std::u16string(1022, u'x'));
  EXPECT_EQ(lines[1], std::u16string(1022, u'x'));
  EXPECT_EQ(lines[2], std::u16string(456, u'x') + u"\n");
  EXPECT_EQ(lines[3], u"y");
}

// The file is read in blocks; characters, CR LF pairs and the CR LF that
// straddle a block boundary must come out the same as anywhere else. The
// odd-length lines put every kind of character at every offset.
TEST(UnicodeLineReaderTest, BlockBoundariesAreInvisible) {
  std::u16string text;
  std::vector<std::u16string> expected;
  for (int i = 0; i < 1500; ++i) {
    std::u16string line = std::u16string(static_cast<size_t>(i % 7), u'a') + u"測ｱ\U0001F600";
    text += line + u"\r\n";
    expected.push_back(line + u"\n");
  }
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Code page 932 has no form for U+1F600, so this encoding needs its own text. Its 1500 lines
  // make 10500 bytes, more than two blocks of 4096.
  std::u16string cp932Text;
  std::vector<std::u16string> cp932Expected;
  for (int i = 0; i < 1500; ++i) {
    std::u16string line = std::u16string(static_cast<size_t>(i % 5), u'a') + u"測ｱ";
    cp932Text += line + u"\r\n";
    cp932Expected.push_back(line + u"\n");
  }
  const Case cases[] = {
      {"UTF-16LE", "\xFF\xFE" + Utf16LeBytes(text)},
      {"UTF-8", "\xEF\xBB\xBF" + Utf16ToUtf8(text).value()},
      {"code page 932", Utf16ToCp932(cp932Text).value()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    WriteFileBytes(dir / "f", c.bytes);
    // The first byte tells the cases apart: FF or EF starts a mark, while the code page 932 text
    // starts with 91.
    EXPECT_EQ(ReadAll(dir / "f"), c.bytes[0] == '\xFF' || c.bytes[0] == '\xEF' ? expected : cp932Expected);
  }
}
