/*
 * Keeps the state of one batch run, from Begin through the Update calls to End, and builds the
 * Japanese progress text from it; a stop request only sets a flag and interrupts nothing itself.
 */
#include "app/batch_progress.h"

#include "platform/path.h"

namespace {

std::u16string FileName(std::u16string_view path) {
  PathParts parts = SplitPath(path);
  return parts.name + parts.ext;
}

// The digits and a minus sign are ASCII, so widening each char gives the same character in UTF-16.
std::u16string Number(int n) {
  std::string digits = std::to_string(n);
  return std::u16string(digits.begin(), digits.end());
}

}  // namespace

void BatchProgress::Begin() {
  m_busy = true;
  m_cancelRequested = false;
  m_index = 0;
  m_total = 0;
  m_file.clear();
}

void BatchProgress::End() {
  m_busy = false;
  m_cancelRequested = false;
}

bool BatchProgress::RequestCancel() {
  if (!m_busy || m_cancelRequested) return false;
  m_cancelRequested = true;
  return true;
}

void BatchProgress::Update(int index, int total, std::u16string_view file) {
  m_index = index;
  m_total = total;
  m_file = FileName(file);
}

std::u16string BatchProgress::Text() const {
  std::u16string text = Number(m_index) + u" / " + Number(m_total) + u" 件を処理しました。\n処理中: " + m_file;
  if (m_cancelRequested) text += u"\n\nこのファイルの処理が終わったところで中止します。";
  return text;
}

std::u16string BatchProgress::OneShotText(std::u16string_view file) { return u"処理中: " + FileName(file); }
