/*
 * Answers from isatty and argv directly; the console needs no setup here.
 */
#include <unistd.h>

#include "platform/terminal.h"

bool IsTerminal(int stream) { return isatty(stream) == 1; }

std::vector<std::string> Utf8Arguments(int argc, char** argv) { return std::vector<std::string>(argv, argv + argc); }

void UseUtf8Console() {}
