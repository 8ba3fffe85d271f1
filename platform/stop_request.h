#pragma once
// A request to stop from outside the program: Ctrl-C at the terminal, or a
// termination request from the system (SIGINT and SIGTERM; Ctrl-C, Ctrl-Break
// and the console's close on Windows). While watched, such a request only
// sets a flag for the running work to look at; it does not end the program.

// Starts watching; clears an earlier request.
void WatchStopRequests();
// Back to the system's default handling; a request made while watched no
// longer counts (a later wait in the same process is not cut short by it).
void UnwatchStopRequests();
// Whether a stop was requested since WatchStopRequests, while watched.
bool StopRequested();
