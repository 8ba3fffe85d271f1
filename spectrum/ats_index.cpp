#include "spectrum/ats_index.h"

#include <algorithm>
#include <cstring>

#include "text/text_utils.h"
#include "spectrum/ats_header.h"
#include "spectrum/ats_search.h"

namespace {

// How far back a change counts as recent: file systems keep times in ticks
// of up to two seconds (FAT), and a write within the tick of an earlier read
// leaves the stamp unchanged.
constexpr int64_t kRecentSeconds = 3;

bool NameLess(const std::u16string& a, const std::u16string& b) { return a < b; }

}  // namespace

int SpectrumIndex::Find(const char* folderPath, int32_t date, int32_t time, int32_t duration,
                        FixedText<1024>& pathFound, FixedText<1024>& temperature) {
  // The folder is listed as the folder followed by "*.*"; a pattern that no
  // longer fits a path lists nothing.
  if (std::strlen(folderPath) + std::strlen("*.*") >= FixedText<1024>::kCapacity) return 0;
  if (m_folder != folderPath) {
    Clear();
    m_folder = folderPath;
  }
  if (!Refresh()) return 0;
  // The first match in name order; heads not yet needed stay unread.
  for (size_t i = 0; i < m_keys.size(); ++i) {
    const Key& key = m_keys[i];
    if (key.state == HeadState::kUnread) ReadHead(i);
    if (key.state == HeadState::kRead && key.date == date && key.time == time && key.duration == duration) {
      FixedText<1024> fullPath(m_folder);
      fullPath.Append(m_entries[i].narrowName);
      pathFound.Assign(fullPath.view());
      temperature.Assign(m_entries[i].temperature);
      return 1;
    }
  }
  return 0;
}

void SpectrumIndex::Clear() {
  m_changes.Stop();
  m_built = false;
  m_watching = false;
  m_entries.clear();
  m_keys.clear();
  m_links = 0;
}

bool SpectrumIndex::Refresh() {
  if (!m_built) return Build();
  if (!m_watching) return RefreshByListing();
  std::vector<std::u16string> changed;
  if (!m_changes.TakeChanged(changed)) return Build();
  std::sort(changed.begin(), changed.end(), NameLess);
  changed.erase(std::unique(changed.begin(), changed.end()), changed.end());
  for (const std::u16string& name : changed) LookAgain(name);
  if (!changed.empty()) CountLinks();
  LookAtLinks();
  return true;
}

bool SpectrumIndex::MakeEntry(const DirEntry& listed, Entry& entry) const {
  // Only a file can be read; a named pipe would hold the search forever.
  if (listed.isFolder || !listed.isRegular || !IsSpectrumFileName(listed.name)) return false;
  auto narrow = WideToSjis(listed.name);
  if (!narrow || narrow->empty()) return false;
  FixedText<1024> fullPath;
  if (!fullPath.Assign(m_folder) || !fullPath.Append(*narrow)) return false;
  entry.name = listed.name;
  entry.narrowName = std::move(*narrow);
  entry.isLink = listed.isLink;
  entry.stamp = listed.stamp;
  entry.recent = false;
  entry.temperature.clear();
  return true;
}

bool SpectrumIndex::Build() {
  Clear();
  // Changes are noted from before the listing on, so none can slip between.
  m_watching = m_source == ChangeSource::kSystemWhereReliable && m_changes.Start(m_folder.c_str());
  std::vector<DirEntry> listed;
  const int listing = m_watching ? ListFolder(m_folder.c_str(), listed) : ListFolderStamped(m_folder.c_str(), listed);
  if (listing != 0) {
    Clear();
    return false;
  }
  ++m_costs.listings;
  std::sort(listed.begin(), listed.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  m_entries.reserve(listed.size());
  for (const DirEntry& one : listed) {
    Entry entry;
    if (!MakeEntry(one, entry)) continue;
    // The changes heard cover the folder, not what its links name.
    if (m_watching && entry.isLink) {
      DirEntry stamped;
      if (StampFolderEntry(m_folder.c_str(), one.name, stamped) == 0) entry.stamp = stamped.stamp;
    }
    m_entries.push_back(std::move(entry));
  }
  m_keys.assign(m_entries.size(), Key());
  CountLinks();
  m_built = true;
  return true;
}

bool SpectrumIndex::RefreshByListing() {
  std::vector<DirEntry> listed;
  if (ListFolderStamped(m_folder.c_str(), listed) != 0) {
    Clear();
    return false;
  }
  ++m_costs.listings;
  std::sort(listed.begin(), listed.end(), [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
  std::vector<Entry> entries;
  std::vector<Key> keys;
  entries.reserve(listed.size());
  keys.reserve(listed.size());
  size_t old = 0;
  for (const DirEntry& one : listed) {
    Entry entry;
    if (!MakeEntry(one, entry)) continue;
    while (old < m_entries.size() && m_entries[old].name < entry.name) ++old;
    Key key;
    // A head read before stays good while the file keeps its stamp.
    if (old < m_entries.size() && m_entries[old].name == entry.name && m_entries[old].stamp == entry.stamp &&
        !m_entries[old].recent) {
      entry = std::move(m_entries[old]);
      key = m_keys[old];
    }
    entries.push_back(std::move(entry));
    keys.push_back(key);
  }
  m_entries = std::move(entries);
  m_keys = std::move(keys);
  CountLinks();
  return true;
}

void SpectrumIndex::LookAgain(const std::u16string& name) {
  ++m_costs.entryLooks;
  const auto at = std::lower_bound(m_entries.begin(), m_entries.end(), name,
                                   [](const Entry& e, const std::u16string& n) { return e.name < n; });
  const size_t i = static_cast<size_t>(at - m_entries.begin());
  const bool known = at != m_entries.end() && at->name == name;
  DirEntry listed;
  Entry entry;
  if (StampFolderEntry(m_folder.c_str(), name, listed) != 0 || !MakeEntry(listed, entry)) {
    if (known) {
      m_entries.erase(at);
      m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(i));
    }
    return;
  }
  // Something happened to it: its head is read again when it is next needed.
  if (known) {
    *at = std::move(entry);
    m_keys[i] = Key();
  } else {
    m_entries.insert(at, std::move(entry));
    m_keys.insert(m_keys.begin() + static_cast<std::ptrdiff_t>(i), Key());
  }
}

void SpectrumIndex::CountLinks() {
  m_links = static_cast<size_t>(
      std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) { return e.isLink; }));
}

void SpectrumIndex::LookAtLinks() {
  if (m_links == 0) return;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    Entry& entry = m_entries[i];
    if (!entry.isLink) continue;
    ++m_costs.entryLooks;
    DirEntry stamped;
    if (StampFolderEntry(m_folder.c_str(), entry.name, stamped) != 0 || !stamped.isRegular) {
      // What it names went away or is no longer a file: it is no candidate
      // until the next change brings it back.
      m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
      m_keys.erase(m_keys.begin() + static_cast<std::ptrdiff_t>(i));
      --m_links;
      --i;
      continue;
    }
    if (stamped.stamp != entry.stamp || entry.recent) {
      entry.stamp = stamped.stamp;
      m_keys[i] = Key();
    }
  }
}

void SpectrumIndex::ReadHead(size_t i) {
  ++m_costs.headReads;
  Entry& entry = m_entries[i];
  Key& key = m_keys[i];
  FixedText<1024> fullPath(m_folder);
  fullPath.Append(entry.narrowName);
  // Taken before the read: a change after it within the same tick of the
  // file system's clock would not move the stamp.
  const int64_t now = StampClockNow();
  entry.recent = now - entry.stamp.modified < kRecentSeconds * StampClockSecond();
  SpectrumHeader header;
  if (ReadATSHeader(fullPath.c_str(), header) != 0) {
    key = Key{0, 0, 0, HeadState::kNoHead};
    return;
  }
  key = Key{header.date, header.time, header.durationSec, HeadState::kRead};
  entry.temperature = header.temperature.str();
}
