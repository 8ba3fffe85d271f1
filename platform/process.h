#pragma once
// Starting other programs: the converter, waited for with a time limit, and
// the desktop's opener, never waited for. Paths and arguments are UTF-16.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// This process's id, as the system shows it to the user.
unsigned long CurrentProcessId();

// The converter's file name in its folder.
extern const char kConverterProgramName[];

struct ChildProgram {
  std::u16string program;  // full path of the program file
  // The arguments after the program's name, both as one command line (the form
  // Windows hands over) and one entry an argument (the form POSIX systems hand
  // over). Each platform uses the form it has; the two must say the same.
  std::u16string commandLine;
  std::vector<std::u16string> arguments;
  std::u16string currentFolder;  // empty: the program's own current folder
  // Where the program's standard error goes (a new file); empty: nowhere
  // (POSIX) or where ours goes (Windows).
  std::u16string errorFile;
  // Ended, with all it started, when it is still running after the wait;
  // otherwise it is left running.
  bool endAtLimit = false;
  // Asked every few milliseconds during the wait, on the waiting thread; once
  // it says so, the program is ended with all it started, as at the limit,
  // without waiting any longer (a stop of the run).
  std::function<bool()> stop;
};

// How a program that was started came to an end.
struct ProgramEnd {
  bool inTime = false;  // it ended by itself within the wait
  // Its exit status when it ended in time; a negative number for a program
  // that an outside signal or error ended (minus the signal on POSIX).
  int exitCode = 0;
  bool stopped = false;  // child.stop said so before it ended, and it was ended
};

// Starts the program without a window and with no input, and waits for it at
// most waitMilliseconds. 0 when it was started, whether or not it ended in
// time; -1 when it could not be started. end, when given, tells how it ended.
// A program still running after the wait is ended when child.endAtLimit says
// so, else left running; it is never left behind as a zombie. It never
// outlives us: on Linux it is killed when the thread that started it ends,
// on Windows when our process ends (a job object). Ending it ends all it
// started too, helpers in sessions or process groups of their own included
// (on Linux its orphans stay under it, and its descendants are found by
// their parents; on Windows a job object of its own).
// whileWaiting, when given, is called every few milliseconds during the wait
// (a window repaints there).
int RunProgram(const ChildProgram& child, unsigned waitMilliseconds,
               const std::function<void()>& whileWaiting = {}, ProgramEnd* end = nullptr);

// Hands a path or web address to the desktop's opener. Without a wait it
// returns at once; with one it waits at most that long (whileWaiting called
// now and then) for the opener to say it failed. false when there is no
// opener, or it said it found nothing to open the target with.
bool OpenWithDesktop(std::u16string_view pathOrAddress, unsigned waitMilliseconds = 0,
                     const std::function<void()>& whileWaiting = {});
