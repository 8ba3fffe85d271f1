#pragma once
// The persisted settings: 1030 raw bytes in "Nelvarin.pref" in the work folder.
// The record is a value: the dialog keeps the one the program runs with
// (CNelvarinDlg::m_ParamRec), a command-line run its own copy.

#include <cstdint>
#include <string_view>

#include "process/process_settings.h"

class MessageBoxes;

#pragma pack(push, 1)
struct ParamRec {
  char atsFolderPath[1024];
  int8_t showPdf;
  int8_t atsPairing;
  int8_t renameMode;
  int8_t duplicateMode;
  int8_t perReportCsv;
  int8_t debugMode;
};
#pragma pack(pop)
static_assert(sizeof(ParamRec) == 1030, "the preference file is 1030 bytes");

// All bytes zero, then showPdf on.
ParamRec DefaultParamRec();

// Overlays the preference file in workFolder on rec; silent when it cannot be
// read.
void LoadParamRec(ParamRec& rec, std::string_view workFolder);
// Writes all 1030 bytes of rec to the preference file in workFolder; shows
// "初期設定ファイルの更新に失敗しました。" on failure.
void SaveParamRec(const ParamRec& rec, std::string_view workFolder, MessageBoxes& boxes);

// The settings a record stands for: a stored flag byte that is not zero is on,
// the spectrum folder is the text before its terminator.
ProcessSettings SettingsFromParamRec(const ParamRec& rec);
