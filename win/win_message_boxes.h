#pragma once
// Message boxes of the Windows program: MessageBoxW over an owner window,
// captioned with the program's name as the dialog framework would.

#include <windows.h>

#include <string>
#include <string_view>

#include "app/message_box.h"

class WinMessageBoxes : public MessageBoxes {
 public:
  explicit WinMessageBoxes(HWND owner = nullptr) : m_owner(owner) {}
  void SetOwner(HWND owner) { m_owner = owner; }
  MessageAnswer ShowMessage(MessageKind kind, std::u16string_view text) override;

 private:
  HWND m_owner;
};

// UTF-16 of the system's texts as the Windows API takes it.
inline std::wstring ToWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
