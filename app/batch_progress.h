#pragma once
// The progress window of a dropped batch and of the one-shot run, without a
// toolkit: whether a batch runs, whether the user asked it to stop, and what
// the window says. The Qt and Win32 dialogs only draw it.

#include <string>
#include <string_view>

inline constexpr std::u16string_view kProgressTitle = u"Nelvarin";
inline constexpr std::u16string_view kProgressCancelText = u"キャンセル";

class BatchProgress {
 public:
  // A drop's batch begins: busy, and no stop asked for yet.
  void Begin();
  void End();
  bool Busy() const { return m_busy; }

  // キャンセル, Esc or a close box during a batch. True only the first time, when
  // the window is to say so and its button to go grey; outside a batch nothing
  // happens.
  bool RequestCancel();
  bool CancelRequested() const { return m_cancelRequested; }

  // index reports of total are done; file (a full path) is under way.
  void Update(int index, int total, std::u16string_view file);
  int Index() const { return m_index; }
  int Total() const { return m_total; }
  // "<index> / <total> 件を処理しました。\n処理中: <name>", and once a stop is
  // asked for, that the batch ends after this report.
  std::u16string Text() const;

  // The one-shot run's window: "処理中: <name>".
  static std::u16string OneShotText(std::u16string_view file);

 private:
  bool m_busy = false;
  bool m_cancelRequested = false;
  int m_index = 0;
  int m_total = 0;
  std::u16string m_file;
};
