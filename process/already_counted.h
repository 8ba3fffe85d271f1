#pragma once
// Whether a report has been counted already, so that one measurement gives
// one row: a row of its measurement (number, date, time and duration, as the
// row writes them) stands in the month's summary, or its bytes are those of a
// PDF an earlier run produced and that run's row still stands in its
// summary. A run reads each summary and the run records once, however many
// reports it has, and adds the rows it appends itself, so that two copies of
// one measurement in one run give one row too.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "process/modes.h"
#include "process/run_record.h"

enum class FailureLanguage;  // process/failure_text.h

// Where a report was counted before.
struct CountedAt {
  std::string summary;  // the summary holding the row (code page 932); empty for a twin in the same drop
  int line = 0;         // the row's line in it, from 1
  // Found by its bytes: the PDF an earlier run produced from the same bytes,
  // or the other input of the same drop (code page 932). Empty when found by
  // the measurement.
  std::string samePdf;
};

// The measurement a summary row stands for: its number, date, time and
// duration columns as written; empty when the line is no row (the heading,
// the separator, a line cut short).
std::string MeasurementKey(std::string_view row);

// Where each measurement of a summary's bytes stands: its key and the line
// (from 1) of its first row.
struct SummaryRows {
  std::unordered_map<std::string, int> lines;
  int nextLine = 0;  // the line the next appended row takes
};
SummaryRows ReadSummaryRows(std::string_view bytes);

// A counted report in words (UTF-8), for the CLI's lines, the watch's
// _failed.txt and the dialog's list: "_202511_summary.csv line 3".
std::string CountedText(const CountedAt& at, FailureLanguage language);

class MessageBoxes;

// The one question of a drop about the reports counted before: how many,
// the first ten in the text, all of them in the details; true (OK): process
// them again.
bool AskAboutCounted(MessageBoxes& boxes, const std::vector<std::pair<std::string, CountedAt>>& found);

// The reports of one run (a drop, a process command, one report of the
// watch) that were counted before, and what is done with them.
class CountedReports {
 public:
  // A question to the person (kAsk): the reports found counted, each with
  // where; true: process them again.
  using Ask = std::function<bool(const std::vector<std::pair<std::string, CountedAt>>& found)>;

  CountedReports(std::string workFolder, CountedChoice choice, Ask ask = {});

  // Where the report at pdfPath (code page 932) whose row would be row and
  // go to summaryPath was counted before; none when it was not.
  std::optional<CountedAt> Find(std::string_view pdfPath, std::string_view summaryPath, std::string_view row);

  // The inputs of a drop (code page 932; empty for one not to look at) that
  // are counted by their bytes alone, before any is read: a copy of a PDF an
  // earlier run produced, or of another input of the same drop. Asks the
  // question once when any is found and the choice is kAsk.
  void LookBeforeReading(const std::vector<std::string>& inputs);

  // Whether the report found counted at `at` is processed again: by the
  // choice, or by the answer to the one question of the run.
  bool ProcessAgain(std::string_view pdfPath, const CountedAt& at);

  // A report this run placed: its row and PDF count from now on.
  void Note(const RecordedReport& placed);

 private:
  SummaryRows& Summary(const std::string& path);
  const std::vector<RecordedReport>& Produced();
  std::optional<CountedAt> ProducedFrom(const ProducedFile& pdf);

  std::string m_workFolder;
  CountedChoice m_choice;
  Ask m_ask;
  std::map<std::string, SummaryRows> m_summaries;
  std::optional<std::vector<RecordedReport>> m_produced;
};
