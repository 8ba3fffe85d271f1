#pragma once
// The processing log: "log.txt" in the work folder, one time-stamped line a call.

// Appends "yyyymmdd_hhhhmmss,text,number" and a CR LF; a line that cannot be
// written is dropped.
void WriteLog(const char* text, int number);

// Empties the log at start-up (creates it when absent); silent on failure.
void EmptyLog();
