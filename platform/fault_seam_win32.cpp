#include <windows.h>

#include "platform/fault_seam.h"

#ifdef NELVARIN_FAULT_SEAM
void EndAbruptly() { TerminateProcess(GetCurrentProcess(), 137); }
#endif
