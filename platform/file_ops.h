#pragma once
// Copying and removing files named by UTF-16 paths.
//
// A copy never shows half a file under its final name: the data goes to a
// file without a name in the destination's folder where the system offers
// one (Linux), else to a temporary sibling there (".nlv-" + a random part +
// ".part", a name that no listing of reports or spectrum files takes), is
// flushed to disk, and then gets the final name in one step that never
// replaces anything. A run that is killed leaves nothing, or at most such a
// sibling, which RemoveStaleTempSiblings clears away later.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// Which file a name stands for: two names (or one name at two moments) with
// the same id name one file. The system may give a removed file's id to a new
// one; a proof of ownership adds what the file holds.
struct FileId {
  uint64_t volume = 0;
  uint64_t index = 0;
  bool operator==(const FileId& other) const = default;
};

// The id of what stands under path: a symbolic link itself, or with
// followLinks the file it leads to; false when nothing does.
bool FileIdOf(std::u16string_view path, FileId& id, bool followLinks = false);

// A copy of one file waiting, whole and on disk, under a temporary name
// beside the names it may take. It is removed when the object goes unless it
// was placed.
class StagedCopy {
 public:
  // kNamed: always through a temporary sibling, as where the system has no
  // files without a name (tests choose it to cover that way everywhere).
  enum class Staging { kUnnamedWhereOffered, kNamed };
  explicit StagedCopy(Staging staging = Staging::kUnnamedWhereOffered) : m_staging(staging) {}
  ~StagedCopy();
  StagedCopy(const StagedCopy&) = delete;
  StagedCopy& operator=(const StagedCopy&) = delete;

  // Copies src (a regular file) to a new temporary sibling of destination
  // (only its folder counts). 0 on success; -1, nothing left behind, when the
  // source cannot be read or the folder cannot be written.
  int Stage(std::u16string_view src, std::u16string_view destination);
  // The same with bytes for content (a result CSV): a new file that only
  // PlaceAs names, so that no file of anyone's is ever written over.
  int StageBytes(std::string_view bytes, std::u16string_view destination);

  // Gives the staged copy the name dest (in the same folder) without ever
  // replacing anything. 0 when dest now holds the copy; -1 when dest is taken
  // or cannot be made, and the copy stays staged for another name.
  int PlaceAs(std::u16string_view dest);

  // The temporary sibling's path while a copy is staged under one, else
  // empty (a copy without a name leaves nothing to find after a kill).
  const std::u16string& TempPath() const { return m_temp; }
  bool Staged() const { return m_handle != -1; }
  // The staged copy's id, which it keeps under the name it gets.
  const FileId& Id() const { return m_id; }

 private:
  void Discard();
  // A new staged file, filled by fill (given the platform's handle of it).
  int StageWith(std::u16string_view destination, const std::function<bool(intptr_t)>& fill);

  Staging m_staging;
  std::u16string m_temp;
  FileId m_id;
  intptr_t m_handle = -1;  // held open (and locked) so that no clean-up takes it
};

// Copies src to a new file dest. Never replaces anything: when dest exists the
// copy fails at once without reading src. 0 on success, -1 on failure.
int CopyNewFile(std::u16string_view src, std::u16string_view dest);

// A temporary sibling's name: kTempPrefix + a random part + kTempSuffix.
inline constexpr std::u16string_view kTempPrefix = u".nlv-";
inline constexpr std::u16string_view kTempSuffix = u".part";

// Sixteen lower-case hex digits, another each call, in every process: a part
// of a name that no other run picks at the same time.
std::string RandomNamePart();

// A new temporary sibling's name: kTempPrefix + RandomNamePart() + kTempSuffix.
inline std::u16string TempSiblingName() {
  const std::string part = RandomNamePart();
  return std::u16string(kTempPrefix) + std::u16string(part.begin(), part.end()) + std::u16string(kTempSuffix);
}

// true when name (without folder) is that of a temporary sibling.
inline bool IsTempSiblingName(std::u16string_view name) {
  return name.size() > kTempPrefix.size() + kTempSuffix.size() && name.substr(0, kTempPrefix.size()) == kTempPrefix &&
         name.substr(name.size() - kTempSuffix.size()) == kTempSuffix;
}

// Removes the temporary siblings in folder (ending with the separator) that
// no running copy holds: what killed runs left. Returns how many it removed.
int RemoveStaleTempSiblings(std::u16string_view folder);

// Moves src to dest in the same folder when dest does not exist; never
// replaces. 0 on success, -1 otherwise.
int MoveNoReplace(std::u16string_view src, std::u16string_view dest);

// Replaces dest by src (both in one folder) in one step: dest holds either
// its old or its new content, never a mixture. 0 on success, -1 otherwise.
int MoveReplacing(std::u16string_view src, std::u16string_view dest);

// Gives the file at existing a second name, newPath (a hard link, on the same
// volume): no bytes are copied. 0 on success; -1 when the system or the file
// system refuses, or newPath is taken.
int LinkFile(std::u16string_view existing, std::u16string_view newPath);

// Puts bytes under path in one step, replacing what stood there: written to
// a temporary sibling, flushed to disk, then moved over. 0 on success; -1,
// path as it was, otherwise.
int WriteWholeFile(std::u16string_view path, std::string_view bytes);

// 0 when the file was removed, -1 otherwise.
int RemoveFile(std::u16string_view path);

// Makes the name at path (there or gone) durable: its folder's entries reach
// the disk, so that a power cut keeps the name as it now is. A file's own
// sync keeps its bytes, never its name. 0 on success, -1 when the folder
// cannot be synced.
int SyncNameOf(std::u16string_view path);

// RemoveFile, then the removal made durable: a removal that a power cut
// would undo must not stand before a step that relies on it.
int RemoveFileDurably(std::u16string_view path);

// true when two paths name the same file (not just equal content).
bool SameFile(std::u16string_view a, std::u16string_view b);

// true when anything (file, folder, link) stands under path.
bool PathExists(std::u16string_view path);

// What stands under path, the name itself (a symbolic link is kLink).
enum class EntryKind { kNone, kRegular, kFolder, kLink, kOther };
EntryKind EntryKindOf(std::u16string_view path);

// The folder as the system resolves it: absolute, without "." or "..", every
// symbolic link on the way followed, ending with the separator. false when
// nothing stands there or it is no folder.
bool ResolveFolder(std::u16string_view folder, std::u16string& resolved);

// The size and modification time (seconds since 1970) of a regular file.
bool FileSizeAndTime(std::u16string_view path, int64_t& size, int64_t& modified);
