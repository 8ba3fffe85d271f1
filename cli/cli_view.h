#pragma once
// The dialog's front end on a terminal: message boxes become lines (errors on
// stderr, everything else on stdout), questions are asked (y/N) on a terminal
// or answered by --yes, and controls are plain values.

#include "app/dialog_view.h"
#include "cli/process_command.h"

class CliView : public DialogView {
 public:
  CliView(Terminal& term, bool answerYes) : m_Term(term), m_AnswerYes(answerYes) {}

  MessageAnswer ShowMessage(MessageKind kind, std::u16string_view text) override;
  ControlValues ReadControls() override { return m_Controls; }
  void WriteControls(const ControlValues& values) override { m_Controls = values; }
  void SetFolderLabel(std::u16string_view) override {}
  std::optional<std::u16string> AskOpenFile(std::u16string_view, std::u16string_view) override {
    return std::nullopt;
  }
  void ShowAboutBox() override {}
  void BeginWaitCursor() override {}
  void EndWaitCursor() override {}
  void ShowProgress(int index, int total, std::u16string_view file) override;

  ControlValues m_Controls;

 private:
  Terminal& m_Term;
  bool m_AnswerYes;
};
