#include "process/inbox_watch.h"

#include <algorithm>
#include <set>
#include <cstdio>
#include <thread>
#include <utility>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/file_lock.h"
#include "platform/path.h"

namespace {

using std::chrono::milliseconds;

// The longest wait between two looks at the stop flag.
constexpr milliseconds kStopLatency{200};
constexpr int kLastBranchNumber = 99;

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

}  // namespace

bool IsPdfName(std::u16string_view name) {
  if (name.size() <= 4) return false;
  std::u16string_view ext = name.substr(name.size() - 4);
  auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; };
  return ext[0] == u'.' && lower(ext[1]) == u'p' && lower(ext[2]) == u'd' && lower(ext[3]) == u'f';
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
  std::unique_ptr<FolderWatch> watch;
  if (m_Settings.notifications) {
    watch = WatchFolder(m_Settings.inbox);
    if (!watch) Emit(InboxEventKind::kProblem, {}, "no change notifications for the inbox; it is listed every "
                                                       + std::to_string(m_Settings.rescan.count() / 1000) + " s");
  }
  Clock::time_point nextRescan = m_Clock.Now();
  bool changed = true;
  while (!stop.load()) {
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
    if (!ready.empty() && m_Ahead.ready) {
      std::vector<std::u16string> paths;
      for (const std::u16string& name : ready) paths.push_back(InInbox(name));
      m_Ahead.ready(paths);
    }
    for (const std::u16string& name : ready) {
      if (stop.load()) return;
      Take(name);
    }
    if (!ready.empty()) {
      // Taking reports takes time: look again at once.
      changed = true;
      continue;
    }

    now = m_Clock.Now();
    auto timeout = std::chrono::duration_cast<milliseconds>(wakeAt - now);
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
    seen.insert(item.name);
    if (item.isFolder || !IsPdfName(item.name)) {
      Other& other = m_LeftAlone.try_emplace(item.name, Other{now}).first->second;
      if (!other.told && now - other.firstSeen >= m_Settings.settle) {
        other.told = true;
        Emit(InboxEventKind::kLeftAlone, item.name, item.isFolder ? "a folder" : "not a PDF");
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
    if (now < settledAt) {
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
    if (!CanOpenForReading(InInbox(name))) {
      if (!c.toldNotReadable) {
        c.toldNotReadable = true;
        Emit(InboxEventKind::kNotReadable, name, "cannot be opened for reading; left in the inbox until it can");
      }
      // Looked at again with the next scan.
      wakeAt = std::min(wakeAt, now + m_Settings.settle);
      continue;
    }
    if (HeldByAnotherRun(InInbox(name))) {
      if (!c.toldHeld) {
        c.toldHeld = true;
        Emit(InboxEventKind::kHeldElsewhere, name,
             "being processed by another run; left in the inbox until it is free");
      }
      wakeAt = std::min(wakeAt, now + m_Settings.settle);
      continue;
    }
    ready.push_back(name);
    oldestReady = std::min(oldestReady, settledAt);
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
    const std::string step = moved == MoveResult::kNameTaken
                                 ? "move into the archive: the name and its branch names _1 to _99 are taken"
                                 : "move into the archive failed";
    m_FailedInInbox[name] = *stamp;
    ListFailure(source, step);
    Emit(InboxEventKind::kFailed, name, step + "; left in the inbox");
    return;
  }

  const std::u16string archived = InArchive(archivedName);
  if (m_Ahead.taking) m_Ahead.taking(source);
  ReportOutcome outcome = m_Process(archived);
  if (outcome.heldElsewhere) {
    // Claimed by another run between the look and the move: back where that
    // run expects it, and looked at anew once it is free.
    if (MoveToNewName(archived, source) == MoveResult::kMoved) {
      Emit(InboxEventKind::kHeldElsewhere, name, "taken by another run as it was moved; put back in the inbox");
      return;
    }
    outcome.failedStep = "held by another run, and it cannot be put back in the inbox";
  }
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
