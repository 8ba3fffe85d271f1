#pragma once
// What the dialog tests share beyond test/: recorded message boxes that can
// also act the moment a box comes up, compared as Qt texts.

#include <QString>
#include <QStringList>
#include <functional>

#include "test/recording_message_boxes.h"

class ScriptedBoxes : public RecordingMessageBoxes {
 public:
  MessageAnswer ShowMessage(MessageKind kind, std::u16string_view text) override {
    if (onShow) onShow(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    return RecordingMessageBoxes::ShowMessage(kind, text);
  }

  QStringList Texts() const {
    QStringList out;
    for (const Box& box : boxes()) out << QString::fromStdString(box.text);
    return out;
  }
  int Count(const QString& text) const { return static_cast<int>(Texts().count(text)); }
  // The batch's last word is its outcome box.
  bool LastIs(MessageKind kind) const { return !boxes().empty() && boxes().back().kind == kind; }

  // Runs inside ShowMessage, with the box's text, before it is answered.
  std::function<void(const QString&)> onShow;
};
