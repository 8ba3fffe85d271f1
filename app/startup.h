#pragma once
// The start of the program, shared by every front end: the dialog (Qt and
// Win32), and nelvarin-cli's process, watch and report.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/param_rec.h"
#include "process/journal.h"
#include "process/process_settings.h"

class MessageBoxes;

// What start-up hands a front end.
struct AppContext {
  // The preference file's image over the defaults; the defaults alone when
  // the work folder could not be set up.
  ParamRec stored = DefaultParamRec();
  // The folders (an empty work folder when it could not be made), the log in
  // the work folder, and the reports a killed run left that start-up
  // completed.
  ProcessContext process;
  // False when the work folder could not be set up (the message was shown).
  bool foldersReady = false;
  // Reports a killed watch moved into its archive and never read: the watch
  // takes them when it starts.
  std::vector<StrandedReport> strandedInArchive;
  // The runs whose undo a kill interrupted and this start finished (ids).
  std::vector<std::string> undosFinishedAtStart;
};

// The instance that holds the one-instance lock, as it names itself (UTF-8):
// its process number and command; both empty when it does not tell.
struct RunningInstance {
  std::string pid;
  std::string command;
  bool IsWatch() const { return command.find(" watch") != std::string::npos; }
};
// The message a second instance shows, naming what runs.
using SecondInstanceWords = std::function<std::u16string(const RunningInstance&)>;
// The program's own message, in Japanese as all its messages.
std::u16string SecondInstanceText(const RunningInstance& running);

// Start-up for a front end that processes reports: the instance lock, the
// folders, the work folder's lock, the emptied log, the settings, and the
// completion of what a killed run left. programFile is the running program's file (ProgramFilePath());
// empty when it could not be read. Nothing when another instance runs (the
// message has then been shown).
// what: this instance as the message of a second one should name it (UTF-8).
// words: the message shown when another instance runs; empty: the program's
// own (Japanese) message, SecondInstanceText.
std::optional<AppContext> StartApp(MessageBoxes& boxes, std::u16string_view programFile,
                                   std::string_view what = "nelvarin", const SecondInstanceWords& words = {});

// StartApp's work after the lock: for tools that start the dialog on a
// program folder of their own while the lock is someone else's business.
AppContext PrepareApp(MessageBoxes& boxes, std::u16string_view programFile);

// Start-up for a run that only reads what the program keeps (a month's page,
// a dry run): the folders (the work folder made when there is none yet) and
// the settings, silently; no lock, and the log is left as it is: the
// context's log writes nowhere.
AppContext StartReadOnlyApp(std::u16string_view programFile);

// The one-instance lock's name.
constexpr char kInstanceLockName[] = "Nelvarin_QOLTA";

// The one-instance lock held on the work folder too, whatever session the
// program runs in: this file in it (StartApp).
constexpr char kWorkFolderLockName[] = "nelvarin.lock";

// 0 when this is the only instance, 1 when another one runs (the message has
// then been shown, with what runs when the lock tells it). what: this
// instance as the message of a second one should name it (UTF-8).
int CheckSingleInstance(MessageBoxes& boxes, std::string_view what = "nelvarin", const SecondInstanceWords& words = {});
