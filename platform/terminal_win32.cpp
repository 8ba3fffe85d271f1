#include <io.h>

#include "platform/terminal.h"

bool IsTerminal(int stream) { return _isatty(stream) != 0; }
