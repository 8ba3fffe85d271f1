/*
 * Gathers what a month's page shows about one folder of reports into a single FolderData.
 * ReadFolderData lists the folder once, takes the PDFs from that listing, reads the summaries in
 * month order into rows, pairs the rows with the PDFs and at last reads the log, or the previous
 * log when the first tells of no report. Pairing needs the sorted PDFs and the complete rows,
 * since a row claims its PDF and later rows must take another. Texts arrive in code page 932 and
 * are handed on in UTF-8, but a row also keeps its measure number in the original bytes, from
 * which the PDF's name is rebuilt. A damaged summary or line becomes a note beside the good rows
 * and does not end the reading.
 */
#include "output/month_data.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>
#include <unordered_map>
#include <utility>

#include "output/result_csv.h"
#include "platform/codepage.h"
#include "platform/dir.h"
#include "platform/dir_watch.h"
#include "platform/file.h"
#include "text/file_kind.h"
#include "text/fixed_text.h"
#include "text/narrow_path.h"
#include "text/text_utils.h"

namespace month_data {

namespace {

// Strict: nullopt when either conversion fails. Cp932ToUtf8Lossy builds on this by trying the
// whole text first and then its pieces.
std::optional<std::string> Cp932ToUtf8(std::string_view cp932) {
  auto wide = Cp932ToUtf16(cp932);
  if (!wide) return std::nullopt;
  return Utf16ToUtf8(*wide);
}

bool IsValidUtf8(std::string_view text) { return Utf8ToUtf16(text).has_value(); }

bool HasHighBytes(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// Cut at a UTF-8 character boundary.
std::string CutUtf8(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return std::string(text);
  // text[n] is the first byte left out. If it continues a character, the cut moves back to that
  // character's lead byte: "aéb" cut at 2 bytes becomes "a…". The ellipsis comes on top of
  // maxBytes.
  size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return std::string(text.substr(0, n)) + "…";
}

// Lines without their CR LF or LF; numbered from 1.
std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  // Empty lines are kept, so that index + 1 stays the line number in the file, while a line end at
  // the very end adds no further line. The views point into text, which must outlive them.
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// "_202403_summary.csv" gives 202403: one underscore, six digits and the twelve characters of the
// ending make 19. Other names give -1.
int SummaryMonth(std::u16string_view name) {
  // "_yyyymm_summary.csv": the page itself ("_yyyymm_report.html") and other
  // files of the same length are not summaries.
  if (name.size() != 19 || name[0] != u'_' || name.substr(7) != u"_summary.csv") return -1;
  int month = 0;
  for (size_t i = 1; i < 7; ++i) {
    if (name[i] < u'0' || name[i] > u'9') return -1;
    month = month * 10 + (name[i] - u'0');
  }
  return month;
}

// Signs and blanks are refused, and so is a text that ends too early. On false, value may hold the
// digits read so far.
bool ReadDigits(std::string_view text, size_t pos, size_t count, int& value) {
  value = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// "yyyy/mm/dd" and "hh:mm:ss" as the summary writes them.
bool ReadDateTime(std::string_view date, std::string_view time, int& yyyymmdd, int& hhmmss) {
  int y, m, d, h, mi, s;
  if (date.size() != 10 || date[4] != '/' || date[7] != '/' || time.size() != 8 || time[2] != ':' ||
      time[5] != ':')
    return false;
  if (!ReadDigits(date, 0, 4, y) || !ReadDigits(date, 5, 2, m) || !ReadDigits(date, 8, 2, d) ||
      !ReadDigits(time, 0, 2, h) || !ReadDigits(time, 3, 2, mi) || !ReadDigits(time, 6, 2, s))
    return false;
  // "2024/03/05" becomes 20240305 and "09:07:30" becomes 90730; DateTimeName pads the lost zero
  // back.
  yyyymmdd = y * 10000 + m * 100 + d;
  hhmmss = h * 10000 + mi * 100 + s;
  return true;
}

void ReadSummary(const std::string& folder, const std::u16string& name, int month, FolderData& data) {
  const std::string fileName = Utf16ToUtf8Or(name, "?");
  auto cp932Name = Utf16ToCp932(name);
  std::string bytes;
  // The folder and the name are joined as they are, so the folder must already end with its
  // separator. A name that code page 932 cannot spell is reported like a file that cannot be read.
  if (!cp932Name || !ReadWholeFile(folder + *cp932Name, bytes)) {
    data.fileNotes.push_back({fileName, "ファイルを読めません。"});
    return;
  }
  std::string_view text = bytes;
  if (text.empty()) {
    data.fileNotes.push_back({fileName, "空のファイルです。"});
    return;
  }
  // A summary in code page 932 is never valid UTF-8: its heading alone has
  // bytes that UTF-8 forbids. A file that is valid UTF-8 with non-ASCII text
  // was saved in another encoding, and its rows would read as nonsense.
  const bool utf8 = text.substr(0, 3) == "\xEF\xBB\xBF" || (HasHighBytes(text) && IsValidUtf8(text));
  // Removed after the encoding is decided but before the split, or the first line would not be
  // recognised as a heading below.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  const std::vector<std::string_view> lines = SplitLines(text);
  size_t first = 0;
  // A later version's summary has more columns at the end of each row; the
  // page shows the ones it knows.
  size_t columns = result_columns::kCount;
  if (utf8) {
    data.fileNotes.push_back({fileName, "code page 932 (Shift_JIS) ではなく UTF-8 で保存されています。行は読みません。"});
  } else if (lines.size() >= 2 && IsResultCsvHeading(lines[0]) && lines[1] == "--------") {
    first = 2;
    columns = static_cast<size_t>(std::count(lines[0].begin(), lines[0].end(), ',')) + 1;
  } else {
    // first stays 0 here, so the lines from the top on are tried as rows of kCount columns, and
    // those that do not fit are listed as bad.
    data.fileNotes.push_back({fileName, "見出し行がサマリの形と違います。"});
  }

  std::vector<std::string> rawFields, fields;
  for (size_t i = first; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    const int lineNo = static_cast<int>(i + 1);
    // Skipped without a note, but still counted in the line number.
    if (Trim(line).empty()) continue;
    if (line == "--------" || (!utf8 && IsResultCsvHeading(line)) ||
        (utf8 && line.substr(0, 10) == "\xE6\xB8\xAC\xE5\xAE\x9A\xE6\x97\xA5,")) {
      continue;  // a heading, in either encoding
    }
    auto bad = [&](std::string reason) {
      std::string shown = utf8 ? std::string(line) : Cp932ToUtf8Lossy(line);
      data.badRows.push_back({fileName, lineNo, std::move(reason), CutUtf8(shown, kShownLineBytes)});
    };
    if (utf8) {
      bad("code page 932 ではありません");
      continue;
    }
    // The two bytes that make the layout, comma and double quote, never
    // appear inside a code page 932 character, so the bytes split as they are.
    auto lineUtf8 = Cp932ToUtf8(line);
    if (!lineUtf8) {
      bad("code page 932 として読めない文字があります");
      continue;
    }
    // Split twice: the UTF-8 fields are for the page, the code page 932 ones for the measure
    // number that NumberName edits byte by byte.
    if (!SplitCsvLine(line, rawFields) || !SplitCsvLine(*lineUtf8, fields)) {
      bad("引用符が閉じていないか、引用符の後に文字があります");
      continue;
    }
    // Must come before fields are picked by position: one unquoted comma inside a value moves all
    // later fields along by one.
    if (fields.size() != columns) {
      bad("列の数が " + std::to_string(columns) + " ではなく " + std::to_string(fields.size()) +
          " です（値に含まれたカンマで列がずれたか、行が途中で切れています）");
      continue;
    }
    Row row;
    if (!ReadDateTime(fields[kDate], fields[kTime], row.date, row.time)) {
      bad("測定日・測定時刻が読めません");
      continue;
    }
    row.file = fileName;
    row.line = lineNo;
    row.fileMonth = month;
    row.measureNoCp932 = rawFields[kMeasureNo];
    row.fields = std::move(fields);
    // The vector was moved from; clearing it gives it a known state again.
    fields.clear();
    data.rows.push_back(std::move(row));
  }
}

bool AllDigits(std::string_view text) {
  // Empty text is no number. MatchPdfs therefore does not cut a stem that ends in "_", and branch
  // below may look at digits[0].
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Where a stem stands among the names a report can take when its name is
// taken: base, base_1 ... base_99, base_<duration>, base_<duration>_1 ...
// -1 when it is none of them.
int NameRank(std::string_view stem, std::string_view base, std::string_view duration) {
  // With base "A1" and duration "3600", "A1" ranks 0, "A1_2" ranks 2, "A1_3600" ranks 100 and
  // "A1_3600_2" ranks 102. A lower rank is a name that is taken earlier.
  if (stem.substr(0, base.size()) != base) return -1;
  std::string_view rest = stem.substr(base.size());
  if (rest.empty()) return 0;
  if (rest[0] != '_') return -1;
  rest.remove_prefix(1);
  auto branch = [](std::string_view digits) {
    // 1 to 99 without a leading zero, so "A1_01" is no branch. The length limit also keeps stoi
    // within range.
    if (!AllDigits(digits) || digits.size() > 2 || digits[0] == '0') return -1;
    return std::stoi(std::string(digits));
  };
  // Tried before the duration, so with a duration of "50" the stem "A1_50" ranks 50, not 100.
  if (int n = branch(rest); n > 0) return n;
  if (!duration.empty() && rest.substr(0, duration.size()) == duration) {
    std::string_view after = rest.substr(duration.size());
    if (after.empty()) return 100;
    if (after[0] == '_') {
      if (int n = branch(after.substr(1)); n > 0) return 100 + n;
    }
  }
  return -1;
}

// The renamed PDFs of the rows, in processing order: a name taken by an
// earlier report makes the later one's branch or duration variant.
void MatchPdfs(FolderData& data) {
  // Every stem under the bases it could have come from.
  std::unordered_map<std::string, std::vector<int>> byBase;
  for (size_t i = 0; i < data.pdfs.size(); ++i) {
    std::string_view stem = data.pdfs[i].stem;
    byBase[std::string(stem)].push_back(static_cast<int>(i));
    // Two cuts are enough for the longest form, base_<duration>_<n>: "A1_3600_2" is filed under
    // itself, "A1_3600" and "A1". NameRank later decides which of these bases really fits.
    for (int cut = 0; cut < 2; ++cut) {
      const size_t us = stem.rfind('_');
      if (us == std::string_view::npos || !AllDigits(stem.substr(us + 1))) break;
      stem = stem.substr(0, us);
      byBase[std::string(stem)].push_back(static_cast<int>(i));
    }
  }
  for (Row& row : data.rows) {
    const std::string duration(Trim(row.fields[kDuration]));
    // The name made from the measure number goes first; date and time are tried when it is empty
    // or has no unclaimed PDF.
    for (const std::string& base : {NumberName(row.measureNoCp932), DateTimeName(row.date, row.time)}) {
      if (base.empty()) continue;
      auto it = byBase.find(base);
      if (it == byBase.end()) continue;
      // The lowest free rank wins. With the PDFs "A1" and "A1_1", the first row numbered A1 claims
      // "A1" and the next one gets "A1_1". The starting rank lies above the highest that NameRank
      // gives, 199.
      int best = -1, bestRank = 1 << 30;
      for (int index : it->second) {
        if (data.pdfs[index].claimed) continue;
        const int rank = NameRank(data.pdfs[index].stem, base, duration);
        if (rank >= 0 && rank < bestRank) {
          best = index;
          bestRank = rank;
        }
      }
      if (best >= 0) {
        data.pdfs[best].claimed = true;
        row.pdf = best;
        break;
      }
    }
  }
}

void ListReports(const std::vector<DirEntry>& entries, FolderData& data) {
  // Collected in a pass of its own, because a PDF may be listed before its spectrum. The extension
  // may be in either case, but the stems must be equal.
  std::set<std::u16string> spectra;
  for (const DirEntry& e : entries) {
    if (!e.isFolder && EndsWithNoCase(e.name, u".ats")) spectra.insert(e.name.substr(0, e.name.size() - 4));
  }
  for (const DirEntry& e : entries) {
    if (e.isFolder || !IsPdfName(e.name)) continue;
    Pdf pdf;
    pdf.name = e.name;
    const std::u16string stem = e.name.substr(0, e.name.size() - 4);
    // A name without a UTF-8 form gets an empty stem and pairs with no row, as MatchPdfs skips
    // empty bases.
    pdf.stem = Utf16ToUtf8Or(stem, "");
    pdf.hasSpectrum = spectra.count(stem) != 0;
    data.pdfs.push_back(std::move(pdf));
  }
  // Row::pdf is an index into this list, so its order must not change once MatchPdfs has run.
  std::sort(data.pdfs.begin(), data.pdfs.end(), [](const Pdf& a, const Pdf& b) { return a.name < b.name; });
}

// The failures of the log's last run among reports of this folder: an error
// line belongs to the report whose "DoProcess() In : " came before it.
// false when the log holds no report at all.
bool ReadLog(const std::string& logPath, const MonthPageSettings& settings, FolderData& data) {
  if (logPath.empty()) return false;
  // The log spells a folder as the run was given it, the page as its user
  // typed it ("z:\\reports", "Z:/reports/", a link): the same folder on disk
  // is the same folder. Each spelling is asked about once.
  std::unordered_map<std::string, bool> sameFolder;
  const auto folderWide = SjisToWide(settings.folder);
  auto isPageFolder = [&](std::string_view logged) {
    if (logged == settings.folder) return true;
    auto [it, added] = sameFolder.try_emplace(std::string(logged), false);
    // An empty folder or one that cannot be converted keeps the false it was entered with.
    if (added && folderWide && !logged.empty()) {
      if (auto loggedWide = SjisToWide(logged)) it->second = IsSameEntry(*loggedWide, *folderWide);
    }
    return it->second;
  };
  std::string bytes;
  if (!ReadWholeFile(logPath, bytes)) return false;
  bool anyReport = false;
  constexpr std::string_view kIn = "DoProcess() In : ";
  constexpr std::string_view kOut = "DoProcess() Out";
  constexpr std::string_view kErr = "## ERR : ";
  std::string current;
  for (std::string_view line : SplitLines(bytes)) {
    // The text lies between the first and the last comma and may hold commas itself:
    // "stamp,a,b,12" gives the text "a,b" and the number "12".
    const size_t first = line.find(',');
    const size_t last = line.rfind(',');
    if (first == std::string_view::npos || last == first) continue;
    const std::string_view stamp = line.substr(0, first);
    const std::string_view text = line.substr(first + 1, last - first - 1);
    const std::string_view number = line.substr(last + 1);
    if (text.substr(0, kIn.size()) == kIn) {
      // Holds the open report until its Out line. A new In line replaces a report that never got
      // one, which then stays out of processedStems; errors outside a report are passed over.
      current = std::string(text.substr(kIn.size()));
      anyReport = true;
      if (isPageFolder(SplitNarrowPath(current).folder)) data.logCoversFolder = true;
      continue;
    }
    if (text.substr(0, kOut.size()) == kOut) {
      const NarrowPathParts parts = SplitNarrowPath(current);
      if (!current.empty() && isPageFolder(parts.folder)) data.processedStems.push_back(Cp932ToUtf8Lossy(parts.name));
      current.clear();
      continue;
    }
    if (text.substr(0, kErr.size()) != kErr || current.empty()) continue;
    const NarrowPathParts parts = SplitNarrowPath(current);
    if (!isPageFolder(parts.folder)) continue;
    Failure failure;
    if (settings.failureWords) {
      failure.words = settings.failureWords(text);
      // A line the report went on after is no failure of it.
      if (failure.words.empty()) continue;
    }
    failure.report = Cp932ToUtf8Lossy(std::string(parts.name) + std::string(parts.ext));
    failure.text = CutUtf8(Cp932ToUtf8Lossy(text), kShownLineBytes);
    // "yyyymmdd_hhhhmmss": the hour has four digits.
    if (stamp.size() == 17 && stamp[8] == '_') {
      // "20240305_00090730" becomes "2024/03/05 09:07:30"; the first two of the four hour digits
      // are dropped.
      failure.when = std::string(stamp.substr(0, 4)) + "/" + std::string(stamp.substr(4, 2)) + "/" +
                     std::string(stamp.substr(6, 2)) + " " + std::string(stamp.substr(11, 2)) + ":" +
                     std::string(stamp.substr(13, 2)) + ":" + std::string(stamp.substr(15, 2));
    }
    // Stays 0 when the last field does not start with a number or the number does not fit an int.
    int value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    failure.number = value;
    data.failures.push_back(std::move(failure));
  }
  // Without an In line nothing above has added to data, so the caller can read another log into it
  // without mixing two runs.
  if (anyReport) {
    const NarrowPathParts parts = SplitNarrowPath(logPath);
    data.logName = Cp932ToUtf8Lossy(std::string(parts.name) + std::string(parts.ext));
  }
  return anyReport;
}

}  // namespace

std::string Utf16ToUtf8Or(std::u16string_view text, std::string_view fallback) {
  auto utf8 = Utf16ToUtf8(text);
  return utf8 ? *utf8 : std::string(fallback);
}

std::string Cp932ToUtf8Lossy(std::string_view cp932) {
  if (auto whole = Cp932ToUtf8(cp932)) return *whole;
  std::string out;
  for (size_t i = 0; i < cp932.size();) {
    const unsigned char c = static_cast<unsigned char>(cp932[i]);
    // Text that does not convert as a whole is taken character by character, so one bad byte costs
    // no more than its own place.
    size_t step = Cp932CharLength(cp932, i);
    if (c < 0x80) {
      out += (c < 0x20 && c != '\t') ? '?' : static_cast<char>(c);
    } else if (auto one = Cp932ToUtf8(cp932.substr(i, step))) {
      out += *one;
    } else if (auto single = Cp932ToUtf8(cp932.substr(i, 1))) {
      out += *single;
      // Only the lead byte is used up, so the byte after it is read again by itself.
      step = 1;
    } else {
      out += "\xEF\xBF\xBD";
      step = 1;
    }
    i += step;
  }
  return out;
}

std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// MatchPdfs compares the result with the PDFs' stems, so a changed step or order here would lose
// matches. Folding goes first, so that what it turns into a blank or a forbidden character is
// still replaced. Empty when Assign refuses the text or the result has no UTF-8 form.
std::string NumberName(const std::string& measureNoCp932) {
  FixedText<1024> name;
  if (!name.Assign(measureNoCp932)) return std::string();
  FoldFullWidth(name.data());
  BlankToUnderscore(name.data());
  SanitizeFileName(name.data());
  SeparatorsToUnderscore(name.data());
  return Cp932ToUtf8(name.view()).value_or(std::string());
}

std::string DateTimeName(int date, int time) {
  // 20240305 and 90730 give "20240305_090730".
  char buf[32];
  std::snprintf(buf, sizeof buf, "%08d_%06d", date, time);
  return buf;
}

int ReadFolderData(const MonthPageSettings& settings, FolderData& data) {
  std::vector<DirEntry> entries;
  // The one failure of the whole call; data is still untouched then.
  if (ListFolder(settings.folder.c_str(), entries) != 0) return -1;

  data.folderWide = Cp932ToUtf16(settings.folder).value_or(std::u16string());
  // An empty text means that the page lies in the folder itself, no value that no relative path
  // leads there. Otherwise it is a prefix for file names: from "/data/pages" to "/data/reports" it
  // is "../reports/".
  data.fromPage = std::u16string();
  if (!settings.pageFolder.empty()) {
    // A separator at the end would count as one more path element, and equal folders would not
    // compare as ".". A lone "/" is kept.
    auto trimmed = [](std::u16string path) {
      while (path.size() > 1 && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
      return std::filesystem::path(path);
    };
    auto pageFolder = Cp932ToUtf16(settings.pageFolder);
    const std::filesystem::path rel =
        pageFolder ? trimmed(data.folderWide).lexically_relative(trimmed(*pageFolder)) : std::filesystem::path();
    // Empty when the page's folder cannot be converted, or when one path is absolute and the other
    // is not.
    if (rel.empty()) {
      data.fromPage.reset();
    } else if (rel != ".") {
      data.fromPage = rel.generic_u16string() + u"/";
    }
  }
  ListReports(entries, data);

  // Summaries in month order: the rows of each file are in processing order,
  // and earlier months were processed earlier.
  std::vector<std::pair<int, std::u16string>> summaries;
  for (const DirEntry& e : entries) {
    if (e.isFolder) continue;
    const int month = SummaryMonth(e.name);
    if (month >= 0) summaries.emplace_back(month, e.name);
  }
  std::sort(summaries.begin(), summaries.end());
  for (const auto& [month, name] : summaries) {
    if (data.months.empty() || data.months.back() != month) data.months.push_back(month);
    ReadSummary(settings.folder, name, month, data);
  }
  MatchPdfs(data);
  // A log that names only reports of other folders still counts as read, and the previous one is
  // then left alone.
  if (!ReadLog(settings.logPath, settings, data)) ReadLog(settings.previousLogPath, settings, data);
  return 0;
}

}  // namespace month_data

using namespace month_data;

// The line a,"b,""c""", gives three fields: a, then b,"c" and an empty one after the last comma.
// An empty line gives one empty field. On false, fields holds those read before the fault.
bool SplitCsvLine(std::string_view line, std::vector<std::string>& fields) {
  fields.clear();
  size_t i = 0;
  while (true) {
    std::string field;
    if (i < line.size() && line[i] == '"') {
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        field += line[i++];
      }
      // After the closing quote there may be just a comma or the end of the line.
      if (!closed || (i < line.size() && line[i] != ',')) return false;
    } else {
      const size_t end = std::min(line.find(',', i), line.size());
      field.assign(line.substr(i, end - i));
      i = end;
    }
    fields.push_back(std::move(field));
    // Tested before the comma is stepped over, so a comma at the very end leads to one more round,
    // which adds the empty last field.
    if (i >= line.size()) return true;
    ++i;  // the comma
  }
}

int ListSummaryMonths(const std::string& cp932Folder, std::vector<int>& months) {
  std::vector<DirEntry> entries;
  // On failure months keeps what it held.
  if (ListFolder(cp932Folder.c_str(), entries) != 0) return -1;
  months.clear();
  for (const DirEntry& e : entries) {
    const int month = e.isFolder ? -1 : SummaryMonth(e.name);
    if (month > 0) months.push_back(month);
  }
  // unique removes equal neighbours only, so the sort has to come first.
  std::sort(months.begin(), months.end());
  months.erase(std::unique(months.begin(), months.end()), months.end());
  return 0;
}
