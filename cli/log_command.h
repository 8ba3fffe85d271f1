#pragma once
// `nelvarin-cli log`: the processing log of the current run, or of one of the
// runs kept before it (--run N: log.N.txt, --previous for log.1.txt), in
// UTF-8, one line a line.

#include <iosfwd>

#include "cli/cli_text.h"

// run 0 is the current log, 1 to kKeptRuns the kept ones. 0 after printing;
// 1 when there is no such log.
int RunLog(int run, std::ostream& out, std::ostream& err, const CliText& say);
