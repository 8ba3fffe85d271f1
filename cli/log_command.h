#pragma once
// `nelvarin-cli log`: the processing log of the current (or, with --previous,
// the last) run, in UTF-8, one line a line.

#include <iosfwd>

// 0 after printing; 1 when there is no log to print.
int RunLog(bool previous, std::ostream& out, std::ostream& err);
