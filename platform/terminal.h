#pragma once
// The console a command-line program runs in.

#include <string>
#include <vector>

// Whether a standard stream (0 input, 1 output, 2 error) is a terminal.
bool IsTerminal(int stream);

// The program's arguments as UTF-8, argv[0] first. POSIX systems hand them
// over as they are; Windows gives the UTF-16 command line, split as the C
// runtime splits it, so that no character is lost to the ANSI code page.
std::vector<std::string> Utf8Arguments(int argc, char** argv);

// Makes the console show the program's UTF-8 output as it is (on Windows the
// console's output code page becomes UTF-8; elsewhere nothing to do).
void UseUtf8Console();
