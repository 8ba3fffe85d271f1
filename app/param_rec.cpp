#include "app/param_rec.h"

#include <cstdio>
#include <cstring>

#include "app/message_box.h"
#include "platform/file.h"

namespace {

constexpr char kPrefFileName[] = "Nelvarin.pref";

// The path has room for 259 bytes; a longer work folder has no preference file.
bool PrefFilePath(FixedText<260>& path, std::string_view workFolder) {
  return path.Assign(workFolder) && path.Append(kPrefFileName);
}

}  // namespace

ParamRec DefaultParamRec() {
  ParamRec rec;
  std::memset(&rec, 0, sizeof rec);
  rec.showPdf = 1;
  return rec;
}

void LoadParamRec(ParamRec& rec, std::string_view workFolder) {
  FixedText<260> path;
  if (!PrefFilePath(path, workFolder)) return;
  std::FILE* file = OpenFile(path.c_str(), "rb");
  if (file == nullptr) return;
  // A short file overlays only its leading bytes; the rest keep their defaults.
  size_t n = std::fread(&rec, 1, sizeof rec, file);
  (void)n;
  std::fclose(file);
  // A folder text without its terminator would run into the flags (and past
  // the record) wherever it is read; such a folder counts as never chosen.
  if (std::memchr(rec.atsFolderPath, 0, sizeof rec.atsFolderPath) == nullptr)
    std::memset(rec.atsFolderPath, 0, sizeof rec.atsFolderPath);
}

ProcessSettings SettingsFromParamRec(const ParamRec& rec) {
  ProcessSettings settings;
  settings.renameMode = RenameModeFromByte(rec.renameMode);
  settings.duplicateMode = DuplicateModeFromByte(rec.duplicateMode);
  settings.atsPairing = rec.atsPairing != 0;
  // A folder stored without its terminator cannot be used.
  settings.atsFolder.AssignCut(
      std::string_view(rec.atsFolderPath, strnlen(rec.atsFolderPath, sizeof rec.atsFolderPath)));
  settings.perReportCsv = rec.perReportCsv != 0;
  settings.showPdf = rec.showPdf != 0;
  settings.debug = rec.debugMode != 0;
  return settings;
}

void SaveParamRec(const ParamRec& rec, std::string_view workFolder, MessageBoxes& boxes) {
  FixedText<260> path;
  std::FILE* file = PrefFilePath(path, workFolder) ? OpenFile(path.c_str(), "wb") : nullptr;
  bool ok = file != nullptr;
  if (file != nullptr) {
    // A write that the disk refused is as much a failed update as a file that
    // would not open.
    ok = std::fwrite(&rec, 1, sizeof rec, file) == sizeof rec;
    if (std::fclose(file) != 0) ok = false;
  }
  if (!ok) boxes.ShowMessage(MessageKind::kError, u"初期設定ファイルの更新に失敗しました。");
}
