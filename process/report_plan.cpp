/*
 * Fingerprints bytes and files, and turns a report's plan into record text and back.
 * PlanRecordLines writes one key=value line per field with the value in hex; ParseRecordLines
 * splits such text into pairs, and ParsePlan rebuilds the plan from them, refusing what departs
 * from the writer's order. The writer and ParsePlan must therefore change together. ProveFile
 * gathers a file's ids, size, time and content fingerprint into the proof that a plan carries for
 * its input. The functions share no state between calls.
 */
#include "process/report_plan.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/codepage.h"
#include "platform/file.h"

namespace {

constexpr uint64_t kMultiplier = 0x9E3779B97F4A7C15ULL;

// Multiplies the word in, rotates left by 29 (29 + 35 = 64 bits) and multiplies again, with
// unsigned wrap-around intended. Fingerprints are written into records, so a change here would
// make recorded ones differ from new ones of the same bytes.
uint64_t Mix(uint64_t h, uint64_t word) {
  h ^= word * kMultiplier;
  h = (h << 29) | (h >> 35);
  return h * 0xBF58476D1CE4E5B9ULL;
}

// Folds bytes into state, 8 at a time; the tail is handled by Finish.
class Fingerprinter {
 public:
  // The result does not depend on how the bytes are cut into calls: after 5 bytes, a call with 6
  // takes 3 to fill the word, mixes it, and keeps the other 3 pending.
  void Add(const char* data, size_t size) {
    m_length += size;
    while (size > 0) {
      const size_t take = std::min(size, sizeof m_pending - m_pendingSize);
      std::memcpy(m_pending + m_pendingSize, data, take);
      m_pendingSize += take;
      data += take;
      size -= take;
      if (m_pendingSize == sizeof m_pending) {
        // Copied rather than cast, which avoids alignment trouble; the word has the machine's byte
        // order, and so the fingerprint depends on it.
        uint64_t word;
        std::memcpy(&word, m_pending, sizeof word);
        m_state = Mix(m_state, word);
        m_pendingSize = 0;
      }
    }
  }
  // Pads the tail with zeros and then mixes in the length, without which "a" and "a" followed by a
  // zero byte would give the same result. The members stay unchanged.
  uint64_t Finish() {
    uint64_t word = 0;
    std::memcpy(&word, m_pending, m_pendingSize);
    uint64_t h = Mix(Mix(m_state, word), m_length);
    h ^= h >> 31;
    return h;
  }

 private:
  uint64_t m_state = 0x6A09E667F3BCC908ULL;
  uint64_t m_length = 0;
  char m_pending[8] = {};
  size_t m_pendingSize = 0;
};

std::string Number(int64_t value) { return std::to_string(value); }
std::string Unsigned(uint64_t value) { return std::to_string(value); }

// Accepts a text only if all of it is a number that fits T: "12x", " 5", "+5" and the empty text
// are refused. After a refusal value may already be changed, as "12x" leaves 12 in it.
template <typename T>
bool ReadNumber(const std::string& text, T& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Hex keeps line breaks and '=' in a value from breaking the line: the value "A=" is written as
// 413d. The key goes out as it is.
void Line(std::string& out, std::string_view key, std::string_view value) {
  out += key;
  out += '=';
  out += HexText(value);
  out += '\n';
}

}  // namespace

// Gives the same number as ProveFile does for a file of these bytes, as both feed one
// Fingerprinter.
uint64_t Fingerprint(std::string_view bytes) {
  Fingerprinter f;
  f.Add(bytes.data(), bytes.size());
  return f.Finish();
}

// Fills proof only when every step succeeded; on false the caller's proof is as it was.
bool ProveFile(std::string_view path, FileProof& proof) {
  auto wide = SjisToWide(path);
  if (!wide || wide->empty()) return false;
  FileProof p;
  // Size and time are taken before the content is read, so that the byte count below can be held
  // against them.
  if (!FileIdOf(*wide, p.id) || !FileIdOf(*wide, p.reached, true) || !FileSizeAndTime(*wide, p.size, p.time))
    return false;
  ReadOnlyFile file;
  if (!file.Open(std::string(path).c_str())) return false;
  Fingerprinter f;
  char buf[64 * 1024];
  int64_t total = 0;
  for (;;) {
    const long n = file.Read(buf, sizeof buf);
    if (n < 0) return false;
    if (n == 0) break;
    f.Add(buf, static_cast<size_t>(n));
    total += n;
  }
  // A file that changed while it was read proves nothing.
  if (total != p.size) return false;
  p.fingerprint = f.Finish();
  proof = p;
  return true;
}

std::string HexText(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  // The unsigned type matters: a byte from 0x80 up would be negative as a signed char, and the
  // shift would index before the digits.
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// Takes lower-case digits only, as HexText writes them. Empty hex is valid and gives empty bytes.
// After a bad digit, bytes holds what was decoded before it.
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

// Refuses a text whose last line has no line break, such as a record cut off in mid-write. Empty
// text is valid and gives no lines. Pairs are appended to lines, and those read before a bad line
// stay there on false.
bool ParseRecordLines(std::string_view text, std::vector<std::pair<std::string, std::string>>& lines) {
  if (!text.empty() && text.back() != '\n') return false;
  size_t at = 0;
  while (at < text.size()) {
    // Always found, since the text is known to end in a line break.
    const size_t end = text.find('\n', at);
    const std::string_view line = text.substr(at, end - at);
    at = end + 1;
    const size_t eq = line.find('=');
    if (eq == std::string_view::npos || eq == 0) return false;
    std::string key(line.substr(0, eq));
    if (key.find_first_not_of("abcdefghijklmnopqrstuvwxyz-") != std::string::npos) return false;
    std::string value;
    if (!FromHexText(line.substr(eq + 1), value)) return false;
    lines.emplace_back(std::move(key), std::move(value));
  }
  return true;
}

// The record has its own numbers for the modes, so reordering the enum does not change the meaning
// of records already written.
int DuplicateModeRecordNumber(DuplicateMode mode) { return mode == DuplicateMode::kDuration ? 1 : 0; }

bool DuplicateModeFromRecordNumber(int number, DuplicateMode& mode) {
  if (number != 0 && number != 1) return false;
  mode = number == 1 ? DuplicateMode::kDuration : DuplicateMode::kBranchNumber;
  return true;
}

std::string PlanRecordLines(const ReportPlan& plan) {
  namespace k = journal_key;
  std::string out;
  out.reserve(4096);
  Line(out, k::kPlanBegin, plan.input);
  Line(out, k::kSize, Number(plan.inputProof.size));
  Line(out, k::kTime, Number(plan.inputProof.time));
  Line(out, k::kVolume, Unsigned(plan.inputProof.id.volume));
  Line(out, k::kIndex, Unsigned(plan.inputProof.id.index));
  Line(out, k::kFingerprint, Unsigned(plan.inputProof.fingerprint));
  Line(out, k::kReachedVolume, Unsigned(plan.inputProof.reached.volume));
  Line(out, k::kReachedIndex, Unsigned(plan.inputProof.reached.index));
  Line(out, k::kReportFolder, plan.reportFolder);
  Line(out, k::kSpectrumFolder, plan.spectrumFolder);
  Line(out, k::kWorkFolder, plan.workFolder);
  // A step's position in this loop is its number, which a later step's targetOf refers to.
  for (const PlanStep& step : plan.steps) {
    Line(out, k::kStep, Number(static_cast<int>(step.kind)));
    if (!step.source.empty()) Line(out, k::kSource, step.source);
    // A target built on an earlier step's result is written as that step's number and an
    // extension, otherwise as a path. ParsePlan tells the two apart by which key comes.
    if (step.targetOf >= 0) {
      Line(out, k::kTargetOf, Number(step.targetOf));
      Line(out, k::kExt, step.ext);
    } else {
      Line(out, k::kTarget, step.target);
    }
    if (StepTakesFreeName(step.kind)) {
      Line(out, k::kDuplicate, Number(DuplicateModeRecordNumber(step.duplicateMode)));
      Line(out, k::kDuration, step.duration);
    }
    if (step.kind == StepKind::kAppendRow || step.kind == StepKind::kWriteWhole) Line(out, k::kBytes, step.bytes);
  }
  // Marks the plan as whole: ParsePlan refuses one whose lines run out before this key.
  Line(out, k::kPlanEnd, {});
  return out;
}

// Skips lines ahead of the first plan-begin key and ignores those after the plan's end. plan is
// assigned only once everything has been read.
bool ParsePlan(const std::vector<std::pair<std::string, std::string>>& lines, ReportPlan& plan) {
  namespace k = journal_key;
  size_t i = 0;
  while (i < lines.size() && lines[i].first != k::kPlanBegin) ++i;
  if (i == lines.size()) return false;
  ReportPlan p;
  p.input = lines[i++].second;
  if (p.input.empty()) return false;
  // The head: each key once, in this order.
  auto next = [&](std::string_view key) -> const std::string* {
    // Moves on only when the key matches, so an optional line can be asked for and, if absent, the
    // next question sees the same line.
    if (i >= lines.size() || lines[i].first != key) return nullptr;
    return &lines[i++].second;
  };
  const std::string* size = next(k::kSize);
  const std::string* time = next(k::kTime);
  const std::string* volume = next(k::kVolume);
  const std::string* index = next(k::kIndex);
  const std::string* fingerprint = next(k::kFingerprint);
  const std::string* reachedVolume = next(k::kReachedVolume);
  const std::string* reachedIndex = next(k::kReachedIndex);
  const std::string* reportFolder = next(k::kReportFolder);
  const std::string* spectrumFolder = next(k::kSpectrumFolder);
  const std::string* workFolder = next(k::kWorkFolder);
  // The null checks come first, so no missing line is dereferenced. An empty spectrum folder is
  // accepted; the report and work folders must be named.
  if (!size || !time || !volume || !index || !fingerprint || !reachedVolume || !reachedIndex || !reportFolder ||
      !spectrumFolder || !workFolder || !ReadNumber(*size, p.inputProof.size) ||
      !ReadNumber(*time, p.inputProof.time) || !ReadNumber(*volume, p.inputProof.id.volume) ||
      !ReadNumber(*index, p.inputProof.id.index) || !ReadNumber(*fingerprint, p.inputProof.fingerprint) ||
      !ReadNumber(*reachedVolume, p.inputProof.reached.volume) ||
      !ReadNumber(*reachedIndex, p.inputProof.reached.index) || reportFolder->empty() || workFolder->empty())
    return false;
  p.reportFolder = *reportFolder;
  p.spectrumFolder = *spectrumFolder;
  p.workFolder = *workFolder;
  for (;;) {
    if (i >= lines.size()) return false;
    if (lines[i].first == k::kPlanEnd) break;
    const std::string* kindText = next(k::kStep);
    int kind = 0;
    // The range is checked before the cast below, so that no number outside the step kinds becomes
    // a StepKind.
    if (!kindText || !ReadNumber(*kindText, kind) || kind < 1 || kind > 5) return false;
    PlanStep step;
    step.kind = static_cast<StepKind>(kind);
    const bool named = StepTakesFreeName(step.kind);
    const bool hasBytes = step.kind == StepKind::kAppendRow || step.kind == StepKind::kWriteWhole;
    if (const std::string* source = next(k::kSource)) step.source = *source;
    // The two kinds that carry their own bytes must have no source, and the others must have one.
    // The writer leaves out an empty source, so an absent line means the same as an empty one.
    if (step.source.empty() != (step.kind == StepKind::kAppendRow || step.kind == StepKind::kWriteWhole)) return false;
    // The third step, with two already stored, may refer to 0 or 1; the first step can refer to
    // none.
    if (const std::string* of = next(k::kTargetOf)) {
      const std::string* ext = next(k::kExt);
      // Only an earlier step's result can be built upon.
      if (!ext || !ReadNumber(*of, step.targetOf) || step.targetOf < 0 ||
          step.targetOf >= static_cast<int>(p.steps.size()))
        return false;
      step.ext = *ext;
    } else {
      const std::string* target = next(k::kTarget);
      if (!target) return false;
      step.target = *target;
    }
    // Only a remove step may do without a target.
    if (step.kind != StepKind::kRemove && step.targetOf < 0 && step.target.empty()) return false;
    if (named) {
      const std::string* dup = next(k::kDuplicate);
      const std::string* duration = next(k::kDuration);
      int mode = -1;
      if (!dup || !duration || !ReadNumber(*dup, mode) || !DuplicateModeFromRecordNumber(mode, step.duplicateMode))
        return false;
      step.duration = *duration;
    }
    if (hasBytes) {
      const std::string* bytes = next(k::kBytes);
      if (!bytes) return false;
      step.bytes = *bytes;
    }
    // Stored after all its checks, so while a step is read p.steps holds just the earlier ones, as
    // the targetOf check needs.
    p.steps.push_back(std::move(step));
  }
  plan = std::move(p);
  return true;
}
