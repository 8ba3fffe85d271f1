#include <unistd.h>

#include "platform/terminal.h"

bool IsTerminal(int stream) { return isatty(stream) == 1; }
