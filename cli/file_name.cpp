#include "cli/file_name.h"


#include "platform/codepage.h"

// Bytes that are not UTF-8 still give a name, so that the file reaches the
// batch, which counts and logs it as a failed report instead of the run
// leaving it out and ending with success.
std::u16string FileNameToUtf16(std::string_view bytes, bool& lossy) {
  return Utf8ToUtf16EachByteReplaced(bytes, [&lossy](unsigned char) {
    lossy = true;
    return std::u16string(1, u'\xFFFD');
  });
}
