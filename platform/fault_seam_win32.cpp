#include <windows.h>

#include "platform/fault_seam.h"

#ifdef NELVARIN_FAULT_SEAM
void EndAbruptly() {
  TerminateProcess(GetCurrentProcess(), 137);
  // Ending the own process does not come back; should it fail, nothing runs on.
  for (;;) Sleep(INFINITE);
}
#endif
