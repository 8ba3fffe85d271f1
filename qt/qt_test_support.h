#pragma once
// What the dialog tests share: message boxes that record and answer from a
// script, and a program folder of their own on the real disk.

#include <QString>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/message_box.h"
#include "app/param_rec.h"
#include "test/temp_dir.h"

class RecordingBoxes : public MessageBoxes {
 public:
  struct Shown {
    MessageKind kind;
    QString text;
  };

  MessageAnswer ShowMessage(MessageKind kind, std::u16string_view text) override {
    QString shownText = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    shown.push_back({kind, shownText});
    if (onShow) onShow(shownText);
    if (kind != MessageKind::kQuestion || answers.empty()) return MessageAnswer::kOk;
    MessageAnswer answer = answers.front();
    answers.pop_front();
    return answer;
  }

  int Count(const QString& text) const {
    int n = 0;
    for (const Shown& s : shown) n += s.text == text ? 1 : 0;
    return n;
  }

  std::vector<Shown> shown;
  std::deque<MessageAnswer> answers;
  std::function<void(const QString&)> onShow;
};

// A program file "nelvarin" in a temporary folder: its work folder, the
// preference file and the log lie beside it.
struct ProgramFolder {
  TempDir dir;

  std::u16string ProgramFile() const {
    QString path = QString::fromStdString(dir / "nelvarin");
    return std::u16string(reinterpret_cast<const char16_t*>(path.utf16()), static_cast<size_t>(path.size()));
  }
  std::string WorkFolder() const { return dir.folder() + "work/"; }
  std::string PrefFile() const { return WorkFolder() + "Nelvarin.pref"; }
  std::string LogFile() const { return WorkFolder() + "log.txt"; }

  void WritePref(const ParamRec& record) const {
    std::filesystem::create_directories(WorkFolder());
    WriteFileBytes(PrefFile(), std::string(reinterpret_cast<const char*>(&record), sizeof record));
  }
};
