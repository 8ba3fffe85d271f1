#pragma once
// Everything one run of the processing depends on, as values: what the user
// chose (ProcessSettings), where the program's folders and log are
// (ProcessContext), and how long the converter may take. Nothing on the way
// from a PDF to its renamed copy reads a global.

#include <chrono>
#include <string>
#include <vector>
#include <cstdint>

#include "output/process_log.h"
#include "process/modes.h"
#include "text/fixed_text.h"

// The converter may take this long per report before the driver stops waiting.
constexpr std::chrono::milliseconds kConverterTimeLimit{10000};
// How long after a stop of a batch the converter of the report in its turn
// may still finish, so that a report about to be done is done; the stop
// takes about this long, and converters ahead of the turn end at once.
constexpr std::chrono::milliseconds kStopGrace{1000};

struct ProcessSettings {
  RenameMode renameMode = RenameMode::kNumber;
  DuplicateMode duplicateMode = DuplicateMode::kBranchNumber;
  bool atsPairing = false;
  // The spectrum folder (code page 932, ending with the separator); empty
  // when none has been chosen.
  FixedText<1024> atsFolder;
  bool perReportCsv = false;
  bool showPdf = true;
  bool debug = false;
  // A report counted before (its measurement's row in the summary, or the
  // bytes of a PDF a run produced): asked about, left, or processed again.
  CountedChoice counted = CountedChoice::kSkip;
};

// The program's folders, code page 932, each ending with the separator.
struct ProgramFolders {
  FixedText<520> appFolder;
  FixedText<520> converterFolder;  // holds the converter
  FixedText<520> workFolder;       // preference file, log, the converter's current folder
};

// Which front end started a run, as its record for undo names it.
enum class RunFrontEnd { kDialog, kOneShot, kProcess, kWatch };

struct ProcessContext {
  ProgramFolders folders;
  ProcessLog log;  // writes nowhere unless given a file
  std::chrono::milliseconds converterTimeLimit = kConverterTimeLimit;
  std::chrono::milliseconds stopGrace = kStopGrace;
  // Reports (input paths, code page 932) that this start completed from the
  // journal: named in a batch and gone, they are skipped, not failed.
  std::vector<std::string> completedAtStart;
  // How many converters a batch runs at once, ahead of the report being
  // placed; 0: one a core (DefaultJobs). 1 converts each report in its turn.
  int jobs = 0;
  RunFrontEnd frontEnd = RunFrontEnd::kProcess;
};

// The most converters a batch runs at once: more gain nothing on a station's
// machine and hold more PDFs claimed ahead of their turn.
constexpr int kMaxJobs = 8;

// One converter a core, at most kMaxJobs.
int DefaultJobs();
