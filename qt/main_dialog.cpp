#include "qt/main_dialog.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>

#include "app/dialog_controls.h"
#include "app/nelvarin_dlg.h"
#include "qt/about_dlg.h"
#include "qt/dialog_units.h"
#include "qt/dialog_font.h"
#include "qt/resources.h"

namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

std::u16string ToU16(const QString& text) {
  return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// A radio group can show no selection (a stored -1): an exclusive group
// refuses to clear its last checked button, so it lets go for a moment.
void SelectRadio(QButtonGroup* group, int position) {
  group->setExclusive(false);
  for (QAbstractButton* button : group->buttons()) button->setChecked(group->id(button) == position);
  group->setExclusive(true);
}

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

MainDialog::MainDialog(QWidget* parent) : QDialog(parent), m_qtBoxes(this), m_boxes(&m_qtBoxes) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(ToQString(kMainDialogCaption));
  LoadNelvarinResources();
  setWindowIcon(QIcon(QStringLiteral(":/nelvarin/icon.png")));
  setFont(DialogFont());
  setAcceptDrops(true);
  BuildControls();

  // X11 and Wayland give a window no system menu that a program can extend;
  // a right click on the dialog offers the same entry instead.
  m_aboutAction = new QAction(ToQString(kAboutMenuText), this);
  m_aboutAction->setObjectName(QStringLiteral("IDM_ABOUTBOX"));
  connect(m_aboutAction, &QAction::triggered, this, [this] {
    if (m_logic != nullptr) m_logic->OnBnClickedAbout();
  });
  addAction(m_aboutAction);

  // A month's summary as a page in the browser; the dialog's controls stay
  // those of the template, so it lives on the same menu.
  m_monthPageAction = new QAction(ToQString(kMonthPageMenuText), this);
  m_monthPageAction->setObjectName(QStringLiteral("MonthPage"));
  connect(m_monthPageAction, &QAction::triggered, this, [this] {
    if (m_logic != nullptr && !Busy()) m_logic->OnShowMonthPage();
  });
  addAction(m_monthPageAction);

  // Taking the last run back; enabled as the menu opens, when there is one.
  m_undoAction = new QAction(ToQString(kUndoMenuText), this);
  m_undoAction->setObjectName(QStringLiteral("UndoLastRun"));
  connect(m_undoAction, &QAction::triggered, this, [this] {
    if (m_logic != nullptr && !Busy()) m_logic->OnUndoLastRun();
  });
  addAction(m_undoAction);
}

MainDialog::~MainDialog() {
  if (Busy()) qApp->removeEventFilter(this);
  while (m_waitCursorDepth > 0) EndWaitCursor();
}

void MainDialog::BuildControls() {
  DialogUnits units = DialogUnits::ForFont(font());
  setFixedSize(units.X(kMainDialogWidth), units.Y(kMainDialogHeight));

  QWidget* previousTab = nullptr;
  std::vector<QGroupBox*> frames;

  for (const DialogControl& control : kMainDialogControls) {
    QString text = ToQString(control.text);
    QRect rect = units.Rect(control.x, control.y, control.width, control.height);
    QWidget* widget = nullptr;
    switch (control.kind) {
      case ControlKind::kCheckBox:
        widget = new QCheckBox(text, this);
        break;
      case ControlKind::kPushButton: {
        auto* button = new QPushButton(text, this);
        // No button is the default: Enter is handled in keyPressEvent.
        button->setAutoDefault(false);
        widget = button;
        break;
      }
      case ControlKind::kRadioButton:
        widget = new QRadioButton(text, this);
        break;
      case ControlKind::kStaticText: {
        auto* label = new QLabel(text, this);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        label->setWordWrap(true);
        widget = label;
        break;
      }
      case ControlKind::kGroupBox: {
        auto* frame = new QGroupBox(text, this);
        frames.push_back(frame);
        widget = frame;
        break;
      }
    }
    if (control.id != ControlId::kNone) widget->setObjectName(QString::number(ToInt(control.id)));
    // Our fonts are not the template's: a check box or radio button whose
    // text would be cut is widened to it, which the free space right of
    // every one allows. (Push buttons fit; their size hint is the style's
    // minimum width, not their text's.)
    if (control.kind == ControlKind::kCheckBox || control.kind == ControlKind::kRadioButton) {
      rect.setWidth(std::max(rect.width(), widget->sizeHint().width()));
    }
    widget->setGeometry(rect);

    if (control.tabStop) {
      widget->setFocusPolicy(Qt::StrongFocus);
      if (previousTab != nullptr) setTabOrder(previousTab, widget);
      previousTab = widget;
    } else if (control.kind == ControlKind::kRadioButton) {
      // As in the template, Tab passes the radio buttons by; a click or the
      // arrow keys reach them.
      widget->setFocusPolicy(Qt::ClickFocus);
    } else {
      widget->setFocusPolicy(Qt::NoFocus);
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
      const ControlId id = control.id;
      connect(button, &QAbstractButton::clicked, this, [this, id] {
        if (m_logic != nullptr) m_logic->OnClicked(id);
      });
    }
  }

  // A group box lies behind the controls it frames, or it would take their clicks.
  for (QGroupBox* frame : frames) frame->lower();

  for (const RadioGroupBinding& binding : kRadioGroups) {
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < binding.count; ++i) group->addButton(Control<QRadioButton>(ToInt(binding.first) + i), i);
    m_radioGroups.push_back(group);
  }
  m_folderLabel = Control<QLabel>(ToInt(ControlId::kAtsFolder));
}

void MainDialog::Attach(CNelvarinDlg& logic) { m_logic = &logic; }

MessageAnswer MainDialog::ShowMessage(MessageKind kind, std::u16string_view text) {
  return m_boxes->ShowMessage(kind, text);
}

ControlValues MainDialog::ReadControls() {
  ControlValues values;
  for (const CheckBoxBinding& box : kCheckBoxes) values.*box.value = Control<QCheckBox>(ToInt(box.id))->isChecked() ? 1 : 0;
  for (size_t i = 0; i < std::size(kRadioGroups); ++i) values.*kRadioGroups[i].value = m_radioGroups[i]->checkedId();
  return values;
}

void MainDialog::WriteControls(const ControlValues& values) {
  for (const CheckBoxBinding& box : kCheckBoxes) Control<QCheckBox>(ToInt(box.id))->setChecked(values.*box.value != 0);
  for (size_t i = 0; i < std::size(kRadioGroups); ++i) SelectRadio(m_radioGroups[i], values.*kRadioGroups[i].value);
}

void MainDialog::SetFolderLabel(std::u16string_view text) { m_folderLabel->setText(ToQString(text)); }

std::optional<std::u16string> MainDialog::AskOpenFile(std::u16string_view filter, std::u16string_view startFolder) {
  QString qtFilter = QtFileFilter(filter);
  if (m_openFileAnswer) return m_openFileAnswer(qtFilter);
  // The first entry, spectrum files, is the one selected at first.
  QString selected = qtFilter.section(QStringLiteral(";;"), 0, 0);
  QString chosen = QFileDialog::getOpenFileName(this, QString(), ToQString(startFolder), qtFilter, &selected);
  if (chosen.isEmpty()) return std::nullopt;
  return ToU16(chosen);
}

std::optional<std::u16string> MainDialog::AskFolder(std::u16string_view startFolder) {
  const QString start = ToQString(startFolder);
  if (m_folderAnswer) return m_folderAnswer(start);
  QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("集計レポートを表示するフォルダ"), start);
  if (chosen.isEmpty()) return std::nullopt;
  return ToU16(chosen);
}

std::optional<size_t> MainDialog::AskMonth(const std::vector<std::u16string>& months, size_t preselected) {
  QStringList items;
  for (const std::u16string& month : months) items << ToQString(month);
  const int current = static_cast<int>(preselected);
  if (m_monthAnswer) return m_monthAnswer(items, current);
  bool ok = false;
  const QString chosen = QInputDialog::getItem(this, QStringLiteral("Nelvarin"), QStringLiteral("集計レポートを表示する月:"),
                                               items, current, false, &ok);
  if (!ok) return std::nullopt;
  const qsizetype index = items.indexOf(chosen);
  if (index < 0) return std::nullopt;
  return static_cast<size_t>(index);
}

void MainDialog::ShowAboutBox() {
  CAboutDlg about(*this, this);
  about.exec();
}

void MainDialog::BeginWaitCursor() {
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ++m_waitCursorDepth;
}

void MainDialog::EndWaitCursor() {
  if (m_waitCursorDepth == 0) return;
  --m_waitCursorDepth;
  QApplication::restoreOverrideCursor();
}

void MainDialog::BringToForeground() {
  raise();
  activateWindow();
}

void MainDialog::ShowProgress(int index, int total, std::u16string_view file) {
  if (index >= total) {
    m_progress.reset();
    PumpEvents();
    return;
  }
  if (!m_progress) {
    m_progress = std::make_unique<QProgressDialog>(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setWindowTitle(ToQString(kProgressTitle));
    // Cancel stops the batch once the report under way is done; the window
    // stays to say so, rather than hiding as QProgressDialog would.
    m_progress->setCancelButtonText(ToQString(kProgressCancelText));
    disconnect(m_progress.get(), &QProgressDialog::canceled, m_progress.get(), &QProgressDialog::cancel);
    connect(m_progress.get(), &QProgressDialog::canceled, this, [this] { RequestCancel(); });
    connect(m_progress.get(), &QDialog::rejected, this, [this] { RequestCancel(); });
    // Not modal: a modal progress dialog runs the event loop on every
    // setValue, user input included. The batch pumps the events itself.
    m_progress->setWindowModality(Qt::NonModal);
    m_progress->setAutoClose(false);
    m_progress->setAutoReset(false);
    m_progress->setMinimumDuration(0);
    m_progress->setMinimumWidth(width() * 3 / 4);
  }
  m_batch.Update(index, total, file);
  m_progress->setRange(0, total);
  m_progress->setValue(index);
  m_progress->setLabelText(ToQString(m_batch.Text()));
  m_progress->show();
  PumpEvents();
}

void MainDialog::EndDialog() {
  m_ended = true;
  if (isVisible()) done(QDialog::Accepted);
}

void MainDialog::BeginOneShot(std::u16string_view file) {
  // A window of its own, not a child of the dialog that is never shown: it
  // stands centred on the screen and in the taskbar for the program.
  m_oneShot = std::make_unique<QProgressDialog>();
  m_oneShot->setObjectName(QStringLiteral("oneShot"));
  m_oneShot->setWindowTitle(ToQString(kProgressTitle));
  m_oneShot->setWindowIcon(windowIcon());
  m_oneShot->setFont(font());
  m_oneShot->setCancelButton(nullptr);
  m_oneShot->setWindowModality(Qt::NonModal);
  m_oneShot->setAutoClose(false);
  m_oneShot->setAutoReset(false);
  m_oneShot->setMinimumDuration(0);
  m_oneShot->setRange(0, 0);  // a busy indicator: the converter tells nothing of its progress
  m_oneShot->setMinimumWidth(width() * 3 / 4);
  m_oneShot->setLabelText(ToQString(BatchProgress::OneShotText(file)));
  m_oneShot->setToolTip(ToQString(file));
  // Placed by us at its final size, as its message boxes place themselves:
  // left to the desktop, the two could stand apart.
  // It is placed before it is mapped, and again once it has its frame.
  auto centre = [this] {
    if (QScreen* screen = m_oneShot->screen()) {
      QRect frame = m_oneShot->frameGeometry();
      frame.moveCenter(screen->availableGeometry().center());
      m_oneShot->move(frame.topLeft());
    }
  };
  m_oneShot->adjustSize();
  centre();
  m_oneShot->show();
  centre();
  m_qtBoxes.SetOwner(m_oneShot.get());
  qApp->installEventFilter(this);
  // Shown and painted before the converter starts.
  PumpEvents();
}

void MainDialog::EndOneShot() {
  if (!m_oneShot) return;
  qApp->removeEventFilter(this);
  m_qtBoxes.SetOwner(this);
  m_oneShot.reset();
}

void MainDialog::KeepResponsive() {
  // Only a batch filters the user's input; elsewhere nothing is pumped.
  if (Busy()) PumpEvents();
}

void MainDialog::PumpEvents() {
  // Repaints and the window system's requests go through; the user's input
  // to this dialog and the progress window is dropped by eventFilter, so no
  // click waits in a queue to take effect after the batch.
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void MainDialog::RequestCancel() {
  if (!m_batch.RequestCancel() || !m_progress) return;
  if (QPushButton* button = m_progress->findChild<QPushButton*>()) button->setEnabled(false);
  m_progress->setLabelText(ToQString(m_batch.Text()));
}

void MainDialog::RunDrop(const std::vector<std::u16string>& paths) {
  if (m_logic == nullptr) return;
  m_batch.Begin();
  qApp->installEventFilter(this);
  m_logic->OnDropFiles(paths);
  qApp->removeEventFilter(this);
  m_progress.reset();
  m_batch.End();
}

namespace {

bool HasLocalFile(const QMimeData* data) {
  if (!data->hasUrls()) return false;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) return true;
  }
  return false;
}

}  // namespace

void MainDialog::dragEnterEvent(QDragEnterEvent* event) {
  if (HasLocalFile(event->mimeData())) event->acceptProposedAction();
}

void MainDialog::dragMoveEvent(QDragMoveEvent* event) {
  // Anywhere on the dialog will do, as on Windows.
  if (HasLocalFile(event->mimeData())) event->acceptProposedAction();
}

void MainDialog::dropEvent(QDropEvent* event) {
  std::vector<std::u16string> paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile()) paths.push_back(ToU16(url.toLocalFile()));
  }
  if (paths.empty()) return;
  event->acceptProposedAction();
  // The batch can take minutes; the program that dragged the files should
  // not wait for it, so it runs once the drop is over, as a posted message.
  QTimer::singleShot(0, this, [this, paths] { RunDrop(paths); });
}

void MainDialog::keyPressEvent(QKeyEvent* event) {
  bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // Enter presses the push button that has the focus; elsewhere it is the
    // dialog's OK, and with no OK button that just ends the dialog.
    if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
      button->click();
    } else {
      accept();
    }
    return;
  }
  QDialog::keyPressEvent(event);
}

void MainDialog::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  menu.addAction(m_aboutAction);
  menu.addSeparator();
  menu.addAction(m_monthPageAction);
  menu.addSeparator();
  m_undoAction->setEnabled(m_logic != nullptr && m_logic->CanUndoLastRun());
  menu.addAction(m_undoAction);
  menu.exec(event->globalPos());
}

bool MainDialog::eventFilter(QObject* watched, QEvent* event) {
  if (Busy() && IsUserInput(event->type()) && watched->isWidgetType()) {
    QWidget* window = static_cast<QWidget*>(watched)->window();
    // The progress window takes its Cancel button and close box; Esc there
    // cancels as well.
    if (m_progress && window == m_progress.get()) return QDialog::eventFilter(watched, event);
    if (window == this || (m_oneShot && window == m_oneShot.get())) {
      // The close box of the dialog asks for the same stop as Cancel.
      if (window == this && event->type() == QEvent::Close && watched == this) RequestCancel();
      event->ignore();
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}
