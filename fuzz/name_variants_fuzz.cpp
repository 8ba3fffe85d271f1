// Path splitting and the names made from paths: the narrow splitter, the
// plain-name guard, extensions replaced, and the branch-number and duration
// variants that a copy takes when its name is taken. The variants are made
// by copying for real into a folder of their own: whatever the name and the
// duration text hold, a copy lands in that folder under a name that keeps the
// given name's start, or does not happen, and nothing else is left there.

#include <dirent.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "platform/codepage.h"
#include "process/unique_copy.h"
#include "text/fixed_text.h"
#include "text/narrow_path.h"

namespace {

bool IsNameSeparator(char16_t c) { return c == u'/' || c == u'\\' || c == u':'; }

// Valid code page 932 as a whole, by the system's own conversion.
bool IsCp932(std::string_view text) {
  if (text.size() > FixedText<1024>::kMaxLength) return false;
  auto wide = SjisToWide(text);
  return wide && (!wide->empty() || text.empty());
}

const std::string& Scratch() {
  static const std::string folder = MakeScratchFolder("names") + "/";
  return folder;
}

std::vector<std::string> Entries(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* dir = opendir(folder.c_str())) {
    while (dirent* e = readdir(dir)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.push_back(e->d_name);
    }
    closedir(dir);
  }
  return names;
}

// The UTF-8 name on the disk of a code page 932 name.
std::string DiskName(std::string_view cp932) {
  auto wide = SjisToWide(cp932);
  Check(wide.has_value());
  auto utf8 = Utf16ToUtf8(*wide);
  Check(utf8.has_value());
  return *utf8;
}

void CheckSplit(std::string_view path) {
  const NarrowPathParts parts = SplitNarrowPath(path);
  Check(std::string(parts.folder) + std::string(parts.name) + std::string(parts.ext) == path);
  Check(parts.ext.empty() || (parts.ext[0] == '.' && parts.ext.find('.', 1) == std::string_view::npos));
  const std::string file = std::string(parts.name) + std::string(parts.ext);
  Check(SplitNarrowPath(file).folder.empty());
  if (IsPlainFileName(path)) Check(parts.folder.empty());
  if (!IsCp932(path)) return;
  // The narrow split is the wide one, character for character.
  const std::u16string wideFolder = SjisToWide(parts.folder).value();
  const std::u16string wideFile = SjisToWide(file).value();
  for (char16_t c : wideFile) Check(c != u'/');
  if (!wideFolder.empty()) Check(wideFolder.back() == u'/');
}

void CheckGuard(const std::string& text) {
  std::vector<char> buf(text.c_str(), text.c_str() + std::strlen(text.c_str()) + 1);
  SeparatorsToUnderscore(buf.data());
  const std::string guarded(buf.data());
  Check(guarded.size() == std::strlen(text.c_str()));
  Check(SplitNarrowPath(guarded).folder.empty());
  if (!guarded.empty() && guarded != "." && guarded != "..") Check(IsPlainFileName(guarded));
  // A name that reaches the system holds no separator, whatever bytes stood
  // around it.
  if (IsCp932(guarded)) {
    const std::u16string wide = SjisToWide(guarded).value();
    for (char16_t c : wide) Check(!IsNameSeparator(c));
  }
}

void CheckReplaceExtension(const std::string& path, const char* ext) {
  FixedText<1024> text;
  if (!text.Assign(path)) return;
  const FixedText<1024> before = text;
  if (ReplaceExtension(text, ext) != 0) {
    Check(text.view() == before.view());
    return;
  }
  // Compared in characters, as the file system sees the names: a character
  // that code page 932 holds twice may come back in its other bytes.
  const NarrowPathParts was = SplitNarrowPath(before.view());
  const NarrowPathParts now = SplitNarrowPath(text.view());
  Check(SjisToWide(now.folder).value() == SjisToWide(was.folder).value());
  Check(SjisToWide(now.name).value() == SjisToWide(was.name).value());
  Check(now.ext == std::string(".") + ext);
}

// Copies a file to folder + name twice, so that the second copy needs a
// variant; every copy made must lie in folder, and nothing but the copies.
void CheckVariants(const std::string& name, const std::string& duration, DuplicateMode duplicateMode) {
  const std::string source = Scratch() + "source.pdf";
  const std::string folder = Scratch() + "out/";
  mkdir(folder.c_str(), 0700);
  FixedText<1024> first;
  if (!first.Assign(folder + name)) return;
  std::vector<std::string> made;
  for (int round = 0; round < 2; ++round) {
    FixedText<1024> dest = first;
    if (CopyFile2(source.c_str(), dest, duplicateMode, duration.c_str()) != 0) {
      Check(dest.view() == first.view());
      continue;
    }
    const NarrowPathParts parts = SplitNarrowPath(dest.view());
    Check(parts.folder == folder);
    Check(IsCp932(dest.view()));
    // The given name's stem begins every variant. In characters: a character
    // that code page 932 holds twice (the NEC and the IBM rows of the
    // extended kanji) may come back in its other bytes.
    const std::u16string stem = SjisToWide(SplitNarrowPath(first.view()).name).value();
    const std::u16string madeName = SjisToWide(parts.name).value();
    Check(madeName.substr(0, stem.size()) == stem);
    for (const std::string& earlier : made) Check(earlier != dest.view());
    made.push_back(dest.str());
  }
  std::vector<std::string> entries = Entries(folder);
  Check(entries.size() == made.size());
  for (const std::string& path : made) {
    const std::string disk = DiskName(SplitNarrowPath(path).name) + DiskName(SplitNarrowPath(path).ext);
    bool found = false;
    for (const std::string& e : entries) found = found || e == disk;
    Check(found);
  }
  for (const std::string& e : entries) Check(unlink((folder + e).c_str()) == 0);
  // Only the source and the folder of copies stand beside each other.
  Check(Entries(Scratch()).size() == 2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    std::FILE* f = std::fopen((Scratch() + "source.pdf").c_str(), "wb");
    if (f == nullptr) abort();
    std::fputs("%PDF-1.4\n", f);
    std::fclose(f);
    return true;
  }();
  (void)ready;

  FuzzedDataProvider in(data, size);
  const DuplicateMode duplicateMode = DuplicateModeFromByte(in.ConsumeIntegralInRange<int>(0, 1));
  const char* const kExts[] = {"txt", "ats", "csv", "pdf"};
  const char* ext = kExts[in.ConsumeIntegralInRange<int>(0, 3)];
  const std::string duration = in.ConsumeRandomLengthString(64);
  std::string name = in.ConsumeRandomLengthString(300);
  const std::string path = in.ConsumeRemainingBytesAsString();

  CheckSplit(path);
  CheckSplit(name);
  CheckGuard(path);
  CheckReplaceExtension(path, ext);

  // The name of a copy is a plain name, as the processing makes it.
  name = std::string(name.c_str());
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  if (!name.empty() && name != "." && name != "..") CheckVariants(name, std::string(duration.c_str()), duplicateMode);
  return 0;
}
