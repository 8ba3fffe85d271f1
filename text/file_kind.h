#pragma once
// What a name says a file is. The program decides "is it a report PDF" by
// the name alone, in two senses:
// - a dropped path (the dialog, process, the dry run) is taken when its last
//   three letters are "pdf" in any case, as the dialog has always taken it;
// - a file in a folder (the watch's inbox, a folder's month) is a report
//   when its name ends in ".pdf" in any case with something before it.

#include <string_view>

// true when text ends in end in any letter case; end is given in lower case.
bool EndsWithNoCase(std::u16string_view text, std::u16string_view end);

// A dropped path taken as a report PDF.
bool EndsInPdf(std::u16string_view path);

// A file name (or a path, UTF-16 or UTF-8) that names a report PDF.
bool IsPdfName(std::u16string_view name);
bool IsPdfName(std::string_view utf8Name);
