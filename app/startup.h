#pragma once
// The start of the program, shared by every front end.

#include <string_view>

#include "app/param_rec.h"
#include "process/process_settings.h"

class MessageBoxes;

// The one-instance lock's name.
constexpr char kInstanceLockName[] = "Nelvarin_QOLTA";

// 0 when this is the only instance, 1 when another one runs (the message has
// then been shown, with what runs when the lock tells it). what: this
// instance as the message of a second one should name it (UTF-8).
int CheckSingleInstance(MessageBoxes& boxes, std::string_view what = "nelvarin");

// Start-up's part of a run: rec gets its defaults; the folders are worked out
// from programFile (empty: the current folder) and the work folder created;
// then the log is emptied and the preference file loaded over rec. When the
// work folder cannot be set up, the message is shown, the log is left as it
// was and rec keeps its defaults; -1 then, else 0.
int PrepareRun(MessageBoxes& boxes, std::u16string_view programFile, ProgramFolders& folders, ParamRec& rec);
