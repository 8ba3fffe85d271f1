#include "process/inbox_watch.h"

#include <algorithm>
#include <set>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/file_lock.h"
#include "platform/file_ops.h"
#include "platform/path.h"
#include "process/unique_copy.h"
#include "text/file_kind.h"
#include "text/narrow_path.h"

namespace {

using std::chrono::milliseconds;

// The longest wait between two looks at the stop flag.
constexpr milliseconds kStopLatency{200};

std::string Utf8(std::u16string_view text) { return Utf16ToUtf8(text).value_or("?"); }

std::string TimeText() {
  const LocalTime t = GetLocalTime();
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour, t.minute,
                t.second);
  return buf;
}

// Files that become complete within this window of each other count as
// arrived together and are taken in name order.
milliseconds TogetherWindow(milliseconds settle) { return std::min(settle / 2, milliseconds(1000)); }

// True when another run holds the report's claim (the lock the processing
// takes on its input): it is processing the file where it lies, and moving it
// away would pull it from under that run.
bool HeldByAnotherRun(const std::u16string& path) {
  FileLock probe;
  return probe.Lock(path, false) == FileLockResult::kHeldElsewhere;
}

// What the note in the inbox says to whoever opens it.
constexpr char kMarkerText[] =
    "nelvarin-cli watch takes every report PDF in this folder into its archive folder and processes it there.\n"
    "The dialog and nelvarin-cli process refuse the reports in this folder: their renamed copies would land\n"
    "here and be taken again as new reports. Remove this file once no watch uses this folder any more.\n"
    "\n"
    "nelvarin-cli watch はこのフォルダのレポートPDFを別のフォルダへ移して処理します。\n"
    "ダイアログと nelvarin-cli process はこのフォルダのレポートを処理しません（名前を変えたコピーがここに置かれ、"
    "新しいレポートとしてもう一度取り込まれるためです）。見張りがこのフォルダを使わなくなったら、このファイルを消してください。\n";

}  // namespace

bool StillBeingWritten(std::u16string_view path, milliseconds settle) {
  if (IsBeingWritten(path) == WriterState::kWriting) return true;
  std::optional<EntryStamp> stamp = ReadEntryStamp(path);
  if (!stamp) return false;
  const int64_t age = FileTimeNowNs() - stamp->modifiedNs;
  return age >= 0 && age < std::chrono::duration_cast<std::chrono::nanoseconds>(settle).count();
}

bool LiesInWatchedInbox(std::string_view pdfPath) {
  const NarrowPathParts parts = SplitNarrowPath(pdfPath);
  if (parts.folder.empty()) return false;
  auto folder = Cp932ToUtf16(parts.folder);
  return folder && PathExists(*folder + kInboxMarkerName);
}

InboxWatch::InboxWatch(InboxWatchSettings settings, ArchivedReportProcessor process, InboxEventSink sink,
                       WatchClock* clock)
    : m_Settings(std::move(settings)),
      m_Clock(clock != nullptr ? *clock : SteadyWatchClock()),
      m_Process(std::move(process)),
      m_Sink(std::move(sink)) {}

std::u16string InboxWatch::InInbox(const std::u16string& name) const {
  return m_Settings.inbox + static_cast<char16_t>(kPathSeparator) + name;
}

std::u16string InboxWatch::InArchive(const std::u16string& name) const {
  return m_Settings.archive + static_cast<char16_t>(kPathSeparator) + name;
}

void InboxWatch::Emit(InboxEventKind kind, const std::u16string& name, std::string detail,
                      const std::u16string& archivedName) {
  if (m_Sink) m_Sink(InboxEvent{kind, name, archivedName, std::move(detail)});
}

InboxWatch::Clock::duration InboxWatch::LookAgain() const {
  // Not sooner than this, so that a settle time of 0 does not spin; a writer
  // that closes the file is a change the notifications bring at once.
  return std::max<Clock::duration>(m_Settings.settle, milliseconds(100));
}

void InboxWatch::KeepMarker() {
  const std::u16string marker = InInbox(kInboxMarkerName);
  if (PathExists(marker)) return;
  // In one write, no temporary name: a note cut short by a kill still marks
  // the folder, and nothing else is left in the inbox.
  if (AppendToFile(marker, kMarkerText) != 0)
    Emit(InboxEventKind::kProblem, {},
         "cannot write " + Utf8(marker) + ": the dialog and process runs are not kept from the inbox's reports");
}

WatchClock& SteadyWatchClock() {
  class Steady : public WatchClock {
   public:
    TimePoint Now() override { return std::chrono::steady_clock::now(); }
    void Wait(milliseconds timeout, const std::function<void(milliseconds)>& wake) override {
      if (wake) {
        wake(timeout);
      } else {
        std::this_thread::sleep_for(timeout);
      }
    }
  };
  static Steady clock;
  return clock;
}

void InboxWatch::Run(const std::atomic<bool>& stop) {
  KeepMarker();
  std::unique_ptr<FolderWatch> watch;
  if (m_Settings.notifications) {
    watch = WatchFolder(m_Settings.inbox);
    if (!watch) Emit(InboxEventKind::kProblem, {}, "no change notifications for the inbox; it is listed every "
                                                       + std::to_string(m_Settings.rescan.count() / 1000) + " s");
  }
  Clock::time_point nextRescan = m_Clock.Now();
  bool changed = true;
  while (!stop.load()) {
    if (m_Settings.paused != nullptr && m_Settings.paused->load()) {
      // What arrived meanwhile is looked at afresh once the pause ends.
      m_Clock.Wait(kStopLatency, {});
      changed = true;
      continue;
    }
    Clock::time_point now = m_Clock.Now();
    const bool untold = std::any_of(m_LeftAlone.begin(), m_LeftAlone.end(),
                                    [](const auto& entry) { return !entry.second.told; });
    if (changed || now >= nextRescan || !m_Candidates.empty() || untold) {
      Scan(now);
      if (now >= nextRescan) {
        nextRescan = now + m_Settings.rescan;
        // A watch lost with its folder comes back once the folder is there again.
        if (m_Settings.notifications && !watch && !m_ListingFailed) watch = WatchFolder(m_Settings.inbox);
      }
    }
    changed = false;

    Clock::time_point wakeAt = nextRescan;
    std::vector<std::u16string> ready = TakeReady(now, wakeAt);
    if (!ready.empty() && m_Hooks.ready) {
      std::vector<std::u16string> paths;
      for (const std::u16string& name : ready) paths.push_back(InInbox(name));
      m_Hooks.ready(paths);
    }
    for (const std::u16string& name : ready) {
      if (stop.load()) return;
      Take(name);
    }
    // What was read ahead and not taken (changed meanwhile) is let go: its
    // claim must not look like another run's at the next look.
    if (!ready.empty() && m_Hooks.ready) m_Hooks.ready({});
    if (!ready.empty()) {
      // Taking reports takes time: look again at once.
      changed = true;
      continue;
    }

    now = m_Clock.Now();
    // Rounded up: a wait cut to 0 ms would look again and again within the
    // last millisecond.
    auto timeout = std::chrono::ceil<milliseconds>(wakeAt - now);
    timeout = std::clamp(timeout, milliseconds(0), kStopLatency);
    if (watch) {
      m_Clock.Wait(timeout, [&](milliseconds upTo) {
        if (!watch) return;
        FolderEvents changes = watch->Wait(static_cast<int>(upTo.count()));
        for (const std::u16string& name : changes.names) m_FailedInInbox.erase(name);
        if (!changes.names.empty() || changes.unnamed) changed = true;
        if (changes.lost) {
          watch.reset();
          changed = true;
        }
      });
    } else {
      m_Clock.Wait(timeout, {});
    }
  }
}

void InboxWatch::Scan(Clock::time_point now) {
  std::vector<FolderItem> items;
  if (ListFolderItems(m_Settings.inbox, items) != 0) {
    if (!m_ListingFailed) Emit(InboxEventKind::kProblem, {}, "the inbox cannot be listed; trying again");
    m_ListingFailed = true;
    return;
  }
  m_ListingFailed = false;

  std::set<std::u16string> seen;
  for (const FolderItem& item : items) {
    if (item.name == kInboxMarkerName) continue;
    seen.insert(item.name);
    if (item.isFolder || !IsPdfName(item.name) || item.nameNotText) {
      Other& other = m_LeftAlone.try_emplace(item.name, Other{now}).first->second;
      if (!other.told && now - other.firstSeen >= m_Settings.settle) {
        other.told = true;
        if (!item.isFolder && item.nameNotText && IsPdfName(item.name)) {
          // No path can name it to the processing: listed, so that someone
          // renames it, and left where it lies.
          const std::string step = "its name is not UTF-8 text (shown with \\xNN for each byte that is not); "
                                   "rename it to have it taken";
          ListFailure(InInbox(item.name), step);
          Emit(InboxEventKind::kFailed, item.name, step + "; left in the inbox");
        } else {
          Emit(InboxEventKind::kLeftAlone, item.name, item.isFolder ? "a folder" : "not a PDF");
        }
      }
      continue;
    }
    std::optional<EntryStamp> stamp = ReadEntryStamp(InInbox(item.name));
    if (!stamp) continue;  // gone since the listing; the next look tells
    auto failed = m_FailedInInbox.find(item.name);
    if (failed != m_FailedInInbox.end()) {
      if (failed->second == *stamp) continue;
      m_FailedInInbox.erase(failed);
    }
    auto [it, added] = m_Candidates.try_emplace(item.name, Candidate{*stamp, now, now});
    if (!added && !(it->second.stamp == *stamp)) {
      it->second.stamp = *stamp;
      it->second.stampSince = now;
    }
  }

  std::erase_if(m_LeftAlone, [&](const auto& entry) { return !seen.contains(entry.first); });
  std::erase_if(m_FailedInInbox, [&](const auto& entry) { return !seen.contains(entry.first); });
  std::erase_if(m_Awaiting, [&](const auto& entry) { return !seen.contains(entry.first); });
  for (auto it = m_Candidates.begin(); it != m_Candidates.end();) {
    if (seen.contains(it->first)) {
      ++it;
      continue;
    }
    Emit(InboxEventKind::kGone, it->first, "removed from the inbox before it was complete; nothing was done");
    it = m_Candidates.erase(it);
  }
}

std::vector<std::u16string> InboxWatch::TakeReady(Clock::time_point now, Clock::time_point& wakeAt) {
  const milliseconds together = TogetherWindow(m_Settings.settle);
  std::vector<std::u16string> ready;
  Clock::time_point oldestReady = Clock::time_point::max();
  bool otherAlmostReady = false;
  Clock::time_point almostReadyAt = Clock::time_point::max();
  for (const auto& [name, other] : m_LeftAlone) {
    if (!other.told) wakeAt = std::min(wakeAt, other.firstSeen + m_Settings.settle);
  }
  for (auto& [name, c] : m_Candidates) {
    const Clock::time_point settledAt = c.stampSince + m_Settings.settle;
    // Its writer closed it, where the system tells: complete now.
    const bool closed = now < settledAt && m_Settings.takeOnClose &&
                        IsBeingWritten(InInbox(name)) == WriterState::kNone;
    if (now < settledAt && !closed) {
      if (settledAt - now <= together) {
        otherAlmostReady = true;
        almostReadyAt = std::min(almostReadyAt, settledAt);
      }
      wakeAt = std::min(wakeAt, settledAt);
      if (!c.toldStillWriting && now - c.firstSeen >= m_Settings.stillWritingNotice) {
        c.toldStillWriting = true;
        Emit(InboxEventKind::kStillWriting, name,
             "still being written after " +
                 std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now - c.firstSeen).count()) +
                 " s; left in the inbox until it is complete");
      }
      continue;
    }
    // Left in the inbox, told once, and looked at again with a later scan.
    auto leave = [&, &name = name](bool& told, InboxEventKind kind, const char* why) {
      if (!told) {
        told = true;
        Emit(kind, name, why);
      }
      wakeAt = std::min(wakeAt, now + LookAgain());
    };
    // Unchanged for the settle time, yet a writer still holds it: it has
    // paused, not finished.
    if (!closed && IsBeingWritten(InInbox(name)) == WriterState::kWriting) {
      leave(c.toldStillWriting, InboxEventKind::kStillWriting,
            "unchanged for the settle time but still open for writing; left in the inbox until it is closed");
      continue;
    }
    auto awaited = m_Awaiting.find(name);
    if (awaited != m_Awaiting.end() && !AwaitedIsComplete(awaited->second, now, wakeAt)) continue;
    if (!CanOpenForReading(InInbox(name))) {
      leave(c.toldNotReadable, InboxEventKind::kNotReadable,
            "cannot be opened for reading; left in the inbox until it can");
      continue;
    }
    if (HeldByAnotherRun(InInbox(name))) {
      leave(c.toldHeld, InboxEventKind::kHeldElsewhere,
            "being processed by another run; left in the inbox until it is free");
      continue;
    }
    ready.push_back(name);
    oldestReady = std::min(oldestReady, closed ? now : settledAt);
  }
  // Another file almost complete: wait for it, so that files that arrived
  // together go in name order. The wait is bounded by the window.
  if (!ready.empty() && otherAlmostReady && now - oldestReady < together) {
    wakeAt = std::min(wakeAt, almostReadyAt);
    return {};
  }
  // The map is ordered by name already.
  return ready;
}

bool InboxWatch::AwaitedIsComplete(Awaited& awaited, Clock::time_point now, Clock::time_point& wakeAt) {
  std::optional<EntryStamp> stamp = ReadEntryStamp(awaited.file);
  // Gone: the processing finds what there is now.
  if (!stamp) return true;
  if (!(awaited.stamp == stamp)) {
    awaited.stamp = stamp;
    awaited.stampSince = now;
  }
  if (now < awaited.stampSince + m_Settings.settle) {
    wakeAt = std::min(wakeAt, awaited.stampSince + m_Settings.settle);
    return false;
  }
  if (IsBeingWritten(awaited.file) == WriterState::kWriting) {
    wakeAt = std::min(wakeAt, now + LookAgain());
    return false;
  }
  return true;
}

bool InboxWatch::PutBack(const std::u16string& name, const std::u16string& archived, ReportOutcome& outcome) {
  const std::u16string source = InInbox(name);
  // Back under its inbox name, never over a newer arrival of that name.
  const bool back = MoveToNewName(archived, source) == MoveResult::kMoved;
  if (m_Hooks.done) m_Hooks.done();
  const PathParts awaitedParts = SplitPath(outcome.waitFor);
  const std::string awaitedName = Utf8(awaitedParts.name + awaitedParts.ext);
  if (!back) {
    outcome.failedStep = outcome.heldElsewhere
                             ? "held by another run, and it cannot be put back in the inbox"
                             : "its spectrum file " + awaitedName +
                                   " is still being written, and the report cannot be put back in the inbox";
    return false;
  }
  if (outcome.heldElsewhere) {
    Emit(InboxEventKind::kHeldElsewhere, name, "taken by another run as it was moved; put back in the inbox");
    return true;
  }
  Awaited& awaited = m_Awaiting[name];
  const bool sameFile = awaited.file == outcome.waitFor;
  awaited.file = outcome.waitFor;
  awaited.stamp = ReadEntryStamp(awaited.file);
  awaited.stampSince = m_Clock.Now();
  if (!sameFile || !awaited.told) {
    awaited.told = true;
    Emit(InboxEventKind::kWaiting, name,
         "its spectrum file " + awaitedName + " is still being written; put back in the inbox until it is complete");
  }
  return true;
}

void InboxWatch::Take(const std::u16string& name) {
  auto it = m_Candidates.find(name);
  if (it == m_Candidates.end()) return;
  const std::u16string source = InInbox(name);
  std::optional<EntryStamp> stamp = ReadEntryStamp(source);
  if (!stamp) {
    Emit(InboxEventKind::kGone, name, "removed from the inbox before it was taken; nothing was done");
    m_Candidates.erase(it);
    return;
  }
  if (!(*stamp == it->second.stamp)) {
    // Written to again while earlier reports were processed.
    it->second.stamp = *stamp;
    it->second.stampSince = m_Clock.Now();
    return;
  }
  m_Candidates.erase(it);

  // The processing, its journal and its log name a report in the station's
  // code page (932): a name it lacks a character for ("café.pdf") cannot be
  // handed on, and is listed so that someone renames it.
  if (!Utf16ToCp932(name)) {
    const std::string step = "its name has a character that the station's code page (932) lacks; "
                             "rename it to have it taken";
    m_FailedInInbox[name] = *stamp;
    ListFailure(source, step);
    Emit(InboxEventKind::kFailed, name, step + "; left in the inbox");
    return;
  }

  // Noted first, so that a kill after the move leaves the report findable.
  if (m_Hooks.beforeMove && !m_Hooks.beforeMove(source)) {
    const std::string step = "no journal can be written; not moved";
    m_FailedInInbox[name] = *stamp;
    ListFailure(source, step);
    Emit(InboxEventKind::kFailed, name, step + "; left in the inbox");
    return;
  }

  // Into the archive under its own name, or the lowest free branch name, as
  // the copies of the processing do: name_1.pdf ... name_99.pdf.
  const PathParts parts = SplitPath(name);
  std::u16string archivedName;
  MoveResult moved = MoveResult::kNameTaken;
  for (int n = 0; n <= kLastBranchNumber && moved == MoveResult::kNameTaken; ++n) {
    archivedName = n == 0 ? name : parts.name + u"_" + Utf8ToUtf16(std::to_string(n)).value() + parts.ext;
    moved = MoveToNewName(source, InArchive(archivedName));
  }
  if (moved != MoveResult::kMoved) {
    if (m_Hooks.done) m_Hooks.done();
    const std::string step = moved == MoveResult::kNameTaken
                                 ? "move into the archive: the name and its branch names _1 to _99 are taken"
                                 : "move into the archive failed";
    m_FailedInInbox[name] = *stamp;
    ListFailure(source, step);
    Emit(InboxEventKind::kFailed, name, step + "; left in the inbox");
    return;
  }

  const std::u16string archived = InArchive(archivedName);
  if (m_Hooks.taking) m_Hooks.taking(source);
  ReportOutcome outcome = m_Process(archived);
  if (outcome.heldElsewhere || !outcome.waitFor.empty()) {
    // Claimed by another run between the look and the move, or waiting for
    // its spectrum file: back in the inbox, where a kill leaves it safe and
    // another run expects it, and looked at anew once what it waits for is
    // free or complete.
    if (PutBack(name, archived, outcome)) return;
  } else if (m_Hooks.done) {
    m_Hooks.done();
  }
  Tell(name, archivedName, archived, outcome);
}

void InboxWatch::TakeArchived(const std::u16string& archived) {
  const PathParts parts = SplitPath(archived);
  const std::u16string name = parts.name + parts.ext;
  ReportOutcome outcome = m_Process(archived);
  if (!outcome.waitFor.empty()) {
    // It came from the inbox: it waits there as any report does.
    if (PutBack(name, archived, outcome)) return;
    Tell(name, name, archived, outcome);
    return;
  }
  if (m_Hooks.done) m_Hooks.done();
  if (outcome.heldElsewhere) outcome.failedStep = "held by another run";
  Tell(name, name, archived, outcome);
}

void InboxWatch::Tell(const std::u16string& name, const std::u16string& archivedName, const std::u16string& archived,
                      const ReportOutcome& outcome) {
  m_Awaiting.erase(name);
  if (outcome.ok) {
    const PathParts processed = SplitPath(outcome.newPath.empty() ? archived : outcome.newPath);
    Emit(InboxEventKind::kProcessed, name, Utf8(processed.name + processed.ext), archivedName);
    return;
  }
  ListFailure(archived, outcome.failedStep);
  Emit(InboxEventKind::kFailed, name, outcome.failedStep, archivedName);
}

void InboxWatch::ListFailure(const std::u16string& file, const std::string& step) {
  const std::string line = TimeText() + "\t" + Utf8(file) + "\t" + step + "\n";
  if (AppendToFile(InArchive(kFailedListName), line) != 0)
    Emit(InboxEventKind::kProblem, {}, "cannot add to " + Utf8(InArchive(kFailedListName)) + ": " + line);
}
