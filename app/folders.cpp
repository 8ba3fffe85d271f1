#include "app/folders.h"

#include <algorithm>
#include <string>

#include "platform/codepage.h"
#include "platform/dir_watch.h"
#include "platform/file_ops.h"
#include "platform/folder.h"
#include "platform/path.h"
#include "text/text_utils.h"

namespace {

constexpr std::string_view kConverterFolderName = "xdoc2txt";
constexpr std::string_view kWorkFolderName = "work";
// Installation puts this file into the program folder: the folder then
// belongs to the system's packages, whoever may write it (root may write
// anything), and the program never writes there.
constexpr std::string_view kInstalledMarkerName = "nelvarin-installed.txt";

std::string Separator() { return std::string(1, kPathSeparator); }

// The work folder in the user's state folder (<state>/work: on Windows
// %LOCALAPPDATA%\Nelvarin\work), made with the folders above it that are
// missing. No result when there is no such place or it cannot be made.
std::optional<std::string> StateWorkFolder() {
  auto state = UserStateFolderPath();
  if (!state || state->empty()) return std::nullopt;
  const char16_t sep = static_cast<char16_t>(kPathSeparator);
  const std::u16string work = *state + sep + u"work";
  // The first separator after the root ("C:\", "\\server\share\", "/").
  for (size_t at = work.find(sep, 1); at != std::u16string::npos; at = work.find(sep, at + 1))
    CreateFolder(work.substr(0, at));
  if (CreateFolder(work) == CreateFolderResult::kFailed || !IsWritableFolder(work)) return std::nullopt;
  return Utf16ToCp932(work);
}

}  // namespace

int WorkOutFolders(std::u16string_view programFile, ProgramFolders& folders) {
  folders = ProgramFolders();

  std::string appFolder;
  if (!programFile.empty()) {
    PathParts parts = SplitPath(programFile);
    auto folder = Utf16ToCp932(parts.drive + parts.dir);
    // A program folder that code page 932 cannot name, or that leaves no room
    // for its subfolders, cannot hold our folders at all. Falling back to the
    // current folder would scatter the log and settings wherever we started.
    const size_t longestSubfolder = std::max(kConverterFolderName.size(), kWorkFolderName.size()) + 1;
    if (!folder || folder->size() + longestSubfolder > FixedText<520>::kMaxLength) return -1;
    appFolder = *folder;
  }

  folders.appFolder.Assign(appFolder);
  if (!appFolder.empty())
    folders.converterFolder.Assign(appFolder + std::string(kConverterFolderName) + Separator());

  const std::string workFolder = appFolder + std::string(kWorkFolderName);
  auto workWide = SjisToWide(workFolder);
  if (!workWide) return -1;
  // An installed program's folder belongs to the system, not to the user:
  // unless a work folder the user may write is there already, the work
  // folder goes to the user's state folder.
  auto appWide = SjisToWide(appFolder);
  auto appStamp = appWide && !appWide->empty() ? ReadEntryStamp(*appWide) : std::nullopt;
  auto markerWide = SjisToWide(appFolder + std::string(kInstalledMarkerName));
  const bool installed = !appFolder.empty() && markerWide && PathExists(*markerWide);
  if (installed || (appStamp && appStamp->isFolder && !IsWritableFolder(*appWide) && !IsWritableFolder(*workWide))) {
    auto stateWork = StateWorkFolder();
    if (!stateWork || !folders.workFolder.Assign(*stateWork + Separator())) return -1;
    return 0;
  }
  if (CreateFolder(*workWide) == CreateFolderResult::kFailed) return -1;
  folders.workFolder.Assign(workFolder + Separator());
  return 0;
}
