#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <string>

#include "platform/fault_seam.h"
#include "platform/file_ops.h"

namespace {

// Tests make copies fail as on a full disk once they have written this many
// bytes of a file (test/seams.h); negative: no fault.
int64_t g_WriteLimit = -1;

const wchar_t* Wide(const std::u16string& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

std::u16string FolderOf(std::u16string_view path) {
  const size_t sep = path.find_last_of(u"\\/");
  return sep == std::u16string_view::npos ? std::u16string() : std::u16string(path.substr(0, sep + 1));
}

bool CopyData(HANDLE from, HANDLE to) {
  char buf[64 * 1024];
  int64_t written = 0;
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(from, buf, sizeof buf, &got, nullptr)) return false;
    if (got == 0) return true;
    DWORD offset = 0;
    while (offset < got) {
      DWORD chunk = got - offset;
      if (g_WriteLimit >= 0) {
        if (written >= g_WriteLimit) return false;
        if (static_cast<int64_t>(chunk) > g_WriteLimit - written) chunk = static_cast<DWORD>(g_WriteLimit - written);
      }
      DWORD put = 0;
      BeforeFileChange();
      if (!WriteFile(to, buf + offset, chunk, &put, nullptr) || put == 0) return false;
      offset += put;
      written += put;
    }
  }
}

bool Exists(const std::u16string& path) { return GetFileAttributesW(Wide(path)) != INVALID_FILE_ATTRIBUTES; }

// MoveFileExW without MOVEFILE_REPLACE_EXISTING fails on a taken name;
// MOVEFILE_WRITE_THROUGH returns only once the move is on disk.
bool Move(const std::u16string& from, const std::u16string& to) {
  BeforeFileChange();
  return MoveFileExW(Wide(from), Wide(to), MOVEFILE_WRITE_THROUGH) != 0;
}

}  // namespace

std::string RandomNamePart() {
  static std::random_device device;
  static std::mt19937_64 generator((static_cast<uint64_t>(device()) << 32) ^ device() ^ GetCurrentProcessId());
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(generator()));
  return buf;
}

StagedCopy::~StagedCopy() { Discard(); }

void StagedCopy::Discard() {
  if (m_handle != -1) CloseHandle(reinterpret_cast<HANDLE>(m_handle));
  m_handle = -1;
  if (!m_temp.empty()) {
    BeforeFileChange();
    DeleteFileW(Wide(m_temp));
  }
  m_temp.clear();
}

int StagedCopy::Stage(std::u16string_view src, std::u16string_view destination) {
  Discard();
  const std::u16string from(src);
  HANDLE in = CreateFileW(Wide(from), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                          FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (in == INVALID_HANDLE_VALUE) return -1;
  BY_HANDLE_FILE_INFORMATION info;
  if (!GetFileInformationByHandle(in, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ||
      GetFileType(in) != FILE_TYPE_DISK) {
    CloseHandle(in);
    return -1;
  }
  const int staged = StageWith(destination, [&](intptr_t handle) {
    HANDLE out = reinterpret_cast<HANDLE>(handle);
    if (!CopyData(in, out)) return false;
    SetFileTime(out, nullptr, nullptr, &info.ftLastWriteTime);
    return true;
  });
  CloseHandle(in);
  return staged;
}

int StagedCopy::StageBytes(std::string_view bytes, std::u16string_view destination) {
  Discard();
  return StageWith(destination, [&](intptr_t handle) {
    HANDLE out = reinterpret_cast<HANDLE>(handle);
    size_t offset = 0;
    int64_t written = 0;
    while (offset < bytes.size()) {
      DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - offset, 1 << 20));
      if (g_WriteLimit >= 0) {
        if (written >= g_WriteLimit) return false;
        if (static_cast<int64_t>(chunk) > g_WriteLimit - written) chunk = static_cast<DWORD>(g_WriteLimit - written);
      }
      DWORD put = 0;
      BeforeFileChange();
      if (!WriteFile(out, bytes.data() + offset, chunk, &put, nullptr) || put == 0) return false;
      offset += put;
      written += put;
    }
    return true;
  });
}

int StagedCopy::StageWith(std::u16string_view destination, const std::function<bool(intptr_t)>& fill) {
  const std::u16string folder = FolderOf(destination);
  std::u16string temp;
  HANDLE out = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 8 && out == INVALID_HANDLE_VALUE; ++attempt) {
    temp = folder + TempSiblingName();
    // A clean-up in another run opens with no sharing, which fails while any
    // handle of ours is open: it cannot take the copy while we write it.
    BeforeFileChange();
    // Hidden: a name that begins with a dot is not, on Windows, and a kill
    // may leave the file until the next run clears it away.
    out = CreateFileW(Wide(temp), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (out == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) break;
  }
  if (out == INVALID_HANDLE_VALUE) return -1;
  BY_HANDLE_FILE_INFORMATION staged;
  if (GetFileInformationByHandle(out, &staged))
    m_id = FileId{staged.dwVolumeSerialNumber,
                  (static_cast<uint64_t>(staged.nFileIndexHigh) << 32) | staged.nFileIndexLow};
  bool ok = fill(reinterpret_cast<intptr_t>(out));
  if (ok) BeforeFileChange();
  ok = ok && FlushFileBuffers(out);
  // Held until the copy has its name (the move works on a handle shared for
  // deletion), so that no clean-up takes it between the write and the move.
  HANDLE hold = ok ? CreateFileW(Wide(temp), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                 nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                   : INVALID_HANDLE_VALUE;
  CloseHandle(out);
  if (hold == INVALID_HANDLE_VALUE) {
    BeforeFileChange();
    DeleteFileW(Wide(temp));
    return -1;
  }
  m_temp = temp;
  m_handle = reinterpret_cast<intptr_t>(hold);
  return 0;
}

int StagedCopy::PlaceAs(std::u16string_view dest) {
  if (m_temp.empty()) return -1;
  const std::u16string to(dest);
  if (Exists(to)) return -1;
  // The copy shows under its name as any file does: the mark goes before
  // the move, since a kill between the two must not leave a hidden report.
  SetFileAttributesW(Wide(m_temp), FILE_ATTRIBUTE_NORMAL);
  if (!Move(m_temp, to)) {
    SetFileAttributesW(Wide(m_temp), FILE_ATTRIBUTE_HIDDEN);
    return -1;
  }
  m_temp.clear();
  if (m_handle != -1) CloseHandle(reinterpret_cast<HANDLE>(m_handle));
  m_handle = -1;
  return 0;
}

int CopyNewFile(std::u16string_view src, std::u16string_view dest) {
  if (Exists(std::u16string(dest))) return -1;
  StagedCopy copy;
  if (copy.Stage(src, dest) != 0) return -1;
  return copy.PlaceAs(dest);
}

int RemoveStaleTempSiblings(std::u16string_view folder) {
  std::u16string pattern(folder);
  if (!pattern.empty() && pattern.back() != u'\\' && pattern.back() != u'/') pattern += u'\\';
  const std::u16string base = pattern;
  pattern += std::u16string(kTempPrefix) + u"*" + std::u16string(kTempSuffix);
  WIN32_FIND_DATAW found;
  HANDLE find = FindFirstFileW(Wide(pattern), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int removed = 0;
  do {
    const std::u16string name(reinterpret_cast<const char16_t*>(found.cFileName));
    if (!IsTempSiblingName(name) || (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
    // Opened with no sharing and deleted on close: a copy still being written
    // keeps its handle, and then this open fails.
    BeforeFileChange();
    HANDLE file = CreateFileW(Wide(base + name), DELETE, 0, nullptr, OPEN_EXISTING,
                              FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) continue;
    CloseHandle(file);
    ++removed;
  } while (FindNextFileW(find, &found));
  FindClose(find);
  return removed;
}

int MoveNoReplace(std::u16string_view src, std::u16string_view dest) {
  const std::u16string from(src), to(dest);
  // Windows takes a move onto the file's own name (in any case of its
  // letters) for done: that name is taken, by the file itself.
  if (GetFileAttributesW(Wide(to)) != INVALID_FILE_ATTRIBUTES) return -1;
  return Move(from, to) ? 0 : -1;
}

int MoveReplacing(std::u16string_view src, std::u16string_view dest) {
  const std::u16string from(src), to(dest);
  BeforeFileChange();
  return MoveFileExW(Wide(from), Wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) ? 0 : -1;
}

int LinkFile(std::u16string_view existing, std::u16string_view newPath) {
  const std::u16string from(existing);
  const std::u16string to(newPath);
  BeforeFileChange();
  return CreateHardLinkW(Wide(to), Wide(from), nullptr) ? 0 : -1;
}

int WriteWholeFile(std::u16string_view path, std::string_view bytes) {
  const std::u16string to(path);
  const std::u16string folder = FolderOf(to);
  std::u16string temp;
  HANDLE out = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 8 && out == INVALID_HANDLE_VALUE; ++attempt) {
    temp = folder + TempSiblingName();
    BeforeFileChange();
    // Hidden: a name that begins with a dot is not, on Windows, and a kill
    // may leave the file until the next run clears it away.
    out = CreateFileW(Wide(temp), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_HIDDEN, nullptr);
    if (out == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS) return -1;
  }
  if (out == INVALID_HANDLE_VALUE) return -1;
  bool ok = true;
  size_t offset = 0;
  while (ok && offset < bytes.size()) {
    DWORD put = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - offset, 1u << 20));
    BeforeFileChange();
    ok = WriteFile(out, bytes.data() + offset, chunk, &put, nullptr) && put > 0;
    offset += put;
  }
  if (ok) BeforeFileChange();
  ok = ok && FlushFileBuffers(out);
  CloseHandle(out);
  if (ok) BeforeFileChange();
  ok = ok && MoveFileExW(Wide(temp), Wide(to), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
  if (!ok) {
    BeforeFileChange();
    DeleteFileW(Wide(temp));
    return -1;
  }
  return 0;
}

int RemoveFile(std::u16string_view path) {
  std::u16string text(path);
  BeforeFileChange();
  return DeleteFileW(Wide(text)) ? 0 : -1;
}

// Left to the file system on Windows: it offers an ordinary user no sync of
// a folder, and NTFS logs each change of a name in order.
int SyncNameOf(std::u16string_view) { return 0; }

int RemoveFileDurably(std::u16string_view path) { return RemoveFile(path); }

bool FileIdOf(std::u16string_view path, FileId& id, bool followLinks) {
  const std::u16string text(path);
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (followLinks ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  HANDLE file = CreateFileW(Wide(text), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, flags, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  const bool ok = GetFileInformationByHandle(file, &info) != 0;
  CloseHandle(file);
  if (ok) id = FileId{info.dwVolumeSerialNumber, (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return ok;
}

bool SameFile(std::u16string_view a, std::u16string_view b) {
  FileId ia, ib;
  return FileIdOf(a, ia) && FileIdOf(b, ib) && ia == ib;
}

void SetCopyWriteLimitForTesting(int64_t bytes) { g_WriteLimit = bytes; }

bool PathExists(std::u16string_view path) { return Exists(std::u16string(path)); }

bool FileSizeAndTime(std::u16string_view path, int64_t& size, int64_t& modified) {
  const std::u16string text(path);
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!GetFileAttributesExW(Wide(text), GetFileExInfoStandard, &data) ||
      (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
    return false;
  size = (static_cast<int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  const int64_t ticks = (static_cast<int64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
                        data.ftLastWriteTime.dwLowDateTime;
  modified = ticks / 10000000 - 11644473600LL;
  return true;
}

EntryKind EntryKindOf(std::u16string_view path) {
  const std::u16string text(path);
  const DWORD attributes = GetFileAttributesW(Wide(text));
  if (attributes == INVALID_FILE_ATTRIBUTES) return EntryKind::kNone;
  if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) return EntryKind::kLink;
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::kFolder;
  if ((attributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::kOther;
  return EntryKind::kRegular;
}

bool ResolveFolder(std::u16string_view folder, std::u16string& resolved) {
  const std::u16string text(folder);
  HANDLE handle = CreateFileW(Wide(text), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info;
  wchar_t buffer[4096];
  const bool isFolder = GetFileInformationByHandle(handle, &info) && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  const DWORD n = isFolder ? GetFinalPathNameByHandleW(handle, buffer, 4096, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) : 0;
  CloseHandle(handle);
  if (n == 0 || n >= 4096) return false;
  std::u16string out(reinterpret_cast<const char16_t*>(buffer), n);
  // "\\?\C:\x" and "\\?\UNC\server\share": the usual spelling.
  if (out.rfind(uR"(\\?\UNC\)", 0) == 0) {
    out = uR"(\\)" + out.substr(8);
  } else if (out.rfind(uR"(\\?\)", 0) == 0) {
    out = out.substr(4);
  }
  if (out.empty()) return false;
  if (out.back() != u'\\') out += u'\\';
  resolved = std::move(out);
  return true;
}
