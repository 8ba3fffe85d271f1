#include "cli/dry_run.h"

#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <system_error>

#include "app/startup.h"
#include "app/param_rec.h"
#include "cli/scratch_folder.h"
#include "output/result_csv.h"
#include "platform/codepage.h"
#include "platform/folder.h"
#include "process/inbox_watch.h"
#include "report/systematic_name.h"
#include "text/text_utils.h"

namespace fs = std::filesystem;

namespace {

// The row's first columns shown: 測定日, 測定時刻, 測定No and 検体; its
// "ATSファイル名" names the spectrum file that was paired.
constexpr size_t kFirstColumns = result_columns::kSample + 1;
constexpr size_t kSpectrumColumn = result_columns::kSpectrum;

constexpr const char* kNoScratch = "cannot make a temporary folder for the dry run";
constexpr const char* kNoScratchJa = "ドライラン用の一時フォルダを作れません";

// The preview asks nothing and shows nothing: the processing runs with
// interactive off and the converter's debug box off.
class SilentView : public ProcessView {
 public:
  MessageAnswer ShowMessage(MessageKind, std::u16string_view) override { return MessageAnswer::kOk; }
};

std::string Utf8(std::u16string_view text) { return Utf16ToUtf8(text).value_or(std::string("?")); }

std::string Cp932ToUtf8(std::string_view text) {
  auto wide = Cp932ToUtf16(text);
  return wide ? Utf8(*wide) : std::string("?");
}

// The system's narrow form of a path on disk; none when code page 932 cannot
// hold it.
std::optional<std::string> NarrowOf(const fs::path& path) {
  auto wide = Utf8ToUtf16(path.string());
  auto narrow = wide ? WideToSjis(*wide) : std::nullopt;
  if (!narrow || narrow->empty()) return std::nullopt;
  return narrow;
}

fs::path PathOfNarrow(std::string_view narrow) {
  auto wide = SjisToWide(narrow);
  return fs::path(wide ? Utf8(*wide) : std::string());
}

// A report folder and its stand-in: every name of the folder, as an empty file
// (or an empty folder for a folder), so that the copy rule meets the same
// taken names; a report's own bytes are copied in when it comes to its turn.
struct Mirror {
  fs::path real;
  fs::path copy;
  bool readOnly = false;  // the real folder cannot be written: neither can the copy while a report runs
};

bool MakeMirror(Mirror& mirror) {
  std::error_code ec;
  if (!fs::create_directory(mirror.copy, ec)) return false;
  for (const auto& entry : fs::directory_iterator(mirror.real, ec)) {
    std::error_code entryEc;
    const fs::path name = mirror.copy / entry.path().filename();
    if (entry.is_directory(entryEc)) {
      fs::create_directory(name, entryEc);
    } else {
      std::ofstream placeholder(name, std::ios::binary);
    }
  }
#ifdef _WIN32
  mirror.readOnly = _waccess(mirror.real.c_str(), 2) != 0;
#else
  mirror.readOnly = access(mirror.real.c_str(), W_OK) != 0;
#endif
  return true;
}

struct Stamp {
  uintmax_t size = 0;
  fs::file_time_type written;
  bool operator!=(const Stamp& o) const { return size != o.size || written != o.written; }
};

// File name -> stamp of the files in folder.
std::map<std::string, Stamp> Listing(const fs::path& folder) {
  std::map<std::string, Stamp> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::error_code entryEc;
    if (!entry.is_regular_file(entryEc)) continue;
    Stamp stamp;
    stamp.size = entry.file_size(entryEc);
    stamp.written = entry.last_write_time(entryEc);
    files[entry.path().filename().string()] = stamp;
  }
  return files;
}

// The fields of one CSV record (RFC 4180), each with its bytes as written.
std::vector<std::string> CsvFields(std::string_view line) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        fields.back() += '"';
        ++i;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  return fields;
}

// The last row of a CSV file (rows end with CR LF).
std::string LastRow(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  std::string text = bytes.str();
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  const size_t lineStart = text.rfind('\n');
  return lineStart == std::string::npos ? text : text.substr(lineStart + 1);
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// What the run did in the stand-in folder, told with the real folder's names.
void ReadOutcome(const Mirror& mirror, const fs::path& input, const std::map<std::string, Stamp>& before,
                 const ProcessSettings& settings, DryRunRow& row) {
  std::error_code ec;
  for (const auto& [name, stamp] : Listing(mirror.copy)) {
    auto old = before.find(name);
    if (old != before.end() && !(old->second != stamp)) continue;
    const fs::path copy = mirror.copy / name;
    if (IsSummaryPath(name)) {
      row.summary = (mirror.real / name).string();
      row.summaryNew = old == before.end();
      std::vector<std::string> fields = CsvFields(LastRow(copy));
      for (size_t i = 0; i < kFirstColumns && i < fields.size(); ++i)
        row.firstColumns.push_back(Cp932ToUtf8(fields[i]));
      if (settings.atsPairing && kSpectrumColumn < fields.size() && !fields[kSpectrumColumn].empty())
        row.spectrum = Cp932ToUtf8(settings.atsFolder.view()) + Cp932ToUtf8(fields[kSpectrumColumn]);
      continue;
    }
    if (old == before.end() && Lower(fs::path(name).extension().string()) == ".ats")
      row.spectrumCopy = (mirror.real / name).string();
    // Only the name matters to the reports after this one; the report itself
    // keeps its bytes in case it is given twice.
    if (copy != input) fs::resize_file(copy, 0, ec);
  }
}

// Display columns of a UTF-8 text on a terminal: East Asian wide characters
// take two.
size_t DisplayWidth(std::string_view text) {
  size_t width = 0;
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    size_t len = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    if (i + len > text.size()) len = 1;
    char32_t cp = len == 1 ? lead : lead & (0xFF >> (len + 1));
    for (size_t k = 1; k < len; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    const bool wide = (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0xA4CF && cp != 0x303F) ||
                      (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) ||
                      (cp >= 0xFE30 && cp <= 0xFE4F) || (cp >= 0xFF00 && cp <= 0xFF60) ||
                      (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
    width += wide ? 2 : 1;
    i += len;
  }
  return width;
}

// A cell of a tab-separated line: tabs and line breaks would break the line.
std::string TsvCell(std::string text) {
  for (char& c : text) {
    if (c == '\t' || c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

std::string FileName(const std::string& path) { return path.empty() ? path : fs::path(path).filename().string(); }

}  // namespace

bool PreviewReports(const ProcessSettings& settings, const ProcessContext& context,
                    const std::vector<std::u16string>& paths, std::vector<DryRunRow>& rows, std::ostream& err,
                    const CliText& say) {
  ScratchFolder scratch("nelvarin-dry-run-");
  std::error_code ec;
  const fs::path work = scratch.path() / "work";
  auto workNarrow = NarrowOf(work / "");
  if (scratch.path().empty() || !fs::create_directory(work, ec) || !workNarrow) {
    err << "nelvarin-cli: " << say(kNoScratch, kNoScratchJa) << "\n";
    return false;
  }
  // The real converter, but its current folder, the log and everything else a
  // run might write stay in the scratch folder; nothing is opened.
  ProcessContext preview;
  preview.folders = context.folders;
  preview.folders.workFolder.Assign(*workNarrow);
  preview.converterTimeLimit = context.converterTimeLimit;
  ProcessSettings previewSettings = settings;
  previewSettings.showPdf = false;
  previewSettings.debug = false;
  SilentView view;
  ReportBatch shared;  // as a run shares it

  std::vector<Mirror> mirrors;
  std::map<fs::path, size_t> mirrorOf;  // real folder -> index in mirrors
  std::set<fs::path> filled;            // stand-ins that got their report's bytes
  int found = 0;
  for (const std::u16string& path : paths) {
    if (!TakenAsPdf(path)) continue;
    DryRunRow row;
    row.report = Utf8(path);
    row.pairing = settings.atsPairing;
    auto fail = [&](FailureReason reason, const ValueFault& fault = ValueFault()) {
      row.failure = reason;
      row.failureText = FailureText(reason, fault, context, CliFailureLanguage(say));
    };
    auto narrow = WideToSjis(path);
    if (!narrow || narrow->empty()) {
      fail(FailureReason::kPathNotNarrow);
    } else if (LiesInWatchedInbox(*narrow)) {
      // Refused by the run before anything else: its stand-in in the scratch
      // folder lies in no inbox, so it is told here.
      fail(FailureReason::kInWatchedInbox);
    } else {
      const fs::path real(row.report);
      auto at = mirrorOf.find(real.parent_path());
      if (at == mirrorOf.end()) {
        Mirror mirror{real.parent_path(), scratch.path() / std::to_string(mirrors.size()), false};
        if (!MakeMirror(mirror)) {
          err << "nelvarin-cli: " << say(kNoScratch, kNoScratchJa) << "\n";
          return false;
        }
        at = mirrorOf.emplace(mirror.real, mirrors.size()).first;
        mirrors.push_back(mirror);
      }
      const Mirror& mirror = mirrors[at->second];
      const fs::path input = mirror.copy / real.filename();
      // A report that is not there (or was given before and has moved to its
      // new name) stays missing, as in the run.
      if (fs::is_regular_file(input, ec) && filled.insert(input).second)
        fs::copy_file(real, input, fs::copy_options::overwrite_existing, ec);
      const auto before = Listing(mirror.copy);
      auto inputNarrow = NarrowOf(input);
      if (!inputNarrow) {
        fail(FailureReason::kPathNotNarrow);
      } else {
        if (mirror.readOnly) fs::permissions(mirror.copy, fs::perms::owner_write, fs::perm_options::remove, ec);
        ReportResult result = ProcessReport(previewSettings, preview, view, *inputNarrow, false, &shared);
        if (mirror.readOnly) fs::permissions(mirror.copy, fs::perms::owner_write, fs::perm_options::add, ec);
        if (result.status != 0) fail(result.failure, result.valueFault);
        if (!result.newPdf.empty()) {
          row.newPdf = (mirror.real / PathOfNarrow(result.newPdf.view()).filename()).string();
          row.hadItsName = result.status == 0 &&
                           HadSystematicName(real.stem().string(), fs::path(row.newPdf).stem().string());
        }
        ReadOutcome(mirror, input, before, settings, row);
      }
    }
    rows.push_back(row);
    if (++found == MAX_DROP_FILES) {
      err << "一度に" << MAX_DROP_FILES << "枚までしか処理できません。\n";
      break;
    }
  }
  return true;
}

void PrintDryRun(const std::vector<DryRunRow>& rows, bool tsv, std::ostream& out, const CliText& say) {
  if (tsv) {
    out << "report\tnew_pdf\tspectrum\tspectrum_copy\tsummary\tdate\ttime\tnumber\tsample\tresult\tfailure\t"
           "processed_before\n";
    for (const DryRunRow& row : rows) {
      out << TsvCell(row.report) << '\t' << TsvCell(row.newPdf) << '\t' << TsvCell(row.spectrum) << '\t'
          << TsvCell(row.spectrumCopy) << '\t' << TsvCell(row.summary);
      for (size_t i = 0; i < kFirstColumns; ++i)
        out << '\t' << (i < row.firstColumns.size() ? TsvCell(row.firstColumns[i]) : std::string());
      out << '\t' << (row.failure == FailureReason::kNone ? "ok" : "fail") << '\t' << TsvCell(row.failureText)
          << '\t' << (row.hadItsName ? "yes" : "") << '\n';
    }
    return;
  }

  // Names only: the new PDF, the spectrum copy and the summary lie in the
  // report's folder, which heads its rows.
  std::vector<std::vector<std::string>> table{
      {say("REPORT", "レポート"), say("NEW PDF", "新しいPDF"), say("SPECTRUM FILE", "atsファイル"),
       say("SPECTRUM COPY", "atsのコピー"), say("SUMMARY", "サマリ"), say("DATE", "測定日"), say("TIME", "測定時刻"),
       say("NO.", "測定No"), say("SAMPLE", "検体"), say("RESULT", "結果")}};
  std::vector<std::string> folders{""};
  for (const DryRunRow& row : rows) {
    std::vector<std::string> cells{FileName(row.report), FileName(row.newPdf)};
    if (!row.pairing) {
      cells.push_back(say("(pairing off)", "（ペアリングなし）"));
    } else if (!row.spectrum.empty()) {
      cells.push_back(FileName(row.spectrum));
    } else {
      cells.push_back(row.failure == FailureReason::kNoSpectrumFile ? say("(none found)", "（見つかりません）") : "");
    }
    cells.push_back(FileName(row.spectrumCopy));
    cells.push_back(row.summary.empty() ? "" : FileName(row.summary) + (row.summaryNew ? say(" (new)", "（新規）") : ""));
    for (size_t i = 0; i < kFirstColumns; ++i) cells.push_back(i < row.firstColumns.size() ? row.firstColumns[i] : "");
    if (row.failure != FailureReason::kNone) {
      cells.push_back(say("fails: ", "失敗: ") + row.failureText);
    } else if (row.hadItsName) {
      // Its row goes into the summary a second time.
      cells.push_back(say("ok, but processed before: its name was already given; a second row",
                          "成功。ただし処理済みです（名前は付与済み。サマリに2行目が入ります）"));
    } else {
      cells.push_back(say("ok", "成功"));
    }
    for (std::string& cell : cells) {
      if (cell.empty()) cell = "-";
    }
    table.push_back(cells);
    folders.push_back(fs::path(row.report).parent_path().string());
  }
  std::vector<size_t> widths(table[0].size(), 0);
  for (const auto& cells : table) {
    for (size_t i = 0; i < cells.size(); ++i) widths[i] = std::max(widths[i], DisplayWidth(cells[i]));
  }
  for (size_t r = 0; r < table.size(); ++r) {
    if (r > 0 && folders[r] != (r > 1 ? folders[r - 1] : std::string())) out << folders[r] << "/\n";
    const auto& cells = table[r];
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i) {
      line += cells[i];
      if (i + 1 < cells.size()) line += std::string(widths[i] - DisplayWidth(cells[i]) + 2, ' ');
    }
    out << line << '\n';
  }
}

int RunDryRun(const ProcessOptions& options, const DryRunOptions& dryRun, Terminal& term) {
  std::optional<std::string> spectrumFolder;
  if (!SpectrumFolderOption(options, spectrumFolder, term.err, term.say)) return 2;
  std::vector<std::u16string> paths;
  if (!CollectPaths(options.paths, paths, term.err, term.say)) return 2;

  // The stored settings as a run would take them, without what a run's start
  // does: the log is not emptied and no instance lock is taken (nothing here
  // writes a file a run reads, so a run beside this one loses nothing). Only
  // the work folder is made when there is none yet, empty, as every start
  // makes it; removing it again could pull it from under a run starting now.
  const AppContext started = StartReadOnlyApp(ProgramFilePath().value_or(std::u16string()));
  ProcessContext context = started.process;
  const ParamRec& stored = started.stored;
  ProcessSettings settings = SettingsFromParamRec(stored);
  ApplyOptions(options, spectrumFolder, settings);

  std::vector<DryRunRow> rows;
  if (!PreviewReports(settings, context, paths, rows, term.err, term.say)) return 1;
  if (rows.empty()) {
    if (dryRun.tsv) PrintDryRun(rows, true, term.out, term.say);
    term.err << "nelvarin-cli: " << NoPdfText(term.say) << "\n";
    return 1;
  }
  PrintDryRun(rows, dryRun.tsv, term.out, term.say);
  for (const DryRunRow& row : rows) {
    if (row.failure != FailureReason::kNone) return 1;
  }
  return 0;
}
