#pragma once
// Where the converter meets the file system. Paths are UTF-8 inside the
// converter on every platform; on Windows they reach the system through the
// wide (UTF-16) file API, so Japanese names and blanks pass unchanged.

#include <string>

// Writes text to target so that it appears complete or not at all: a hidden
// temporary file in the same folder, flushed to disk and then renamed over
// target. 0, or -1 with the reason in error and nothing left behind.
int WriteTextFile(const std::string& target, const std::string& text, std::string& error);

// Removes the file at path when it is there.
void RemoveTextFile(const std::string& path);

// Writes bytes to standard output unchanged (no line-end translation).
bool WriteStandardOutput(const std::string& bytes);
