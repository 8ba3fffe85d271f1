#pragma once
// An unattended station's inbox: every report PDF that arrives in the inbox
// folder is taken once it is complete, moved into the archive folder without
// ever overwriting anything, and processed there, so that its renamed PDF,
// spectrum copy and summary row land in the archive and never back in the
// inbox.
//
// A PDF counts as complete when no one has it open for writing any more
// where the system tells (its writer closed it), else when its size and
// modification time have stayed the same for the settle time (a share,
// another user's file); and it can be opened for reading. PDFs that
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
  // Where the system tells whether anyone has a PDF open for writing (Linux:
  // a lease, for the user's own files on a local disk; Windows: an open that
  // refuses shared writing), a PDF is taken as soon as no one does: its
  // writer closed it. The settle time then only decides for the files the
  // system cannot tell about (shares, other users' files).
  bool takeOnClose = true;
  // While it points at true, nothing is taken: reports stay in the inbox
  // untouched until the watch goes on (the station's pause).
  const std::atomic<bool>* paused = nullptr;
};

struct ReportOutcome {
  bool ok = false;
  std::string failedStep;  // UTF-8, in plain words, when the report failed
  std::u16string newPath;  // the processed PDF's full path, when known
  // Another run holds the report (it is processing it): neither done nor failed.
  bool heldElsewhere = false;
  // A file the report needs (its spectrum file) that is still being written:
  // nothing was done, and the report waits for it. Full path.
  std::u16string waitFor;
};

// Processes one report PDF that now lies in the archive (full path).
using ArchivedReportProcessor = std::function<ReportOutcome(const std::u16string& pdfPath)>;

// What the watch tells its owner as it takes reports. ready: the inbox paths
// (full) that are taken next, in order, so that their reading can start ahead
// of their turn; an empty list once they have been taken. beforeMove: a report is about to be moved into the archive
// (false: it is not, and fails). taking: the inbox path of the report handed
// to the processor next, after its move. done: the report moved is finished
// with (processed, failed, or not moved after all).
struct InboxWatchHooks {
  std::function<void(const std::vector<std::u16string>& inboxPaths)> ready;
  std::function<bool(const std::u16string& inboxPath)> beforeMove;
  std::function<void(const std::u16string& inboxPath)> taking;
  std::function<void()> done;
};

enum class InboxEventKind {
  kProcessed,     // moved into the archive and processed; detail: the PDF's new name
  kFailed,        // listed in _failed.txt; detail: the step that failed
  kLeftAlone,     // not a PDF, or a folder; detail says which
  kGone,          // removed from the inbox before it was taken
  kStillWriting,  // has kept changing for stillWritingNotice
  kNotReadable,   // complete but cannot be opened for reading; waited for
  kHeldElsewhere,  // another run holds it; left in (or put back into) the inbox and waited for
  kWaiting,       // its spectrum file is still being written; put back into the inbox and waited for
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
// The note a watch keeps in its inbox, never taken, told or removed by it.
inline constexpr char16_t kInboxMarkerName[] = u"_nelvarin_inbox.txt";

class InboxWatch {
 public:
  // clock: the settle times' clock and the waits (the system's when null).
  InboxWatch(InboxWatchSettings settings, ArchivedReportProcessor process, InboxEventSink sink,
             WatchClock* clock = nullptr);

  // Runs until stop turns true. A report in hand is finished first; reports
  // not yet taken stay in the inbox untouched.
  void Run(const std::atomic<bool>& stop);
  void SetHooks(InboxWatchHooks hooks) { m_Hooks = std::move(hooks); }
  // Processes a report that already lies in the archive (full path): one a
  // killed watch moved there and never read. Told and listed as Take does.
  void TakeArchived(const std::u16string& archived);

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
  // A report put back into the inbox until the file it needs is complete.
  struct Awaited {
    std::u16string file;
    std::optional<EntryStamp> stamp;
    Clock::time_point stampSince;
    bool told = false;
  };

  void KeepMarker();
  void Scan(Clock::time_point now);
  bool AwaitedIsComplete(Awaited& awaited, Clock::time_point now, Clock::time_point& wakeAt);
  bool PutBack(const std::u16string& name, const std::u16string& archived, ReportOutcome& outcome);
  Clock::duration LookAgain() const;
  std::vector<std::u16string> TakeReady(Clock::time_point now, Clock::time_point& wakeAt);
  void Take(const std::u16string& name);
  void Tell(const std::u16string& name, const std::u16string& archivedName, const std::u16string& archived,
            const ReportOutcome& outcome);
  void ListFailure(const std::u16string& file, const std::string& step);
  void Emit(InboxEventKind kind, const std::u16string& name, std::string detail,
            const std::u16string& archivedName = {});
  std::u16string InInbox(const std::u16string& name) const;
  std::u16string InArchive(const std::u16string& name) const;

  InboxWatchSettings m_Settings;
  WatchClock& m_Clock;
  ArchivedReportProcessor m_Process;
  InboxWatchHooks m_Hooks;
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
  std::map<std::u16string, Awaited> m_Awaiting;  // by inbox name
  bool m_ListingFailed = false;
};


// True when a file a report needs is not complete yet: someone has it open
// for writing, or it was changed within settle (a time ahead of the clock, as
// another machine's may be, is left to the writer check alone).
bool StillBeingWritten(std::u16string_view path, std::chrono::milliseconds settle);

// True when the report PDF (code page 932 path) lies in a folder that a
// watch keeps as its inbox: processing it there would put its outputs where
// the watch takes them for new reports.
bool LiesInWatchedInbox(std::string_view pdfPath);
