#pragma once
// The converter, the desktop's opener and file deletion.

class MessageBoxes;

// Runs xdoc2txt from the converter folder on pdfPath (code page 932) and waits
// for it at most 10 s. 0 when it was started, -1 when it cannot be started.
// With debug on, first shows the converter's path and its command line.
int LaunchApp(const char* pdfPath, int debug, MessageBoxes& boxes);

// Opens a document or web address with the desktop's opener; never waits.
int ShellOpen(const char* pathOrAddress);

// 0 when the file was deleted or cannot be opened for reading; -1 when it is
// there but could not be deleted.
int DeleteIfExists(const char* path);
