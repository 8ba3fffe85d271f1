// The preference file from anywhere: any length, any bytes. The loader reads
// a real file in a real work folder; the record it leaves must hold a folder
// text with its terminator, the file's bytes where the file reached, and the
// earlier values everywhere else.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/param_rec.h"
#include "fuzz/fuzz_support.h"

namespace {

// A work folder of its own for the whole run, in memory where the system has
// a memory file system.
const std::string& WorkFolder() {
  static const std::string folder = MakeScratchFolder("pref") + "/";
  return folder;
}

// What LoadParamRec must make of before and the file's bytes.
ParamRec Expected(const ParamRec& before, const uint8_t* data, size_t size) {
  ParamRec rec = before;
  std::memcpy(&rec, data, size < sizeof rec ? size : sizeof rec);
  if (std::memchr(rec.atsFolderPath, 0, sizeof rec.atsFolderPath) == nullptr)
    std::memset(rec.atsFolderPath, 0, sizeof rec.atsFolderPath);
  return rec;
}

void CheckSettings(const ParamRec& rec) {
  const ProcessSettings settings = SettingsFromParamRec(rec);
  Check(settings.atsFolder.view() == std::string_view(rec.atsFolderPath));
  Check(settings.atsPairing == (rec.atsPairing != 0));
  Check(settings.showPdf == (rec.showPdf != 0));
  Check(settings.perReportCsv == (rec.perReportCsv != 0));
  Check(settings.debug == (rec.debugMode != 0));
  Check(settings.renameMode == RenameModeFromByte(rec.renameMode));
  Check(settings.duplicateMode == DuplicateModeFromByte(rec.duplicateMode));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = WorkFolder() + "Nelvarin.pref";
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) abort();
  std::fclose(file);

  // Over the defaults, and over a record whose folder text has no terminator
  // of its own, which only the file's bytes can give it.
  ParamRec defaults;
  std::memset(&defaults, 0, sizeof defaults);
  defaults.showPdf = 1;
  ParamRec filled;
  std::memset(&filled, 0xA5, sizeof filled);
  for (const ParamRec& before : {defaults, filled}) {
    ParamRec rec = before;
    LoadParamRec(rec, WorkFolder());
    const ParamRec expected = Expected(before, data, size);
    Check(std::memcmp(&rec, &expected, sizeof rec) == 0);
    Check(std::memchr(rec.atsFolderPath, 0, sizeof rec.atsFolderPath) != nullptr);
    CheckSettings(rec);
  }
  std::remove(path.c_str());

  // Without a file, the record stays as it was.
  ParamRec untouched = filled;
  LoadParamRec(untouched, WorkFolder());
  Check(std::memcmp(&untouched, &filled, sizeof untouched) == 0);
  return 0;
}
