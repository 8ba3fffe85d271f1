/*
 * Checks the main dialog's control table against itself and, when NELVARIN_SOURCE_DIR is defined,
 * against the Windows resource script; it also checks the progress window's state and text. The
 * template test reads win/resource.h into a map from name to number and win/nelvarin.rc into a
 * list of control lines. It then compares that list row by row with kMainDialogControls, so the
 * order counts as much as the values. The small parser expects one control per line between BEGIN
 * and END.
 */
#include "app/dialog_controls.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/batch_progress.h"
#include "platform/codepage.h"
#include "test/temp_dir.h"

namespace {

// A failed conversion gives "?", so it shows up as a mismatch and not as an exception.
std::string Utf8(std::u16string_view text) { return Utf16ToUtf8(text).value_or("?"); }

}  // namespace

TEST(DialogControlsTest, EveryIdIsFoundOnceAndClickableIdsAreButtons) {
  std::set<int> seen;
  for (const DialogControl& control : kMainDialogControls) {
    if (control.id == ControlId::kNone) continue;
    EXPECT_TRUE(seen.insert(ToInt(control.id)).second) << ToInt(control.id);
    // Comparing addresses proves that the lookup returns this very row and not an earlier one with
    // the same id.
    EXPECT_EQ(FindControl(control.id), &control);
    EXPECT_EQ(ControlIdFromInt(ToInt(control.id)), control.id);
  }
  // Ids 1000 to 1012 without a gap: the table's 18 rows less the five that carry kNone.
  EXPECT_EQ(seen.size(), 13u);
  // The edges: kNone's own value, the numbers just outside 1000 to 1012, and 0x10, which is the
  // about box's menu command and no control.
  for (int number : {-1, 0, 999, 1013, 0x10}) EXPECT_FALSE(ControlIdFromInt(number).has_value()) << number;
  for (const CheckBoxBinding& box : kCheckBoxes) EXPECT_EQ(FindControl(box.id)->kind, ControlKind::kCheckBox);
  for (const RadioGroupBinding& group : kRadioGroups) {
    // A group's first button starts it, and the next control starts another.
    EXPECT_TRUE(FindControl(group.first)->group);
    // For the first group, 1008 + 0, 1 and 2 must be the three rename buttons. A group flag on a
    // later button would split the radio group in two.
    for (int i = 0; i < group.count; ++i) {
      const DialogControl* button = FindControl(static_cast<ControlId>(ToInt(group.first) + i));
      ASSERT_NE(button, nullptr);
      EXPECT_EQ(button->kind, ControlKind::kRadioButton);
      EXPECT_EQ(button->group, i == 0);
      EXPECT_FALSE(button->tabStop);
    }
    // Steps on by pointer, which relies on the group's rows being adjacent: after 1008 to 1010
    // comes 1011, which starts a group, and after 1011 and 1012 comes a check box.
    const DialogControl* after = FindControl(group.first) + group.count;
    EXPECT_TRUE(after->group || after->kind != ControlKind::kRadioButton);
  }
}

#ifdef NELVARIN_SOURCE_DIR
namespace {

// One control line of a dialog template in win/nelvarin.rc, as the resource
// compiler reads it.
struct RcControl {
  std::string statement;  // CONTROL, PUSHBUTTON, LTEXT, GROUPBOX
  std::string text;       // UTF-8, escapes resolved
  std::string id;         // the name from resource.h
  std::string styles;
  int x = 0, y = 0, width = 0, height = 0;
};

// Splits at the commas that are not inside quotes.
std::vector<std::string> Fields(const std::string& line) {
  // Starting with one empty field makes n commas outside quotes give n + 1 fields, empty ones
  // included.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    // The quotes stay in the field; Unquote takes them off later.
    if (c == '"') quoted = !quoted;
    if (c == ',' && !quoted) {
      fields.emplace_back();
      continue;
    }
    fields.back().push_back(c);
  }
  for (std::string& f : fields) {
    const size_t first = f.find_first_not_of(" \t");
    const size_t last = f.find_last_not_of(" \t\r");
    // A blank field has no first character to cut from, and substr would throw on npos.
    f = first == std::string::npos ? std::string() : f.substr(first, last - first + 1);
  }
  return fields;
}

// Drops the first and last characters, taken to be the quotes, and turns a backslash followed by n
// into a line break; any other backslash is copied. Input of two characters or fewer gives an
// empty text.
std::string Unquote(const std::string& quoted) {
  std::string text;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    if (quoted[i] == '\\' && quoted[i + 1] == 'n') {
      text.push_back('\n');
      ++i;
    } else {
      text.push_back(quoted[i]);
    }
  }
  return text;
}

struct RcDialog {
  std::string head;  // "IDD_... DIALOGEX 0, 0, w, h"
  std::string caption;
  std::vector<RcControl> controls;
};

// Passes through three states: looking for the head line, reading the caption up to BEGIN, then
// reading controls up to END. When no head line matches, the result stays empty.
RcDialog ReadRcDialog(const std::string& rc, const std::string& name) {
  RcDialog dialog;
  std::istringstream in(rc);
  std::string line;
  bool inside = false, body = false;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!inside) {
      // rfind from position 0 can match only at the start of the line, so the name further along
      // does not count.
      if (line.rfind(name + " DIALOGEX", 0) == 0) {
        inside = true;
        dialog.head = line;
      }
      continue;
    }
    if (!body) {
      if (line.rfind("CAPTION ", 0) == 0) dialog.caption = Unquote(line.substr(8));
      if (line == "BEGIN") body = true;
      continue;
    }
    if (line == "END") break;
    std::istringstream words(line);
    RcControl control;
    words >> control.statement;
    std::string rest;
    std::getline(words, rest);
    std::vector<std::string> f = Fields(rest);
    // at() throws when a line has too few fields, so an unexpected layout fails the test instead
    // of being misread.
    control.text = Unquote(f.at(0));
    control.id = f.at(1);
    // PUSHBUTTON, LTEXT and GROUPBOX lines run text, id, x, y, width, height, so the place starts
    // at field 2. A CONTROL line has two more fields after the id.
    size_t at = 2;
    if (control.statement == "CONTROL") {
      at = 4;  // class, styles
      control.styles = f.at(3);
    }
    control.x = std::stoi(f.at(at));
    control.y = std::stoi(f.at(at + 1));
    control.width = std::stoi(f.at(at + 2));
    control.height = std::stoi(f.at(at + 3));
    dialog.controls.push_back(control);
  }
  return dialog;
}

std::map<std::string, int> ResourceIds(const std::string& header) {
  // IDC_STATIC is entered by hand with kNone's value, because the pattern below takes no minus
  // sign.
  std::map<std::string, int> ids{{"IDC_STATIC", -1}};
  std::regex define(R"(#define (\w+) (0x[0-9A-Fa-f]+|\d+))");
  std::istringstream in(header);
  std::string line;
  std::smatch m;
  while (std::getline(in, line)) {
    // Base 0 lets stol read both the decimal and the 0x numbers.
    if (std::regex_search(line, m, define)) ids[m[1]] = static_cast<int>(std::stol(m[2], nullptr, 0));
  }
  return ids;
}

ControlKind KindOf(const RcControl& control) {
  if (control.statement == "PUSHBUTTON") return ControlKind::kPushButton;
  if (control.statement == "LTEXT") return ControlKind::kStaticText;
  if (control.statement == "GROUPBOX") return ControlKind::kGroupBox;
  if (control.styles.find("BS_AUTOCHECKBOX") != std::string::npos) return ControlKind::kCheckBox;
  // A CONTROL line without the check box style counts as a radio button.
  return ControlKind::kRadioButton;
}

}  // namespace

// The Windows program's template is the resource compiler's copy of the
// table: the same controls in the same order with the same texts, places,
// ids, groups and tab stops (PUSHBUTTON is a tab stop and LTEXT starts a
// group without saying so).
TEST(DialogControlsTest, TheWindowsTemplateIsTheTable) {
  const std::string source = NELVARIN_SOURCE_DIR;
  const std::map<std::string, int> ids = ResourceIds(ReadFileBytes(source + "/win/resource.h"));
  const std::string rc = ReadFileBytes(source + "/win/nelvarin.rc");
  const RcDialog dialog = ReadRcDialog(rc, "IDD_NELVARIN_DIALOG");
  EXPECT_EQ(dialog.head, "IDD_NELVARIN_DIALOG DIALOGEX 0, 0, " + std::to_string(kMainDialogWidth) + ", " +
                             std::to_string(kMainDialogHeight));
  EXPECT_EQ(ids.at("IDD_NELVARIN_DIALOG"), 102);
  EXPECT_EQ(dialog.caption, Utf8(kMainDialogCaption));
  // The loop indexes both lists with the same i, so a difference in length must stop the test
  // here.
  ASSERT_EQ(dialog.controls.size(), std::size(kMainDialogControls));
  for (size_t i = 0; i < dialog.controls.size(); ++i) {
    const RcControl& rcControl = dialog.controls[i];
    const DialogControl& control = kMainDialogControls[i];
    SCOPED_TRACE(rcControl.id + " (row " + std::to_string(i) + ")");
    // Stops before at() below would throw on an unknown name.
    ASSERT_EQ(ids.count(rcControl.id), 1u);
    EXPECT_EQ(ids.at(rcControl.id), ToInt(control.id));
    EXPECT_EQ(KindOf(rcControl), control.kind);
    EXPECT_EQ(rcControl.text, Utf8(control.text));
    EXPECT_EQ(rcControl.x, control.x);
    EXPECT_EQ(rcControl.y, control.y);
    EXPECT_EQ(rcControl.width, control.width);
    EXPECT_EQ(rcControl.height, control.height);
    const bool tabStop = rcControl.statement == "PUSHBUTTON" || rcControl.styles.find("WS_TABSTOP") != std::string::npos;
    const bool group = rcControl.statement == "LTEXT" || rcControl.styles.find("WS_GROUP") != std::string::npos;
    EXPECT_EQ(tabStop, control.tabStop);
    EXPECT_EQ(group, control.group);
  }
  // The system menu's item and its command.
  std::smatch m;
  // The backslash before the last quote keeps the raw string from ending there; the regex sees a
  // plain quote.
  ASSERT_TRUE(std::regex_search(rc, m, std::regex(R"(IDS_ABOUTBOX "([^"]*)\")")));
  EXPECT_EQ(m[1].str(), Utf8(kAboutMenuText));
  EXPECT_EQ(ids.at("IDS_ABOUTBOX"), 101);
  // The progress window's button.
  const RcDialog progress = ReadRcDialog(rc, "IDD_PROGRESS");
  EXPECT_EQ(progress.caption, Utf8(kProgressTitle));
  ASSERT_EQ(progress.controls.size(), 3u);
  EXPECT_EQ(progress.controls[2].text, Utf8(kProgressCancelText));
}
#endif

TEST(BatchProgressTest, TextsFollowTheBatchAndTheStop) {
  BatchProgress progress;
  EXPECT_FALSE(progress.RequestCancel());  // no batch, nothing to stop
  progress.Begin();
  progress.Update(2, 7, u"/data/in/測定 1.pdf");
  EXPECT_EQ(Utf8(progress.Text()), "2 / 7 件を処理しました。\n処理中: 測定 1.pdf");
  EXPECT_TRUE(progress.RequestCancel());
  EXPECT_FALSE(progress.RequestCancel());  // the window changes once
  EXPECT_TRUE(progress.CancelRequested());
  // A later Update must leave the stop request standing, as the file under way is still finished.
  progress.Update(3, 7, u"/data/in/b.pdf");
  EXPECT_EQ(Utf8(progress.Text()),
            "3 / 7 件を処理しました。\n処理中: b.pdf\n\nこのファイルの処理が終わったところで中止します。");
  progress.End();
  EXPECT_FALSE(progress.Busy());
  EXPECT_FALSE(progress.CancelRequested());
  // The next batch starts without the old stop.
  progress.Begin();
  EXPECT_FALSE(progress.CancelRequested());
  EXPECT_EQ(Utf8(BatchProgress::OneShotText(u"/data/in/r.pdf")), "処理中: r.pdf");
}
