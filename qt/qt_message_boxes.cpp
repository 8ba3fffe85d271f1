#include "qt/qt_message_boxes.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <QStringList>

namespace {

QString ToQString(std::u16string_view text) {
  return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// A box that places itself: centred on its owner's window, or on the screen
// without one. Left to the desktop (some themes leave dialogs to the window
// manager), a box of the one-shot start, whose only window is the progress
// window, came up in the screen's top-left corner.
class PlacedMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    // The box takes its final size here; it is placed before it is mapped.
    QMessageBox::showEvent(event);
    const QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    QRect area;
    if (owner != nullptr && owner->isVisible()) {
      area = owner->frameGeometry();
    } else if (screen() != nullptr) {
      area = screen()->availableGeometry();
    } else {
      return;
    }
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
  }
};

}  // namespace

QWidget* QtMessageBoxes::OwnerWindow() const {
  // A box asked from within a modal dialog (the about box's links) belongs
  // to that dialog, which stands above the owner.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal != nullptr && modal->isVisible()) return modal;
  if (m_owner != nullptr && m_owner->window()->isVisible()) return m_owner->window();
  return nullptr;
}

MessageAnswer QtMessageBoxes::ShowMessage(MessageKind kind, std::u16string_view text) {
  return ShowMessageWithDetails(kind, text, u"");
}

MessageAnswer QtMessageBoxes::ShowMessageWithDetails(MessageKind kind, std::u16string_view text,
                                                     std::u16string_view details) {
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QMessageBox::StandardButtons buttons = QMessageBox::Ok;
  switch (kind) {
    case MessageKind::kError:
      icon = QMessageBox::Critical;
      break;
    case MessageKind::kInformation:
      icon = QMessageBox::Information;
      break;
    case MessageKind::kPlain:
      break;
    case MessageKind::kQuestion:
      buttons = QMessageBox::Ok | QMessageBox::Cancel;
      break;
  }
  PlacedMessageBox box(icon, QStringLiteral("Nelvarin"), ToQString(text), buttons, OwnerWindow());
  // The failed files and their steps, behind the box's "Show Details..." button.
  if (!details.empty()) box.setDetailedText(ToQString(details));
  box.setDefaultButton(QMessageBox::Ok);
  box.setEscapeButton(kind == MessageKind::kQuestion ? QMessageBox::Cancel : QMessageBox::Ok);
  // A batch shows the wait cursor over the whole application; the box itself
  // wants the arrow, or the user takes it for busy too.
  bool busy = QApplication::overrideCursor() != nullptr;
  if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
  int answer = box.exec();
  if (busy) QApplication::restoreOverrideCursor();
  return answer == QMessageBox::Ok ? MessageAnswer::kOk : MessageAnswer::kCancel;
}

QString QtFileFilter(std::u16string_view filter) {
  QStringList parts = ToQString(filter).split(QLatin1Char('|'));
  QStringList entries;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    if (description.isEmpty()) break;  // the "||" that ends the list
    QStringList patterns = parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (QString& pattern : patterns) {
      pattern = pattern.trimmed();
      if (pattern == QLatin1String("*.*")) pattern = QStringLiteral("*");
    }
    if (description.endsWith(QLatin1Char(')'))) {
      qsizetype open = description.lastIndexOf(QLatin1Char('('));
      if (open > 0) description = description.left(open).trimmed();
    }
    entries << description + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
  }
  return entries.join(QStringLiteral(";;"));
}
