#pragma once
// The start of the program, shared by every front end.

#include <string_view>

class MessageBoxes;

// 0 when this is the only instance, 1 when another one runs (the message has
// then been shown).
int CheckSingleInstance(MessageBoxes& boxes);
