#pragma once
// The spectrum folder as one batch sees it. FindATSFile lists the folder and
// reads every head again for each report; a batch of hundreds of reports
// against a folder of thousands of spectrum files spends nearly all its time
// there. The index lists the folder once and reads each head at most once,
// again only for a file that changed or appeared since (the system tells of
// changes where it can; elsewhere the folder is listed with each entry's
// size and times, which opens no file), and gives exactly what FindATSFile
// gives: the first file in name order whose head matches.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/dir.h"
#include "platform/folder_changes.h"
#include "text/fixed_text.h"

class SpectrumIndex {
 public:
  // How the index learns of changes between searches: from the system where
  // it can tell every change, else by listing the folder with each entry's
  // stamp; kByListing always lists (what a platform without change notices
  // does, chosen by tests to cover it everywhere).
  enum class ChangeSource { kSystemWhereReliable, kByListing };
  explicit SpectrumIndex(ChangeSource source = ChangeSource::kSystemWhereReliable) : m_source(source) {}
  SpectrumIndex(const SpectrumIndex&) = delete;
  SpectrumIndex& operator=(const SpectrumIndex&) = delete;

  // FindATSFile's contract: folderPath ends with the path separator; 1 and
  // both outputs written when a matching file was found, 0 otherwise (outputs
  // untouched). Another folder than the last call's starts the index afresh.
  int Find(const char* folderPath, int32_t date, int32_t time, int32_t duration, FixedText<1024>& pathFound,
           FixedText<1024>& temperature);

  // What the index has cost so far, for tests and benchmarks.
  struct Costs {
    long listings = 0;     // full listings of the folder
    long headReads = 0;    // spectrum heads read
    long entryLooks = 0;   // single entries looked at after a change
  };
  const Costs& costs() const { return m_costs; }

 private:
  enum class HeadState : uint8_t { kUnread, kNoHead, kRead };
  // What the search compares, kept apart from the rest so that a search over
  // thousands of entries walks a small array.
  struct Key {
    int32_t date = 0;
    int32_t time = 0;
    int32_t duration = 0;
    HeadState state = HeadState::kUnread;
  };
  struct Entry {
    std::u16string name;
    std::string narrowName;  // code page 932
    bool isLink = false;
    FileStamp stamp;
    // Changed so shortly before it was read that a change in the same tick of
    // the file system's clock would leave the stamp as it is: read it again.
    bool recent = false;
    std::string temperature;
  };

  bool Refresh();
  bool Build();
  bool RefreshByListing();
  void LookAgain(const std::u16string& name);
  void LookAtLinks();
  void CountLinks();
  // The index entry for a listed one, or false when it is no candidate.
  bool MakeEntry(const DirEntry& listed, Entry& entry) const;
  void ReadHead(size_t i);
  void Clear();

  ChangeSource m_source;
  std::string m_folder;
  bool m_built = false;
  bool m_watching = false;  // changes come from m_changes, not from listings
  FolderChanges m_changes;
  std::vector<Entry> m_entries;  // in ascending order of their UTF-16 names
  std::vector<Key> m_keys;       // one per entry
  size_t m_links = 0;            // entries that are links
  Costs m_costs;
};
