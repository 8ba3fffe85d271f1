#pragma once
// The month page's data: what a folder's summary CSVs, the reports beside
// them and the processing log say, read once into a FolderData that the page
// (output/month_page.cpp) only shows. Nothing here writes.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/month_page.h"
#include "output/result_columns.h"

namespace month_data {

// The summary's columns the page reads (output/result_columns.h).
using result_columns::kContainer;
using result_columns::kDate;
using result_columns::kDensity;
using result_columns::kDuration;
using result_columns::kMeasureNo;
using result_columns::kSample;
using result_columns::kSpectrum;
using result_columns::kTemperature;
using result_columns::kTime;
using result_columns::kTotal;
using result_columns::kTotalErr;
using result_columns::kWeight;
constexpr size_t kCs137Mark = result_columns::NuclideColumn(::kCs137, result_columns::kMark);
constexpr size_t kCs137 = result_columns::NuclideColumn(::kCs137, result_columns::kActivity);
constexpr size_t kCs137AbsErr = result_columns::NuclideColumn(::kCs137, result_columns::kAbsErr);
constexpr size_t kCs134Mark = result_columns::NuclideColumn(::kCs134, result_columns::kMark);
constexpr size_t kCs134 = result_columns::NuclideColumn(::kCs134, result_columns::kActivity);
constexpr size_t kCs134AbsErr = result_columns::NuclideColumn(::kCs134, result_columns::kAbsErr);

// A bad line is shown cut to this many bytes of its text.
constexpr size_t kShownLineBytes = 300;

// ---------------------------------------------------------------- what was read

struct Row {
  std::string file;  // the summary's name (UTF-8)
  int line = 0;
  int fileMonth = 0;
  std::vector<std::string> fields;  // UTF-8, the columns of its summary's heading
  std::string measureNoCp932;
  int date = 0;  // yyyymmdd
  int time = 0;  // hhmmss
  int pdf = -1;  // index into Folder::pdfs
};

struct BadRow {
  std::string file;
  int line = 0;
  std::string reason;
  std::string text;  // UTF-8, cut
};

struct FileNote {
  std::string file;
  std::string text;
};

struct Pdf {
  std::u16string name;
  std::string stem;  // UTF-8
  bool claimed = false;
  bool hasSpectrum = false;
};

struct Failure {
  std::string report;  // the report's file name, UTF-8
  std::string words;   // what failed, in words (UTF-8)
  std::string detail;  // UTF-8, cut; may be empty
  std::string when;
  int month = 0;       // yyyymm of the run
};

struct FolderData {
  std::u16string folderWide;
  // The folder as seen from the page (ending with '/', empty when the page
  // lies in it); none when the page is elsewhere with no relative way there.
  std::optional<std::u16string> fromPage;
  std::vector<int> months;  // of the summaries found, ascending, 0 (date not read) included
  std::vector<Row> rows;
  std::vector<BadRow> badRows;
  std::vector<FileNote> fileNotes;
  std::vector<Pdf> pdfs;
  std::vector<Failure> failures;
  bool logCoversFolder = false;
  // Stems (UTF-8) of this folder's reports that the log's run processed.
  std::vector<std::string> processedStems;
  std::string logName;  // the log that was read (UTF-8), empty when none was
};

// The folder's summaries, reports and the recorded failures in it; 0, or
// -1 when the folder cannot be listed.
int ReadFolderData(const MonthPageSettings& settings, FolderData& data);

// ---------------------------------------------------------------- texts both halves use

std::string Utf16ToUtf8Or(std::u16string_view text, std::string_view fallback);
// A text that is not code page 932 as a whole, character by character: what
// does not convert becomes U+FFFD, so that the page can still show the rest.
std::string Cp932ToUtf8Lossy(std::string_view cp932);
std::string_view Trim(std::string_view text);
// The names a report was given in rename mode 0 or 1, before any branch
// number (UTF-8): the same edits the processing applies.
std::string NumberName(const std::string& measureNoCp932);
std::string DateTimeName(int date, int time);

}  // namespace month_data
