#pragma once
// An unattended station's inbox: every report PDF that arrives in the inbox
// folder is taken once it is complete, moved into the archive folder without
// ever overwriting anything, and processed there, so that its renamed PDF,
// spectrum copy and summary row land in the archive and never back in the
// inbox.
//
// A PDF counts as complete when its size and modification time have stayed
// the same for the settle time and it can be opened for reading. PDFs that
// become complete together are taken in name order. A report that fails is
// listed in the archive's "_failed.txt" (UTF-8: time, file, step) and left
// where it lies; it is not taken again until it changes or is moved into the
// inbox anew. A PDF that another run holds (it is processing it) is left in
// the inbox until it is free. Other files and folders in the inbox are left
// alone.

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/dir_watch.h"
#include "process/watch_clock.h"

struct InboxWatchSettings {
  std::u16string inbox;  // full folder paths, without a trailing separator
  std::u16string archive;
  std::chrono::milliseconds settle{5000};
  std::chrono::milliseconds rescan{30000};  // the inbox is listed at least this often
  // A PDF still changing after this long is reported once (and still waited for).
  std::chrono::milliseconds stillWritingNotice{std::chrono::minutes(10)};
  // False: no change notifications, only the rescans find new files (as on a
  // network share).
  bool notifications = true;
};

struct ReportOutcome {
  bool ok = false;
  std::string failedStep;  // UTF-8, in plain words, when the report failed
  std::u16string newPath;  // the processed PDF's full path, when known
  // Another run holds the report (it is processing it): neither done nor failed.
  bool heldElsewhere = false;
};

// Processes one report PDF that now lies in the archive (full path).
using ArchivedReportProcessor = std::function<ReportOutcome(const std::u16string& pdfPath)>;

// Told of the reports about to be taken, so that their reading can start
// ahead of their turn: ready gets the inbox paths (full) that are taken next,
// in order; taking, the inbox path of the report handed to the processor next
// (after its move into the archive).
struct ReportsAheadListener {
  std::function<void(const std::vector<std::u16string>& inboxPaths)> ready;
  std::function<void(const std::u16string& inboxPath)> taking;
};

enum class InboxEventKind {
  kProcessed,     // moved into the archive and processed; detail: the PDF's new name
  kFailed,        // listed in _failed.txt; detail: the step that failed
  kLeftAlone,     // not a PDF, or a folder; detail says which
  kGone,          // removed from the inbox before it was taken
  kStillWriting,  // has kept changing for stillWritingNotice
  kNotReadable,   // complete but cannot be opened for reading; waited for
  kHeldElsewhere,  // another run holds it; left in (or put back into) the inbox and waited for
  kProblem,       // the inbox cannot be listed, the failure list cannot be written...
};

struct InboxEvent {
  InboxEventKind kind;
  std::u16string name;          // the file's name in the inbox
  std::u16string archivedName;  // its name in the archive, once it is there
  std::string detail;           // UTF-8
};

using InboxEventSink = std::function<void(const InboxEvent&)>;

inline constexpr char16_t kFailedListName[] = u"_failed.txt";

class InboxWatch {
 public:
  // clock: the settle times' clock and the waits (the system's when null).
  InboxWatch(InboxWatchSettings settings, ArchivedReportProcessor process, InboxEventSink sink,
             WatchClock* clock = nullptr);

  // Runs until stop turns true. A report in hand is finished first; reports
  // not yet taken stay in the inbox untouched.
  void Run(const std::atomic<bool>& stop);
  void SetReportsAheadListener(ReportsAheadListener listener) { m_Ahead = std::move(listener); }

 private:
  using Clock = std::chrono::steady_clock;

  struct Candidate {
    EntryStamp stamp;
    Clock::time_point stampSince;  // first seen with this stamp
    Clock::time_point firstSeen;
    bool toldStillWriting = false;
    bool toldNotReadable = false;
    bool toldHeld = false;
  };

  void Scan(Clock::time_point now);
  std::vector<std::u16string> TakeReady(Clock::time_point now, Clock::time_point& wakeAt);
  void Take(const std::u16string& name);
  void ListFailure(const std::u16string& file, const std::string& step);
  void Emit(InboxEventKind kind, const std::u16string& name, std::string detail,
            const std::u16string& archivedName = {});
  std::u16string InInbox(const std::u16string& name) const;
  std::u16string InArchive(const std::u16string& name) const;

  InboxWatchSettings m_Settings;
  WatchClock& m_Clock;
  ArchivedReportProcessor m_Process;
  ReportsAheadListener m_Ahead;
  InboxEventSink m_Sink;
  std::map<std::u16string, Candidate> m_Candidates;
  std::map<std::u16string, EntryStamp> m_FailedInInbox;  // could not be moved; retried once changed
  struct Other {
    Clock::time_point firstSeen;
    bool told = false;
  };
  // Not PDFs, or folders: told once they have stayed for the settle time, so
  // that a file written under a temporary name and renamed is not told.
  std::map<std::u16string, Other> m_LeftAlone;
  bool m_ListingFailed = false;
};

// True for a name that ends in ".pdf" in any case, with something before it.
bool IsPdfName(std::u16string_view name);
