/*
 * Calls from the code under test land in public fields: what it shows is appended, counted or kept
 * as the latest value, and what it asks comes from fields the test fills beforehand. Both message
 * calls end in ShowMessage, so they share one list of boxes and one answer queue. The one-shot
 * marks read the length of that list and CancelRequested reads the progress list, so results
 * depend on the order of calls.
 */
#pragma once
// A front end for tests: records every message box and answers questions
// from a script; controls are plain values.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_view.h"
#include "platform/codepage.h"

class ScriptedView : public DialogView {
 public:
  struct Shown {
    MessageKind kind;
    std::string text;  // UTF-8
  };

  MessageAnswer ShowMessage(MessageKind kind, std::u16string_view text) override {
    shown.push_back({kind, Utf16ToUtf8(text).value_or("?")});
    // Other kinds return before the queue is touched, so a queued answer waits for the next
    // question.
    if (kind != MessageKind::kQuestion) return MessageAnswer::kOk;
    if (answers.empty()) return MessageAnswer::kOk;
    MessageAnswer a = answers.front();
    answers.pop_front();
    return a;
  }
  MessageAnswer ShowMessageWithDetails(MessageKind kind, std::u16string_view text,
                                       std::u16string_view more) override {
    details = Utf16ToUtf8(more).value_or("?");
    return ShowMessage(kind, text);
  }
  ControlValues ReadControls() override { return controls; }
  // The next ReadControls returns these values, whether the test or the dialog's code set them.
  void WriteControls(const ControlValues& values) override { controls = values; }
  void SetFolderLabel(std::u16string_view text) override { folderLabel = Utf16ToUtf8(text).value_or("?"); }
  std::optional<std::u16string> AskOpenFile(std::u16string_view, std::u16string_view startFolder) override {
    openFileStartFolders.push_back(Utf16ToUtf8(startFolder).value_or("?"));
    // Not used up: each dialog gets the same answer, nullopt unless the test sets one.
    return openFileAnswer;
  }
  void ShowAboutBox() override { ++aboutBoxes; }
  void BeginWaitCursor() override { ++waitCursorDepth; }
  void EndWaitCursor() override { --waitCursorDepth; }
  void ShowProgress(int index, int total, std::u16string_view) override { progress.push_back({index, total}); }
  // The user presses Cancel while report cancelDuring (counting from 0) is
  // under way.
  bool CancelRequested() override {
    // With cancelDuring 1, progress at index 0 gives false, and index 1 or later gives true. The
    // default -1 never cancels.
    return cancelDuring >= 0 && !progress.empty() && progress.back().first >= cancelDuring;
  }
  void EndDialog() override { ended = true; }
  void BeginOneShot(std::u16string_view file) override {
    oneShot.push_back("begin " + Utf16ToUtf8(file).value_or("?") + " after " + std::to_string(shown.size()) + " boxes");
  }
  void EndOneShot() override { oneShot.push_back("end after " + std::to_string(shown.size()) + " boxes"); }

  std::vector<std::string> Texts(MessageKind kind) const {
    std::vector<std::string> out;
    for (const auto& s : shown)
      if (s.kind == kind) out.push_back(s.text);
    return out;
  }

  std::vector<Shown> shown;
  std::deque<MessageAnswer> answers;
  ControlValues controls;
  std::string folderLabel;
  std::optional<std::u16string> openFileAnswer;
  std::vector<std::string> openFileStartFolders;  // UTF-8, one per open-file dialog
  int aboutBoxes = 0;
  // Back at 0 once each begin has had its end.
  int waitCursorDepth = 0;
  std::vector<std::pair<int, int>> progress;
  int cancelDuring = -1;
  std::string details;  // the last box's details area (UTF-8)
  bool ended = false;
  std::vector<std::string> oneShot;  // BeginOneShot and EndOneShot, with the boxes shown so far
};
