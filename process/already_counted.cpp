// Whether a report has been counted already (process/already_counted.h).

#include "process/already_counted.h"

#include <algorithm>
#include <utility>

#include "output/month_page.h"
#include "output/result_columns.h"
#include "platform/codepage.h"
#include "process/failure_text.h"
#include "process/message_box.h"
#include "platform/file.h"
#include "text/narrow_path.h"

namespace {

std::string Utf8Path(std::string_view cp932) {
  auto wide = Cp932ToUtf16(cp932);
  auto utf8 = wide ? Utf16ToUtf8(*wide) : std::nullopt;
  return utf8.value_or(std::string(cp932));
}

std::string FileName(std::string_view cp932) {
  const NarrowPathParts parts = SplitNarrowPath(cp932);
  return std::string(parts.name) + std::string(parts.ext);
}

}  // namespace

std::string MeasurementKey(std::string_view row) {
  while (!row.empty() && (row.back() == '\n' || row.back() == '\r')) row.remove_suffix(1);
  std::vector<std::string> fields;
  if (!SplitCsvLine(row, fields) || fields.size() < result_columns::kCount) return std::string();
  // The four values that tell one measurement from another; the sample's
  // name or a value typed again may differ between two reports of it.
  const std::string& number = fields[result_columns::kMeasureNo];
  const std::string& date = fields[result_columns::kDate];
  if (number.empty() || date.empty()) return std::string();
  std::string key;
  for (size_t column : {result_columns::kMeasureNo, result_columns::kDate, result_columns::kTime,
                        result_columns::kDuration}) {
    key += fields[column];
    key += '\0';
  }
  return key;
}

SummaryRows ReadSummaryRows(std::string_view bytes) {
  SummaryRows rows;
  int line = 0;
  size_t at = 0;
  while (at < bytes.size()) {
    ++line;
    size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string key = MeasurementKey(bytes.substr(at, end - at));
    if (!key.empty()) rows.lines.emplace(key, line);
    at = end + 1;
  }
  // A new summary begins with the heading and the separator.
  rows.nextLine = line == 0 ? 3 : line + 1;
  return rows;
}

std::string CountedText(const CountedAt& at, FailureLanguage language) {
  const bool japanese = language == FailureLanguage::kJapanese;
  if (at.summary.empty()) {
    const std::string other = Utf8Path(at.samePdf);
    return japanese ? "同じドロップの " + other + " と同じpdf" : "the same PDF as " + other + " of this drop";
  }
  const std::string summary = Utf8Path(at.summary);
  const std::string line = std::to_string(at.line);
  std::string text = japanese ? summary + " の " + line + " 行目で処理済み" : "already counted in " + summary + " line " + line;
  if (!at.samePdf.empty()) {
    const std::string pdf = Utf8Path(FileName(at.samePdf));
    text += japanese ? "（" + pdf + " と同じpdf）" : " (the same PDF as " + pdf + ")";
  }
  return text;
}

CountedReports::CountedReports(std::string workFolder, CountedChoice choice, Ask ask)
    : m_workFolder(std::move(workFolder)), m_choice(choice), m_ask(std::move(ask)) {}

SummaryRows& CountedReports::Summary(const std::string& path) {
  auto it = m_summaries.find(path);
  if (it != m_summaries.end()) return it->second;
  std::string bytes;
  // A missing summary has no rows; one that cannot be read is refused later
  // by the append's own check.
  if (!ReadWholeFile(path, bytes)) bytes.clear();
  return m_summaries.emplace(path, ReadSummaryRows(bytes)).first->second;
}

const std::vector<RecordedReport>& CountedReports::Produced() {
  if (!m_produced) {
    m_produced.emplace();
    for (const RunRecord& run : ListRuns(m_workFolder)) {
      for (size_t i = 0; i < run.reports.size(); ++i) {
        // A report taken back by an undo no longer counts.
        const auto& undone = run.undoneReports;
        if (run.undone || std::find(undone.begin(), undone.end(), static_cast<int>(i)) != undone.end()) continue;
        m_produced->push_back(run.reports[i]);
      }
    }
  }
  return *m_produced;
}

std::optional<CountedAt> CountedReports::ProducedFrom(const ProducedFile& pdf) {
  for (const RecordedReport& earlier : Produced()) {
    if (earlier.pdf.size != pdf.size || earlier.pdf.fingerprint != pdf.fingerprint || earlier.summary.empty()) continue;
    // Counted only while the row it gave still stands: a row removed by
    // hand, to have the report done again, counts no more.
    const std::string key = MeasurementKey(earlier.row);
    const SummaryRows& rows = Summary(earlier.summary);
    auto row = rows.lines.find(key);
    if (key.empty() || row == rows.lines.end()) continue;
    return CountedAt{earlier.summary, row->second, earlier.pdf.path};
  }
  return std::nullopt;
}

std::optional<CountedAt> CountedReports::Find(std::string_view pdfPath, std::string_view summaryPath,
                                              std::string_view row) {
  const std::string key = MeasurementKey(row);
  if (!key.empty()) {
    const SummaryRows& rows = Summary(std::string(summaryPath));
    auto it = rows.lines.find(key);
    if (it != rows.lines.end()) return CountedAt{std::string(summaryPath), it->second, std::string()};
  }
  // The same PDF placed in another folder earlier: its row is in that
  // folder's summary.
  ProducedFile pdf;
  if (FingerprintFile(std::string(pdfPath), pdf)) return ProducedFrom(pdf);
  return std::nullopt;
}

void CountedReports::LookBeforeReading(const std::vector<std::string>& inputs) {
  if (m_choice != CountedChoice::kAsk) return;
  std::vector<std::pair<std::string, CountedAt>> found;
  std::vector<ProducedFile> seen;
  for (const std::string& input : inputs) {
    ProducedFile pdf;
    if (input.empty() || !FingerprintFile(input, pdf)) continue;
    if (auto at = ProducedFrom(pdf)) {
      found.emplace_back(input, *at);
      continue;
    }
    auto twin = std::find_if(seen.begin(), seen.end(), [&pdf](const ProducedFile& earlier) {
      return earlier.size == pdf.size && earlier.fingerprint == pdf.fingerprint;
    });
    if (twin != seen.end()) {
      found.emplace_back(input, CountedAt{std::string(), 0, twin->path});
      continue;
    }
    seen.push_back(pdf);
  }
  if (found.empty()) return;
  m_choice = m_ask && m_ask(found) ? CountedChoice::kAgain : CountedChoice::kSkip;
}

bool CountedReports::ProcessAgain(std::string_view pdfPath, const CountedAt& at) {
  if (m_choice == CountedChoice::kAsk) {
    // The run's one question: its answer holds for every report after it.
    m_choice = m_ask && m_ask({{std::string(pdfPath), at}}) ? CountedChoice::kAgain : CountedChoice::kSkip;
  }
  return m_choice == CountedChoice::kAgain;
}

void CountedReports::Note(const RecordedReport& placed) {
  // Read first, so that a run without a record of its own still knows its PDFs.
  Produced();
  m_produced->push_back(placed);
  auto it = m_summaries.find(placed.summary);
  // A summary not read yet is read with this row when it is first needed.
  if (it == m_summaries.end()) return;
  SummaryRows& rows = it->second;
  const int line = placed.madeSummary ? 3 : rows.nextLine;
  const std::string key = MeasurementKey(placed.row);
  if (!key.empty()) rows.lines.emplace(key, line);
  rows.nextLine = line + 1;
}

bool AskAboutCounted(MessageBoxes& view, const std::vector<std::pair<std::string, CountedAt>>& found) {
  constexpr size_t kListed = 10;
  std::string list, details;
  for (size_t i = 0; i < found.size(); ++i) {
    const std::u16string path = Cp932ToUtf16(found[i].first).value_or(u"?");
    const std::string line = Utf16ToUtf8(path.substr(path.find_last_of(u"/\\") + 1)).value_or("?") + ": " +
                             CountedText(found[i].second, FailureLanguage::kJapanese);
    if (i < kListed) list += line + "\n";
    details += (i > 0 ? "\n" : "") + Utf16ToUtf8(path).value_or("?") + ": " +
               CountedText(found[i].second, FailureLanguage::kJapanese);
  }
  if (found.size() > kListed) list += "ほか " + std::to_string(found.size() - kListed) + " 件\n";
  const std::string text = "処理済みの測定が " + std::to_string(found.size()) + " 件あります。\n\n" + list +
                           "\nもう一度処理して、サマリcsvファイルに行を追加しますか？\n"
                           "（OK: もう一度処理する　キャンセル: 処理済みのものは処理しない）";
  return view.ShowMessageWithDetails(MessageKind::kQuestion, Utf8ToUtf16(text).value_or(u""),
                                     Utf8ToUtf16(details).value_or(u"")) == MessageAnswer::kOk;
}
