#pragma once
// Where the converter works: a folder of the run's own in the work folder's
// "texts" folder. Each report is converted from a second name of its PDF
// (a hard link, or a copy where no link can be made) under a name no other
// report of any run has, so the converter's text never lands beside the
// user's PDF, never meets a text of the user's, and two runs (or two reports
// of one folder, "r.pdf" and "r.PDF") never share one.
//
// The folder is claimed by a lock file beside it ("<name>.lock"), held while
// the run lives; the folder and what is in it go when the run lets go. What a
// killed run left (no live holder) is removed by the next run that opens one.

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>

#include "platform/file_lock.h"

class ConversionFolder {
 public:
  ConversionFolder() = default;
  ~ConversionFolder();
  ConversionFolder(const ConversionFolder&) = delete;
  ConversionFolder& operator=(const ConversionFolder&) = delete;

  // Makes the run's folder in workFolder (code page 932, ending with the
  // separator) on the first call, after clearing what killed runs left.
  // false when it cannot be made.
  bool Open(std::string_view workFolder);
  bool IsOpen() const { return m_open.load(); }
  // The folder (code page 932, ending with the separator); empty until opened.
  const std::string& path() const { return m_folder; }
  // A name in the folder that no other report of this run gets (any thread):
  // the full path of a report's stand-in, "<n>.pdf".
  std::string NewInputPath();

 private:
  void Close();

  std::mutex m_opening;  // the batch's readers open it from their threads
  FileLock m_lock;
  std::string m_folder;
  std::u16string m_lockPath;
  std::atomic<unsigned> m_next{0};
  std::atomic<bool> m_open{false};
};

// The folder under the work folder that holds the runs' folders.
inline constexpr std::string_view kConversionFoldersName = "texts";

// Removes from workFolder's "texts" folder what no running program holds: the
// folders (with their texts) of killed runs, and their lock files.
void RemoveStaleConversionFolders(std::string_view workFolder);
