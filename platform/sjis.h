#pragma once
// The system's own texts are NUL-terminated code page 932 bytes of at most
// 1023 bytes. These two conversions, with those limits, are the way every
// such text reaches the operating system and comes back from it.

#include <optional>
#include <string>
#include <string_view>

// UTF-16 form of a narrow text. No result when the text has 1024 bytes or
// more; a text that is not valid code page 932 gives an empty text.
std::optional<std::u16string> SjisToWide(std::string_view narrow);

// Code page 932 form of a wide text. No result when the text has 511 units or
// more; a character that code page 932 cannot hold gives an empty text.
std::optional<std::string> WideToSjis(std::u16string_view wide);
