#pragma once
// The main dialog's controls, once for every front end: ids, kinds, texts,
// places in dialog units and the tab order (the table's order). The Qt dialog
// builds its controls from this table; win/nelvarin.rc spells the same
// template for the resource compiler, and a test holds the two together.

#include <optional>
#include <string_view>

#include "app/dialog_view.h"

// Control ids of dialog template 102; the numbers are the template's, which
// win/resource.h repeats for the resource compiler.
enum class ControlId : int {
  kNone = -1,  // a control that nothing refers to
  kSelect = 1000,
  kAtsFolder = 1001,
  kDebugButton = 1002,
  kShowPdf = 1003,
  kDebug = 1004,
  kAbout = 1005,
  kPerReportCsv = 1006,
  kAtsPairing = 1007,
  kRenameNumber = 1008,
  kRenameDateTime = 1009,
  kRenameKeep = 1010,
  kDuplicateBranch = 1011,
  kDuplicateDuration = 1012,
};

constexpr int ToInt(ControlId id) { return static_cast<int>(id); }

enum class ControlKind { kCheckBox, kPushButton, kRadioButton, kStaticText, kGroupBox };

struct DialogControl {
  ControlId id;
  ControlKind kind;
  std::u16string_view text;
  int x, y, width, height;  // dialog units
  bool group;               // starts a group (a radio group runs to the next one)
  bool tabStop;
};

// Dialog template 102, in its order, which is also the tab and z-order.
inline constexpr DialogControl kMainDialogControls[] = {
    {ControlId::kAtsPairing, ControlKind::kCheckBox, u"atsファイルとのペアリングを行う。", 16, 24, 129, 10, false, true},
    {ControlId::kSelect, ControlKind::kPushButton, u"選択...", 258, 38, 32, 14, false, true},
    {ControlId::kRenameNumber, ControlKind::kRadioButton, u"[測定No.].pdf　に変換", 20, 75, 77, 10, true, false},
    {ControlId::kRenameDateTime, ControlKind::kRadioButton, u"[測定年月日_時分秒].pdf に変換", 20, 89, 109, 10, false,
     false},
    {ControlId::kRenameKeep, ControlKind::kRadioButton, u"ファイル名を変更せずにサマリのみ生成する", 20, 103, 129, 10,
     false, false},
    {ControlId::kDuplicateBranch, ControlKind::kRadioButton, u"枝番を付ける", 26, 128, 53, 10, true, false},
    {ControlId::kDuplicateDuration, ControlKind::kRadioButton, u"測定時間を付ける", 26, 142, 66, 10, false, false},
    {ControlId::kPerReportCsv, ControlKind::kCheckBox, u"ファイル毎に測定結果csvファイルを生成する。", 13, 166, 137, 10,
     false, true},
    {ControlId::kShowPdf, ControlKind::kCheckBox, u"ファイル名変更後に pdf ファイルを表示する。", 13, 182, 129, 10,
     false, true},
    {ControlId::kAbout, ControlKind::kPushButton, u"Nelvarinについて...", 159, 171, 129, 14, false, true},
    {ControlId::kNone, ControlKind::kStaticText, u"★絶対押すな！\n↓↓↓", 242, 79, 50, 20, true, false},
    {ControlId::kDebug, ControlKind::kCheckBox, u"Debug", 249, 103, 34, 10, false, true},
    {ControlId::kDebugButton, ControlKind::kPushButton, u"debug", 247, 118, 43, 14, false, true},
    {ControlId::kNone, ControlKind::kGroupBox, u"pdfファイル名変更設定", 7, 59, 230, 100, false, false},
    {ControlId::kNone, ControlKind::kGroupBox, u"ATSファイルとのペアリング設定", 7, 10, 289, 47, false, false},
    {ControlId::kAtsFolder, ControlKind::kStaticText, u"AAAA\nBBBB", 16, 38, 236, 15, true, false},
    {ControlId::kNone, ControlKind::kGroupBox, u"", 241, 95, 54, 40, false, false},
    {ControlId::kNone, ControlKind::kGroupBox, u"pdfファイル名重複時処理", 13, 116, 220, 40, false, false},
};

inline constexpr int kMainDialogWidth = 303;
inline constexpr int kMainDialogHeight = 203;
inline constexpr std::u16string_view kMainDialogCaption = u"Nelvarin（2012.04.08/01）";
// The system-menu item (string 101) and the context menu's entries.
inline constexpr std::u16string_view kAboutMenuText = u"バージョン情報 Nelvarin(&A)...";
inline constexpr std::u16string_view kMonthPageMenuText = u"集計レポートを表示...";
inline constexpr std::u16string_view kUndoMenuText = u"直前の処理を元に戻す...";
// The system-menu command that opens the about box.
inline constexpr int kAboutMenuCommand = 0x0010;

// Which setting each check box and radio group shows (ControlValues).
struct CheckBoxBinding {
  ControlId id;
  int ControlValues::*value;
};
inline constexpr CheckBoxBinding kCheckBoxes[] = {
    {ControlId::kShowPdf, &ControlValues::showPdf},
    {ControlId::kDebug, &ControlValues::debug},
    {ControlId::kAtsPairing, &ControlValues::atsPairing},
    {ControlId::kPerReportCsv, &ControlValues::perReportCsv},
};

struct RadioGroupBinding {
  ControlId first;  // the buttons' ids follow each other
  int count;
  int ControlValues::*value;  // the position of the selected button, -1 for none
};
inline constexpr RadioGroupBinding kRadioGroups[] = {
    {ControlId::kRenameNumber, 3, &ControlValues::renameMode},
    {ControlId::kDuplicateBranch, 2, &ControlValues::duplicateMode},
};

// The control's row of the table; nothing for kNone or an id not there.
const DialogControl* FindControl(ControlId id);
// The control with this number, when it is one of the template's.
std::optional<ControlId> ControlIdFromInt(int number);
