#pragma once
// Message boxes and the open-file dialog's filter as Qt has them.

#include <QString>
#include <string_view>

#include "app/message_box.h"

class QWidget;

// QMessageBox with the system's icons and buttons and "Nelvarin" as title.
class QtMessageBoxes : public MessageBoxes {
 public:
  explicit QtMessageBoxes(QWidget* parent = nullptr) : m_parent(parent) {}
  MessageAnswer ShowMessage(MessageKind kind, std::u16string_view text) override;

 private:
  QWidget* m_parent;
};

// "desc|pattern|desc|pattern||" (patterns separated by ';') as Qt's
// "desc (pattern);;desc (pattern)". A description that already ends in its
// patterns in parentheses loses them, and "*.*" becomes "*", which is what
// matches every file name here.
QString QtFileFilter(std::u16string_view filter);
