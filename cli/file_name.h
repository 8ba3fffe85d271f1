#pragma once
// File names as the command line and the disk hand them over: bytes, UTF-8
// as a rule, but not always.

#include <string>
#include <string_view>

// UTF-16 for a file name as the disk has it. Bytes that are not UTF-8 (a name
// copied from a Windows share in code page 932, say) become U+FFFD, one for
// each such byte, and lossy is set; valid UTF-8 converts exactly.
std::u16string FileNameToUtf16(std::string_view bytes, bool& lossy);
