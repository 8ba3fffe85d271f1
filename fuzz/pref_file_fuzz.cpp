// Loads arbitrary bytes as the preference file and checks what a run then
// takes from the record: a spectrum folder within its field, flags on or off.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/param_rec.h"

namespace {

void Check(bool ok) {
  if (!ok) abort();
}

// One work folder for the whole run; the file is written anew for each input.
const std::string& WorkFolder() {
  static const std::string folder = [] {
    char pattern[] = "/tmp/nelvarin-pref-fuzz-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (made == nullptr) abort();
    return std::string(made) + "/";
  }();
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WorkFolder() + "Nelvarin.pref";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  std::fwrite(data, 1, size, file);
  std::fclose(file);

  ParamRec rec;
  std::memset(&rec, 0x5A, sizeof rec);
  const ParamRec before = rec;
  LoadParamRecFrom(rec, WorkFolder());
  // The file's leading bytes overlay the record; a folder without its
  // terminator counts as never chosen.
  ParamRec expected = before;
  std::memcpy(&expected, data, size < sizeof expected ? size : sizeof expected);
  if (std::memchr(expected.atsFolderPath, 0, sizeof expected.atsFolderPath) == nullptr)
    std::memset(expected.atsFolderPath, 0, sizeof expected.atsFolderPath);
  Check(std::memcmp(&rec, &expected, sizeof rec) == 0);
  const ProcessSettings settings = SettingsFromParamRec(rec);
  Check(settings.atsFolder.size() < sizeof(rec.atsFolderPath));
  Check(std::memcmp(settings.atsFolder.c_str(), rec.atsFolderPath, settings.atsFolder.size()) == 0);
  Check(settings.showPdf == (rec.showPdf != 0));
  return 0;
}
