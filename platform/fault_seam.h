#pragma once
// The seam through which the crash tests end the program abruptly just
// before one of its file-changing calls (create, write, link, rename, remove,
// truncate, sync, spawn). Only a build configured with NELVARIN_FAULT_SEAM
// has it; there the environment chooses the call:
//   NELVARIN_KILL_BEFORE=N   the process ends (as by SIGKILL or
//                            TerminateProcess) just before its Nth such call
//   NELVARIN_COUNT_TO=path   the number of such calls is written to path
//                            when the process exits normally
// Every other build compiles the calls away.

#ifdef NELVARIN_FAULT_SEAM
void BeforeFileChange();
// As a kill would: no clean-up, no buffers flushed.
[[noreturn]] void EndAbruptly();
#else
inline void BeforeFileChange() {}
#endif
