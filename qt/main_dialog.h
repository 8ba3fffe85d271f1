#pragma once
// The main dialog on Qt: the controls of dialog template 102 at their places,
// message boxes, the open-file dialog, dropped files and the progress of a
// batch. What each control does is CNelvarinDlg's business.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/batch_progress.h"
#include "app/dialog_view.h"
#include "qt/qt_message_boxes.h"

class CNelvarinDlg;
class QAction;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QProgressDialog;
class QPushButton;

class MainDialog : public QDialog, public DialogView {
  Q_OBJECT

 public:
  explicit MainDialog(QWidget* parent = nullptr);
  ~MainDialog() override;

  // The logic is built after the view, because its constructor already shows
  // messages through it.
  void Attach(CNelvarinDlg& logic);
  // EndDialog came before the modal run: there is nothing left to wait for.
  bool Ended() const { return m_ended; }
  // A drop's batch or the one-shot run is under way: the user's input waits.
  bool Busy() const { return m_batch.Busy() || m_oneShot != nullptr; }

  MessageAnswer ShowMessage(MessageKind kind, std::u16string_view text) override;
  MessageAnswer ShowMessageWithDetails(MessageKind kind, std::u16string_view text,
                                       std::u16string_view details) override {
    return m_boxes->ShowMessageWithDetails(kind, text, details);
  }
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
  void KeepResponsive() override;
  bool CancelRequested() override { return m_batch.CancelRequested(); }

  // Tests answer the message boxes and the open-file dialog themselves; the
  // answer function gets the filter in Qt's form.
  void SetMessageBoxes(MessageBoxes* boxes) { m_boxes = boxes != nullptr ? boxes : &m_qtBoxes; }
  using OpenFileAnswer = std::function<std::optional<std::u16string>(const QString& qtFilter)>;
  void SetOpenFileAnswer(OpenFileAnswer answer) { m_openFileAnswer = std::move(answer); }
  // The same for the folder dialog; the answer function gets the start folder.
  using FolderAnswer = std::function<std::optional<std::u16string>(const QString& startFolder)>;
  void SetFolderAnswer(FolderAnswer answer) { m_folderAnswer = std::move(answer); }
  // And for the month question: the months offered and the one preselected.
  using MonthAnswer = std::function<std::optional<size_t>(const QStringList& months, int preselected)>;
  void SetMonthAnswer(MonthAnswer answer) { m_monthAnswer = std::move(answer); }

  // Runs the batch for a drop of these paths now (a drop queues it).
  void RunDrop(const std::vector<std::u16string>& paths);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildControls();
  template <typename T>
  T* Control(int id) const {
    return findChild<T*>(QString::number(id));
  }
  void PumpEvents();
  void RequestCancel();

  CNelvarinDlg* m_logic = nullptr;
  QtMessageBoxes m_qtBoxes;
  MessageBoxes* m_boxes;
  OpenFileAnswer m_openFileAnswer;
  FolderAnswer m_folderAnswer;
  MonthAnswer m_monthAnswer;

  // One per row of kRadioGroups, in its order.
  std::vector<QButtonGroup*> m_radioGroups;
  QLabel* m_folderLabel = nullptr;
  QAction* m_aboutAction = nullptr;
  QAction* m_monthPageAction = nullptr;
  QAction* m_undoAction = nullptr;

  std::unique_ptr<QProgressDialog> m_progress;
  // One-shot mode's window: the report's name over a busy indicator.
  std::unique_ptr<QProgressDialog> m_oneShot;
  int m_waitCursorDepth = 0;
  BatchProgress m_batch;
  bool m_ended = false;
};
