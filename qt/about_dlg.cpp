/*
 * Lays out the about box in its constructor, turning positions in dialog units into pixels, and
 * answers clicks on its two picture buttons. Each click asks a question through the message boxes
 * handed in, and only the answer kOk passes an address on to ShellOpen. The second button is
 * placed from the first one's final geometry and the box is sized from the second's, so the
 * constructor's steps depend on their order.
 */
#include "qt/about_dlg.h"

#include <QLabel>
#include <QPixmap>
#include <QPushButton>

#include "app/about_links.h"
#include "process/launch.h"
#include "qt/dialog_font.h"
#include "qt/dialog_units.h"
#include "qt/resources.h"

namespace {

constexpr int kDialogWidth = 293;
constexpr int kDialogHeight = 153;
// The gap between the two picture buttons, in pixels.
constexpr int kBannerGap = 15;

QLabel* AddText(QWidget* parent, const QString& text, QRect rect, bool wrap) {
  auto* label = new QLabel(text, parent);
  // Plain text keeps the blank line in the description and stops Qt from guessing that a text is
  // markup.
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  label->setWordWrap(wrap);
  label->setGeometry(rect);
  return label;
}

QPushButton* AddBanner(QWidget* parent, const char* id, const QString& picture, QPoint topLeft) {
  auto* button = new QPushButton(parent);
  // The member pointers are private, so the tests find the buttons by this name.
  button->setObjectName(QString::fromLatin1(id));
  QPixmap pixmap(picture);
  // Sized to its picture, wherever the template put its corner; a picture
  // that failed to load leaves a plain button of the template's size.
  if (!pixmap.isNull()) {
    button->setIcon(QIcon(pixmap));
    button->setIconSize(pixmap.size());
    button->setGeometry(QRect(topLeft, pixmap.size()));
  }
  button->setFocusPolicy(Qt::StrongFocus);
  return button;
}

}  // namespace

// Keeps a reference to boxes, not a copy, so boxes must outlive the dialog.
CAboutDlg::CAboutDlg(MessageBoxes& boxes, QWidget* parent) : QDialog(parent), m_boxes(boxes) {
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowCloseButtonHint);
  setWindowTitle(QStringLiteral("バージョン情報 Nelvarin"));
  setFont(DialogFont());
  LoadNelvarinResources();
  // Taken after setFont, because the positions below scale with this font: with baseX 6, X(8) is
  // (8 * 6 * 2 + 4) / 8 = 12 pixels.
  DialogUnits units = DialogUnits::ForFont(font());

  auto* icon = new QLabel(this);
  QPixmap iconPixmap(QStringLiteral(":/nelvarin/icon.png"));
  icon->setPixmap(iconPixmap);
  // An icon control takes the icon's size, not the template's.
  icon->setGeometry(QRect(QPoint(units.X(19), units.Y(20)), iconPixmap.isNull() ? QSize(0, 0) : iconPixmap.size()));

  AddText(this, QStringLiteral("Nelvarin"), units.Rect(47, 20, 114, 8), false);
  AddText(this, QStringLiteral("バージョン 2012.04.08/01"), units.Rect(47, 32, 114, 8), false);
  AddText(this,
          QStringLiteral("Nelvarin は、コルタ計測室（qolta）の測定所で、AT1320A のソフトウェアが作る"
                         "解析レポートの pdf ファイルの名前を変え、サマリを作り、貴重な ats スペクトル"
                         "ファイルと組にするためのツールです。\n\n開発はミルテが担当しています。"),
          units.Rect(15, 59, 263, 48), true);

  m_MakerLinkButton = AddBanner(this, "1000", QStringLiteral(":/nelvarin/maker.png"), QPoint(units.X(8), units.Y(109)));
  if (m_MakerLinkButton->geometry().isEmpty()) m_MakerLinkButton->setGeometry(units.Rect(8, 109, 105, 26));
  QRect maker = m_MakerLinkButton->geometry();
  m_DeveloperLinkButton = AddBanner(this, "1002", QStringLiteral(":/nelvarin/developer.png"),
                                    QPoint(maker.left() + maker.width() + kBannerGap, maker.top()));
  if (m_DeveloperLinkButton->geometry().isEmpty()) m_DeveloperLinkButton->setGeometry(units.Rect(127, 109, 50, 26));
  setTabOrder(m_MakerLinkButton, m_DeveloperLinkButton);

  connect(m_MakerLinkButton, &QPushButton::clicked, this, &CAboutDlg::OnBnClickedMakerLink);
  connect(m_DeveloperLinkButton, &QPushButton::clicked, this, &CAboutDlg::OnBnClickedDeveloperLink);

  // Our fonts make dialog units smaller than the template's font did, while
  // the banners keep their pixels: the box grows so that nothing is cut.
  QRect developer = m_DeveloperLinkButton->geometry();
  // QRect::right() is the last column inside the button, hence the + 1. With baseX 6 and pictures
  // 352 and 119 pixels wide, the second button starts at 12 + 352 + 15 = 379 and ends before 498;
  // the margin of 12 makes 510, more than the template's 440, so the box becomes 510 wide.
  int width = std::max(units.X(kDialogWidth), developer.right() + 1 + units.X(8));
  int height = std::max(units.Y(kDialogHeight), developer.bottom() + 1 + units.Y(8));
  setFixedSize(width, height);
}

// Neither answer closes the dialog, so the user can go on to the other link.
void CAboutDlg::OnBnClickedMakerLink() {
  if (m_boxes.ShowMessage(MessageKind::kQuestion,
                          u"インターネットに接続して、コルタ計測室のWebを表示します。\nよろしいですか？") ==
      MessageAnswer::kOk) {
    ShellOpen(kMakerWebAddress);
  }
}

void CAboutDlg::OnBnClickedDeveloperLink() {
  if (m_boxes.ShowMessage(MessageKind::kQuestion, u"インターネットに接続して、ミルテのWebを表示します。\nよろしいですか？") ==
      MessageAnswer::kOk) {
    ShellOpen(kDeveloperWebAddress);
  }
}
