#pragma once
// `nelvarin-cli undo [--dry-run] [--list] [RUN]`: takes back the last run (or
// the one named) from its record in the work folder (process/undo.h).

#include <string>

namespace CLI {
class App;
}

struct Terminal;

struct UndoOptions {
  std::string run;  // empty: the newest run
  bool dryRun = false;
  bool list = false;
  bool yes = false;  // take the run back without asking
};

// Exit status: 0 when everything of the run was taken back (or, a dry run,
// would be), 1 when something is left as it is, 2 when there is no such run,
// the run was undone before, another instance runs, or the question was not
// answered yes (no terminal to ask on, and no --yes).
int RunUndo(const UndoOptions& options, Terminal& term);
