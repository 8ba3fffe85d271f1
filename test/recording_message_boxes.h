#pragma once
// Message boxes for tests: every box is recorded (kind and text as UTF-8) and
// answered from a queue that a test can preload; an empty queue answers kOk.

#include <deque>
#include <string>
#include <vector>

#include "process/message_box.h"
#include "platform/codepage.h"

class RecordingMessageBoxes : public MessageBoxes {
 public:
  struct Box {
    MessageKind kind;
    std::string text;
  };

  MessageAnswer ShowMessage(MessageKind kind, std::u16string_view text) override {
    m_boxes.push_back(Box{kind, Utf16ToUtf8(text).value_or("<not UTF-16>")});
    if (m_answers.empty()) return MessageAnswer::kOk;
    MessageAnswer answer = m_answers.front();
    m_answers.pop_front();
    return answer;
  }

  void QueueAnswer(MessageAnswer answer) { m_answers.push_back(answer); }
  const std::vector<Box>& boxes() const { return m_boxes; }
  std::vector<std::string> texts() const {
    std::vector<std::string> out;
    for (const auto& b : m_boxes) out.push_back(b.text);
    return out;
  }
  void Clear() { m_boxes.clear(); }

 private:
  std::vector<Box> m_boxes;
  std::deque<MessageAnswer> m_answers;
};
