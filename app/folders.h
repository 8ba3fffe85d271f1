#pragma once
// The program's folders, each ending with the path separator, worked out from
// the program file; start-up (app/startup.h) hands them to the front ends.

#include <string_view>

#include "process/process_settings.h"

// Works out the folders from programFile (UTF-16 full path; empty when it
// could not be read) and creates the work folder. 0 on success, -1 when the
// work folder cannot be created; folders then has an empty work folder.
int WorkOutFolders(std::u16string_view programFile, ProgramFolders& folders);
