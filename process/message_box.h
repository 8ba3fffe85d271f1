#pragma once
// Message boxes as the system shows them. Every front end (the Qt dialog, the
// command line, the tests) implements this; the core never talks to a window.

#include <string_view>

enum class MessageKind {
  kError,        // error icon, OK button
  kInformation,  // information icon, OK button
  kPlain,        // no icon, OK button
  kQuestion,     // no icon, OK and Cancel buttons
};

enum class MessageAnswer { kOk, kCancel };

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  // Shows text (UTF-16, "\n" breaks lines) and waits for the answer. Boxes
  // with only an OK button answer kOk.
  virtual MessageAnswer ShowMessage(MessageKind kind, std::u16string_view text) = 0;
  // The same box with a details area (lines, UTF-16) that the user may open;
  // boxes without one show just the text.
  virtual MessageAnswer ShowMessageWithDetails(MessageKind kind, std::u16string_view text,
                                               std::u16string_view details) {
    (void)details;
    return ShowMessage(kind, text);
  }
};
