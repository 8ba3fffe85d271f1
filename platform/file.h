#pragma once
// Files named by the system's narrow code page 932 paths.

#include <cstdio>

// fopen for a code page 932 path; null when the path does not convert or the
// file cannot be opened. Modes as fopen takes them ("rb", "ab", "wx"...).
std::FILE* OpenFile(const char* cp932Path, const char* mode);
