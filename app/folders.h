#pragma once
// The program's folders, each ending with the path separator; empty until
// InitFolders has set them.

#include <string_view>

#include "process/process_settings.h"
#include "report/fixed_text.h"

extern FixedText<520> g_AppFolderPath;
extern FixedText<520> g_ConverterFolderPath;
extern FixedText<520> g_WorkFolderPath;

// Works out the folders from the running program's file and creates the work
// folder. 0 on success, -1 when the work folder cannot be created.
int InitFolders();

// As InitFolders, for a given program file (UTF-16 full path; empty when it
// could not be read). Tests set up a program folder of their own with it.
int InitFoldersFor(std::u16string_view programFile);

// The same work for a run that keeps its folders as a value: folders gets
// what InitFoldersFor would set the globals to. An installed program (its
// folder holds "nelvarin-installed.txt") and a program folder the user cannot
// write keep the work folder in the user's state folder.
int WorkOutFolders(std::u16string_view programFile, ProgramFolders& folders);

// The folders InitFolders set.
ProgramFolders CurrentFolders();
