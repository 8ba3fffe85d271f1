#pragma once
// Whether a standard stream (0 input, 1 output, 2 error) is a terminal.
bool IsTerminal(int stream);
