// nelvarin-make-report: sets a report text (UTF-8) as a PDF the way the
// spectrometer's software prints its analysis reports: a fixed-pitch Japanese
// font, every character at its column (column * size / 2 from the left
// margin), one baseline per line at a fixed pitch, a set number of lines per
// page. Empty lines take their place like any other line.

#include <cairo-ft.h>
#include <cairo-pdf.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/codepage.h"

namespace {

struct Options {
  double fontSize = 10;
  double marginLeft = 56;
  double marginTop = 56;
  double linePitch = 0;  // 0: 1.4 times the font size
  int linesPerPage = 60;
  bool drawBlanks = true;
  std::string font = "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf";
  std::string title = "Analysis report";
  // Fixed, so that regenerated examples are the same bytes as before.
  std::string created = "2012-01-01T00:00:00";
  std::string input;
  std::string output;
};

// A4 in points, 1/72 inch, the unit of cairo's PDF surfaces: 210 mm / 25.4 * 72 = 595.276.
constexpr double kA4Width = 595.276;
constexpr double kA4Height = 841.89;

// Reads the options; a usage error has been reported when it gives no result.
std::optional<int> ParseArgs(int argc, char** argv, Options& o) {
  CLI::App app{"Sets a report text (UTF-8) as a PDF; --no-blanks leaves the gaps for blanks undrawn."};
  app.add_option("--font-size", o.fontSize, "points")->check(CLI::PositiveNumber);
  app.add_option("--margin-left", o.marginLeft, "points");
  app.add_option("--margin-top", o.marginTop, "points");
  app.add_option("--line-pitch", o.linePitch, "points; 1.4 times the font size when not given");
  app.add_option("--lines-per-page", o.linesPerPage)->check(CLI::PositiveNumber);
  app.add_option("--font", o.font, "font file");
  app.add_option("--title", o.title);
  app.add_option("--created", o.created, "YYYY-MM-DDThh:mm:ss");
  bool noBlanks = false;
  app.add_flag("--no-blanks", noBlanks);
  app.add_option("REPORT.txt", o.input)->required();
  app.add_option("OUT.pdf", o.output)->required();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // A request for help also arrives as an exception, with exit code 0; every other parse error
    // ends the program with 2.
    return app.exit(e) == 0 ? 0 : 2;
  }
  o.drawBlanks = !noBlanks;
  // Zero and negative pitches count as not given; size 10 then gives a pitch of 14.
  if (o.linePitch <= 0) o.linePitch = o.fontSize * 1.4;
  return std::nullopt;
}

// Cuts at LF and drops one CR before it. Empty lines are kept, but a final line end adds none:
// "a\r\n\r\nb\n" gives "a", "" and "b". An empty text gives no lines.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The columns a character takes in the report text: its code page 932 bytes.
int Columns(char32_t c) {
  if (c < 0x80) return 1;
  std::u16string wide;
  if (c > 0xFFFF) {
    // Characters above U+FFFF become a surrogate pair: 0x20000 gives D840 DC00.
    wide = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
            static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
  } else {
    wide = std::u16string(1, static_cast<char16_t>(c));
  }
  auto bytes = Utf16ToCp932Folded(wide);
  // A character without a code page 932 form is given two columns, like a double-byte one.
  return bytes ? static_cast<int>(bytes->size()) : 2;
}

// Collects the whole line before drawing it. Each drawn character adds one glyph, one cluster and
// its UTF-8 bytes, which ties the glyphs to text that can be searched and copied in the PDF.
// Returns -1 when the line is not UTF-8, with nothing drawn, and 0 otherwise.
int DrawLine(cairo_t* cr, FT_Face face, const std::string& utf8, double x0, double y, const Options& o) {
  auto wide = Utf8ToUtf16(utf8);
  if (!wide) return -1;
  std::vector<cairo_glyph_t> glyphs;
  std::vector<cairo_text_cluster_t> clusters;
  std::string text;
  int column = 0;
  for (size_t i = 0; i < wide->size(); ++i) {
    char32_t c = (*wide)[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide->size()) {
      // Joins the pair again and moves i onto its second unit, so that the loop does not take that
      // unit for a character: D840 DC00 gives 0x20000.
      c = 0x10000 + ((c - 0xD800) << 10) + ((*wide)[++i] - 0xDC00);
    }
    const int width = Columns(c);
    // An undrawn blank still advances the column below, so the characters behind it keep their
    // places.
    if (c != U' ' || o.drawBlanks) {
      std::u16string one;
      if (c > 0xFFFF) {
        one = {static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)),
               static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF))};
      } else {
        one = std::u16string(1, static_cast<char16_t>(c));
      }
      const std::string bytes = *Utf16ToUtf8(one);
      // The place comes from the column and not from the glyph's own width: with x0 56 and size
      // 10, column 4 lies at 56 + 4 * 10 / 2 = 76.
      glyphs.push_back(cairo_glyph_t{FT_Get_Char_Index(face, c), x0 + column * o.fontSize / 2, y});
      clusters.push_back(cairo_text_cluster_t{static_cast<int>(bytes.size()), 1});
      text += bytes;
    }
    column += width;
  }
  if (glyphs.empty()) return 0;
  // The clusters must cover exactly the bytes and glyphs passed here, or cairo puts the context
  // into an error state.
  cairo_show_text_glyphs(cr, text.data(), static_cast<int>(text.size()), glyphs.data(),
                         static_cast<int>(glyphs.size()), clusters.data(), static_cast<int>(clusters.size()),
                         cairo_text_cluster_flags_t(0));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  if (std::optional<int> ended = ParseArgs(argc, argv, o)) return *ended;

  std::ifstream in(o.input, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "nelvarin-make-report: cannot read %s\n", o.input.c_str());
    return 1;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A byte-order mark left in the text would count as a character and push the first line to the
  // right.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  const std::vector<std::string> lines = SplitLines(text);

  FT_Library library;
  FT_Face face;
  if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, o.font.c_str(), 0, &face) != 0) {
    std::fprintf(stderr, "nelvarin-make-report: cannot load the font %s\n", o.font.c_str());
    return 1;
  }
  cairo_surface_t* surface = cairo_pdf_surface_create(o.output.c_str(), kA4Width, kA4Height);
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_TITLE, o.title.c_str());
  cairo_pdf_surface_set_metadata(surface, CAIRO_PDF_METADATA_CREATE_DATE, o.created.c_str());
  cairo_t* cr = cairo_create(surface);
  cairo_font_face_t* fontFace = cairo_ft_font_face_create_for_ft_face(face, 0);
  cairo_set_font_face(cr, fontFace);
  cairo_set_font_size(cr, o.fontSize);
  cairo_set_source_rgb(cr, 0, 0, 0);

  int status = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const int row = static_cast<int>(i % static_cast<size_t>(o.linesPerPage));
    // Ends the full page before the first line of the next one is drawn. With 60 lines a page this
    // happens at i = 60; the test for i > 0 avoids a blank page at the start.
    if (i > 0 && row == 0) cairo_show_page(cr);
    // The first baseline lies one font size below the top margin: 56 + 10 = 66, then 80 at a pitch
    // of 14.
    const double baseline = o.marginTop + o.fontSize + row * o.linePitch;
    if (DrawLine(cr, face, lines[i], o.marginLeft, baseline, o) != 0) {
      std::fprintf(stderr, "nelvarin-make-report: line %zu is not UTF-8\n", i + 1);
      // A bad line leaves its row empty and the rest is still set, but the program ends with 1.
      status = 1;
    }
  }
  // Puts out the last page, which the loop leaves open; a report without lines gives one blank
  // page.
  cairo_show_page(cr);
  cairo_destroy(cr);
  // Finishing writes out what is still pending, so the status is read only afterwards, and before
  // the surface is released.
  cairo_surface_finish(surface);
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    std::fprintf(stderr, "nelvarin-make-report: cannot write %s\n", o.output.c_str());
    status = 1;
  }
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(fontFace);
  // The cairo font face draws on this FreeType face, and finishing the PDF still needs its font
  // data, so it is released after them and before its library.
  FT_Done_Face(face);
  FT_Done_FreeType(library);
  return status;
}
