#pragma once
// Message boxes and the open-file dialog's filter as Qt has them.

#include <QString>
#include <string_view>

#include "app/message_box.h"

class QWidget;

// QMessageBox with the system's icons and buttons and "Nelvarin" as title,
// centred on its owner window (or on the modal dialog open above it), or on
// the screen while the owner is not shown: a box that took a hidden window
// as its owner would sit at that window's corner.
class QtMessageBoxes : public MessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* owner = nullptr) : m_owner(owner) {}
  MessageAnswer ShowMessage(MessageKind kind, std::u16string_view text) override;
  MessageAnswer ShowMessageWithDetails(MessageKind kind, std::u16string_view text,
                                       std::u16string_view details) override;
  void SetOwner(QWidget* owner) { m_owner = owner; }

 private:
  QWidget* OwnerWindow() const;

  QWidget* m_owner;
};

// "desc|pattern|desc|pattern||" (patterns separated by ';') as Qt's
// "desc (pattern);;desc (pattern)". A description that already ends in its
// patterns in parentheses loses them, and "*.*" becomes "*", which is what
// matches every file name here.
QString QtFileFilter(std::u16string_view filter);
