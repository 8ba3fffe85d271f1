/*
 * Maps each message kind to MessageBoxW flags and reduces the pressed button to an answer.
 */
#include "win/win_message_boxes.h"

#include <string>

MessageAnswer WinMessageBoxes::ShowMessage(MessageKind kind, std::u16string_view text) {
  UINT type = MB_OK;
  switch (kind) {
    case MessageKind::kError:
      type = MB_OK | MB_ICONERROR;
      break;
    case MessageKind::kInformation:
      type = MB_OK | MB_ICONINFORMATION;
      break;
    case MessageKind::kPlain:
      type = MB_OK;
      break;
    case MessageKind::kQuestion:
      type = MB_OKCANCEL;
      break;
  }
  // The view may lack the terminating null that MessageBoxW needs; this copy supplies it.
  const std::wstring wide = ToWide(text);
  int answer = MessageBoxW(m_owner, wide.c_str(), L"Nelvarin", type);
  // Escape gives IDCANCEL on a question, but IDOK on OK-only boxes.
  return answer == IDCANCEL ? MessageAnswer::kCancel : MessageAnswer::kOk;
}
