#pragma once
// Where the converter puts its text: the PDF's path with the last extension
// of the file name replaced by "txt" ("a.b.pdf" -> "a.b.txt"); a name without
// an extension gets ".txt" added. Dots in folder names do not count.

#include <string>

std::string TextPathFor(const std::string& pdfPath);

// A mkstemp pattern for a hidden file in the same folder as path.
std::string TemporarySibling(const std::string& path);
