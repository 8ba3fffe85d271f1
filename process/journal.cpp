#include "process/journal.h"

#include <cstdio>
#include <map>
#include <optional>

#include "output/result_csv.h"
#include "platform/codepage.h"
#include "platform/dir.h"
#include "platform/file.h"
#include "platform/file_ops.h"
#include "platform/folder.h"
#include "platform/path.h"
#include "process/copy_file2.h"
#include "process/log_format.h"
#include "report/narrow_path.h"
#include "report/text_utils.h"

namespace {

constexpr std::string_view kFirstLine = "nelvarin-journal=31\n";  // "1" in hex
constexpr std::string_view kRecordExt = ".jrn";

std::optional<std::u16string> Wide(std::string_view narrow) {
  auto wide = SjisToWide(narrow);
  if (!wide || (wide->empty() && !narrow.empty())) return std::nullopt;
  return wide;
}

std::string JournalFolder(std::string_view workFolder) {
  std::string folder(workFolder);
  folder += "journal";
  folder += kPathSeparator;
  return folder;
}

bool ReadWhole(std::string_view path, std::string& bytes) {
  bytes.clear();
  std::FILE* file = OpenFile(std::string(path).c_str(), "rb");
  if (file == nullptr) return false;
  char buf[64 * 1024];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file)) > 0) bytes.append(buf, n);
  const bool ok = std::ferror(file) == 0;
  std::fclose(file);
  return ok;
}

bool Exists(std::string_view path) {
  auto wide = Wide(path);
  return wide && PathExists(*wide);
}

bool SameContent(std::string_view a, std::string_view b) {
  std::string x, y;
  return ReadWhole(a, x) && ReadWhole(b, y) && x == y;
}

void Remove(std::string_view path) {
  if (auto wide = Wide(path)) RemoveFile(*wide);
}

// A parsed record: its lines in order, each key with its decoded value.
struct Record {
  std::vector<std::pair<std::string, std::string>> lines;

  const std::string* Last(std::string_view key) const {
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      if (it->first == key) return &it->second;
    }
    return nullptr;
  }
  bool Has(std::string_view key) const { return Last(key) != nullptr; }
  std::string Get(std::string_view key) const {
    const std::string* v = Last(key);
    return v != nullptr ? *v : std::string();
  }
};

bool ParseRecord(const std::string& bytes, Record& record) {
  if (bytes.compare(0, kFirstLine.size(), kFirstLine) != 0) return false;
  if (bytes.back() != '\n') return false;
  size_t at = kFirstLine.size();
  while (at < bytes.size()) {
    const size_t end = bytes.find('\n', at);
    const std::string_view line(bytes.data() + at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    std::string key(line.substr(0, eq));
    if (key.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != std::string::npos) return false;
    std::string value;
    if (!FromHexText(line.substr(eq + 1), value)) return false;
    record.lines.emplace_back(std::move(key), std::move(value));
  }
  return record.Has("input");
}

// "temp\ncandidate" as NoteTry writes it.
bool SplitTry(const std::string& value, std::string& temp, std::string& candidate) {
  const size_t nl = value.find('\n');
  if (nl == std::string::npos) return false;
  temp = value.substr(0, nl);
  candidate = value.substr(nl + 1);
  return true;
}

// Where a copy of source by a killed run ended: the name it got, or empty
// when it got none (its temporary sibling, if still there, is removed).
std::string PlacedName(const Record& r, std::string_view doneKey, std::string_view tryKey, const std::string& source) {
  if (r.Has(doneKey)) return r.Get(doneKey);
  std::string temp, candidate;
  if (!r.Has(tryKey) || !SplitTry(r.Get(tryKey), temp, candidate)) return std::string();
  const auto candWide = Wide(candidate);
  if (!candWide) return std::string();
  if (temp.empty()) {
    // A copy without a name: a kill left nothing but, once linked, the
    // candidate. A candidate that another run made meanwhile holds other
    // bytes than the source (when the source is still there to tell).
    if (!PathExists(*candWide)) return std::string();
    return !Exists(source) || SameContent(source, candidate) ? candidate : std::string();
  }
  // The move never replaces: when the candidate stands and the temporary name
  // is gone (or names the same file, a link made but not yet unlinked), the
  // candidate holds this copy.
  const auto tempWide = Wide(temp);
  if (!tempWide) return std::string();
  const bool tempThere = PathExists(*tempWide);
  if (PathExists(*candWide) && (!tempThere || SameFile(*tempWide, *candWide))) {
    if (tempThere) RemoveFile(*tempWide);
    return candidate;
  }
  if (tempThere) RemoveFile(*tempWide);
  return std::string();
}

// The row of a killed run is in the summary when the file grew past the
// length noted before the append and holds the row there.
bool RowAppended(const Record& r, const std::string& summary, const std::string& row) {
  if (r.Has("row")) return true;
  if (!r.Has("row-at")) return false;
  std::string bytes;
  if (!ReadWhole(summary, bytes)) return false;
  const size_t before = static_cast<size_t>(std::strtoull(r.Get("row-at").c_str(), nullptr, 10));
  return bytes.size() > before && bytes.find(row, before) != std::string::npos;
}

// Puts a text of the user's own back where it was, in place of the
// converter's text of the same name.
void PutUserTextBack(const Record& r, const std::string& textPath) {
  if (!r.Has("usertxt") || r.Has("usertxt-back")) return;
  const std::string aside = r.Get("usertxt");
  if (!Exists(aside)) return;
  Remove(textPath);
  auto from = Wide(aside);
  auto to = Wide(textPath);
  if (from && to) MoveNoReplace(*from, *to);
}

enum class Recovery { kCompleted, kNothingToDo, kFailed };

Recovery Recover(const ProcessLog& log, const Record& r) {
  const std::string input = r.Get("input");
  FixedText<1024> textPath(input);
  const bool textNamed = ReplaceExtension(textPath, "txt") == 0;

  if (!r.Has("plan")) {
    // Killed before the report was read: nothing was written yet. The input
    // is still there and is processed by the next run that is given it. A
    // text under the converter's name is the converter's once it was started
    // (the user's own was set aside before), and goes.
    if (textNamed) {
      if (r.Has("usertxt")) {
        PutUserTextBack(r, textPath.str());
      } else if (r.Has("converter")) {
        Remove(textPath.str());
      }
    }
    return Recovery::kNothingToDo;
  }
  const int renameMode = std::atoi(r.Get("mode").c_str());
  const int duplicateMode = std::atoi(r.Get("dup").c_str());
  const std::string duration = r.Get("duration");
  FixedText<1024> destPdf(r.Get("dest"));

  if (renameMode != 2) {
    const std::string placed = PlacedName(r, "pdf", "pdf-try", input);
    if (placed.empty()) {
      // No whole copy: the input was never touched and is processed again.
      if (textNamed) {
        if (r.Has("usertxt")) {
          PutUserTextBack(r, textPath.str());
        } else if (r.Has("converter")) {
          Remove(textPath.str());
        }
      }
      return Recovery::kNothingToDo;
    }
    destPdf.Assign(placed);
    // The input goes only when the copy holds exactly its bytes.
    if (Exists(input)) {
      if (!SameContent(input, placed)) {
        WriteLogF(log, -1, "## ERR : RecoverInterruptedReports() / input differs from its copy, kept : %s, %s",
                  input.c_str(), placed.c_str());
        return Recovery::kNothingToDo;
      }
      Remove(input);
    }
  }
  // A run that converted in its own folder left no text beside the input:
  // what stands there is the user's.
  if (textNamed) {
    if (r.Has("usertxt")) {
      PutUserTextBack(r, textPath.str());
    } else if (r.Has("converter")) {
      Remove(textPath.str());
    }
  }

  const std::string atsSource = r.Get("ats");
  if (!atsSource.empty() && PlacedName(r, "ats-done", "ats-try", atsSource).empty()) {
    FixedText<1024> destAts = destPdf;
    if (ReplaceExtension(destAts, "ats") != 0 ||
        CopyFile2(atsSource.c_str(), destAts, duplicateMode, duration.c_str()) != 0) {
      WriteLogF(log, -1, "## ERR : RecoverInterruptedReports() / CopyFile2()-B : %s, %s", atsSource.c_str(),
                destAts.c_str());
      return Recovery::kFailed;
    }
  }

  const std::string summary = r.Get("summary");
  const std::string row = r.Get("row-text");
  if (!RowAppended(r, summary, row) && AppendResultRow(summary.c_str(), row) != 0) {
    WriteLogF(log, -1, "## ERR : RecoverInterruptedReports() / WriteSummaryCSV() : %s", summary.c_str());
    return Recovery::kFailed;
  }

  if (r.Get("csv") == "1" && !r.Has("csv-done")) {
    FixedText<1024> csvPath = destPdf;
    if (ReplaceExtension(csvPath, "csv") == 0 && !IsSummaryPath(csvPath.view())) {
      Remove(csvPath.str());
      if (AppendResultRow(csvPath.c_str(), row) != 0) {
        WriteLogF(log, -1, "## ERR : RecoverInterruptedReports() / WriteResultCSV() : %s", csvPath.c_str());
        return Recovery::kFailed;
      }
    }
  }
  WriteLogF(log, 0, "RecoverInterruptedReports() : completed %s -> %s", input.c_str(), destPdf.c_str());
  return Recovery::kCompleted;
}

}  // namespace

UserTextAside::~UserTextAside() {
  if (m_aside.empty()) return;
  // The converter's text of the same name goes; the user's comes back.
  auto text = Wide(m_textPath);
  auto aside = Wide(m_aside);
  if (!text || !aside) return;
  RemoveFile(*text);
  if (MoveNoReplace(*aside, *text) == 0 && m_journal != nullptr) m_journal->Note("usertxt-back");
}

int UserTextAside::SetAside(std::string_view textPath, ReportJournal& journal) {
  auto text = Wide(textPath);
  if (!text || !PathExists(*text)) return 0;
  const NarrowPathParts parts = SplitNarrowPath(textPath);
  std::string aside(parts.folder);
  aside += ".nlv-" + RandomNamePart() + ".keep";
  auto asideWide = Wide(aside);
  if (!asideWide) return -1;
  journal.Note("usertxt", aside);
  if (MoveNoReplace(*text, *asideWide) != 0) return -1;
  m_textPath = std::string(textPath);
  m_aside = aside;
  m_journal = &journal;
  return 0;
}

std::u16string SetAsideMessage(const std::string& asidePath) {
  return u"中断された処理の記録を読めないため、使わずに残しました。\n" + SjisToWide(asidePath).value_or(std::u16string());
}

std::string HexText(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

bool FromHexText(std::string_view hex, std::string& bytes) {
  if (hex.size() % 2 != 0) return false;
  auto value = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  bytes.clear();
  bytes.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int hi = value(hex[i]);
    const int lo = value(hex[i + 1]);
    if (hi < 0 || lo < 0) return false;
    bytes += static_cast<char>(hi * 16 + lo);
  }
  return true;
}

JournalRecordFile::~JournalRecordFile() { Remove(); }

void JournalRecordFile::Remove() {
  if (m_lock.Held()) {
    RemoveFile(m_path);
    m_lock.Unlock();
  }
}

bool JournalRecordFile::OpenEmpty(std::string_view workFolder) {
  if (m_lock.Held() && workFolder == m_workFolder && (m_length == 0 || m_lock.Empty() == 0)) {
    m_length = 0;
    return true;
  }
  Remove();
  m_length = 0;
  if (workFolder.empty()) return false;
  const std::string folder = JournalFolder(workFolder);
  auto folderWide = Wide(folder);
  if (!folderWide) return false;
  CreateFolder(*folderWide);
  auto path = Wide(folder + RandomNamePart() + std::string(kRecordExt));
  if (!path || m_lock.Lock(*path, true) != FileLockResult::kLocked) return false;
  m_path = *path;
  m_workFolder = workFolder;
  return true;
}

int JournalRecordFile::Append(std::string_view bytes) {
  if (m_lock.Append(bytes, m_length) != 0) return -1;
  m_length += static_cast<int64_t>(bytes.size());
  return 0;
}

void JournalRecordFile::Empty() {
  // A file that cannot be emptied would be taken for an unfinished report.
  if (m_lock.Held() && m_lock.Empty() != 0) Remove();
  m_length = 0;
}

ReportJournal::~ReportJournal() {
  // The report returned: whatever its outcome, there is nothing to complete.
  // A file of its own goes with m_own.
  if (m_file != nullptr && m_file != &m_own) m_file->Empty();
}

bool ReportJournal::Begin(std::string_view workFolder, std::string_view inputPath, JournalRecordFile* shared) {
  JournalRecordFile* file = shared != nullptr ? shared : &m_own;
  if (!file->OpenEmpty(workFolder)) return false;
  std::string head(kFirstLine);
  head += "input=" + HexText(inputPath) + "\n";
  int64_t size = 0, modified = 0;
  if (auto input = Wide(inputPath); input && FileSizeAndTime(*input, size, modified)) {
    head += "size=" + HexText(std::to_string(size)) + "\n";
    head += "time=" + HexText(std::to_string(modified)) + "\n";
  }
  if (file->Append(head) != 0) {
    file->Empty();
    return false;
  }
  m_file = file;
  return true;
}

void ReportJournal::Note(std::string_view key, std::string_view value) { Note({{key, value}}); }

void ReportJournal::Note(std::initializer_list<std::pair<std::string_view, std::string_view>> lines) {
  if (!Active()) return;
  std::string text;
  for (const auto& [key, value] : lines) {
    text += key;
    text += '=';
    text += HexText(value);
    text += '\n';
  }
  m_file->Append(text);
}

void ReportJournal::NoteTry(std::string_view key, const std::u16string& tempPath, const FixedText<1024>& candidate) {
  auto temp = Utf16ToCp932(tempPath);
  if (!temp) return;
  Note(key, *temp + "\n" + candidate.str());
}

RecoveryOutcome RecoverInterruptedReports(const ProcessLog& log, std::string_view workFolder) {
  RecoveryOutcome outcome;
  if (workFolder.empty()) return outcome;
  const std::string folder = JournalFolder(workFolder);
  std::vector<DirEntry> entries;
  if (ListFolder(folder.c_str(), entries) != 0) return outcome;
  for (const DirEntry& entry : entries) {
    if (entry.isFolder) continue;
    auto name = Utf16ToCp932(entry.name);
    if (!name || name->size() <= kRecordExt.size() ||
        name->compare(name->size() - kRecordExt.size(), kRecordExt.size(), kRecordExt) != 0)
      continue;
    const std::string path = folder + *name;
    auto wide = Wide(path);
    if (!wide) continue;
    FileLock lock;
    // A record that a running report holds is its own business.
    if (lock.Lock(*wide, false) != FileLockResult::kLocked) continue;
    std::string bytes;
    Record record;
    if (!ReadWhole(path, bytes) || bytes.empty() || !ParseRecord(bytes, record)) {
      if (bytes.empty()) {
        // Killed before its first line: nothing was done for this report.
        RemoveFile(*wide);
        continue;
      }
      const std::string aside = path + ".unreadable";
      auto asideWide = Wide(aside);
      if (asideWide && MoveReplacing(*wide, *asideWide) == 0) {
        WriteLogF(log, -1, "## ERR : RecoverInterruptedReports() / unreadable record set aside : %s", aside.c_str());
        outcome.setAside.push_back(aside);
      }
      continue;
    }
    const Recovery result = Recover(log, record);
    if (result == Recovery::kCompleted) outcome.recovered.push_back(record.Get("input"));
    // A recovery that failed (a full disk, say) is tried again at the next start.
    if (result != Recovery::kFailed) RemoveFile(*wide);
  }
  return outcome;
}
