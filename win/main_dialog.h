#pragma once
// The main dialog on plain Win32: dialog template 102 run modally, its
// controls exchanged with CNelvarinDlg's members, dropped files, the system
// menu, the context menu, the minimised icon, the about box and the progress
// of a batch. What each control does is CNelvarinDlg's business.

#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "app/batch_progress.h"
#include "app/dialog_view.h"
#include "win/win_message_boxes.h"

class CNelvarinDlg;

class WinMainDialog : public DialogView {
 public:
  explicit WinMainDialog(HINSTANCE instance);
  ~WinMainDialog() override;

  // The logic is built after the view, because its constructor already shows
  // messages through it.
  void Attach(CNelvarinDlg& logic) { m_logic = &logic; }
  // Runs dialog template 102 modally; returns when it ends.
  INT_PTR DoModal();

  MessageAnswer ShowMessage(MessageKind kind, std::u16string_view text) override;
  ControlValues ReadControls() override;
  void WriteControls(const ControlValues& values) override;
  void SetFolderLabel(std::u16string_view text) override;
  std::optional<std::u16string> AskOpenFile(std::u16string_view filter, std::u16string_view startFolder) override;
  void ShowAboutBox() override;
  std::optional<std::u16string> AskFolder(std::u16string_view startFolder) override;
  std::optional<size_t> AskMonth(const std::vector<std::u16string>& months, size_t preselected) override;
  void BeginWaitCursor() override;
  void EndWaitCursor() override;
  void BringToForeground() override;
  void ShowProgress(int index, int total, std::u16string_view file) override;
  void EndDialog() override;
  void BeginOneShot(std::u16string_view file) override;
  void EndOneShot() override;
  void ShowOneShotOutcome(std::u16string_view text) override;
  void KeepResponsive() override;
  bool CancelRequested() override;

 private:
  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  BOOL OnInitDialog();
  void OnCommand(int id, int code);
  void OnPaint();
  // A right click (or Shift+F10; x and y are -1 then): the about box and
  // taking the last run back.
  void OnContextMenu(int x, int y);
  void OnDropFiles(HDROP drop);
  // Lets repaints and the window system's requests through while the user
  // interface thread is busy; the dialog itself is disabled meanwhile.
  void PumpMessages();
  // The progress window, made when first needed, with its text.
  void ShowProgressWindow(const std::wstring& text, int index, int total);
  void CloseProgressWindow();
  static INT_PTR CALLBACK ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  // キャンセル, Esc or the close box of the progress window, or the close box
  // of the dialog during a batch: the batch stops after the report under way.
  void RequestCancel();
  // The user's input to the dialog during a batch: dropped, except a click
  // on its close box, which asks for the stop. True when the message is used.
  bool FilterBusyInput(const MSG& msg);

  HINSTANCE m_instance;
  HWND m_hwnd = nullptr;
  HWND m_progress = nullptr;
  HICON m_hIcon = nullptr;
  HICON m_hSmallIcon = nullptr;
  HBITMAP m_makerLinkBitmap = nullptr;
  HBITMAP m_developerLinkBitmap = nullptr;
  CNelvarinDlg* m_logic = nullptr;
  WinMessageBoxes m_boxes;
  int m_waitCursor = 0;
  BatchProgress m_batch;
  bool m_ended = false;
};
