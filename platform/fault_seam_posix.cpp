/*
 * Ends the process by uncatchable SIGKILL; _exit covers a failed kill.
 */
#include <signal.h>
#include <unistd.h>

#include "platform/fault_seam.h"

#ifdef NELVARIN_FAULT_SEAM
void EndAbruptly() {
  kill(getpid(), SIGKILL);
  _exit(137);
}
#endif
