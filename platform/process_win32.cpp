#include "platform/fault_seam.h"
#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

const char kConverterProgramName[] = "xdoc2txt.exe";

namespace {

// Every program we start belongs to one job, which the system closes when our
// process ends however it ends: a converter of a killed run is ended with it
// and writes no text after the next start has cleaned up.
HANDLE ChildrenJob() {
  static HANDLE job = [] {
    HANDLE h = CreateJobObjectW(nullptr, nullptr);
    if (h == nullptr) return h;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
    ZeroMemory(&limits, sizeof limits);
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (!SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
      CloseHandle(h);
      return HANDLE(nullptr);
    }
    return h;
  }();
  return job;
}

}  // namespace

int RunProgram(const ChildProgram& child, unsigned waitMilliseconds, const std::function<void()>& whileWaiting,
               ProgramEnd* end) {
  if (end != nullptr) *end = ProgramEnd{};
  // CreateProcessW may write into the command line, so it gets a copy.
  std::wstring commandLine(child.commandLine.begin(), child.commandLine.end());
  std::wstring program(child.program.begin(), child.program.end());
  std::wstring folder(child.currentFolder.begin(), child.currentFolder.end());

  // The converter starts with the same start-up window settings as we did.
  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  GetStartupInfoW(&startup);
  PROCESS_INFORMATION process;
  ZeroMemory(&process, sizeof process);

  // Suspended until it is in the job, so that nothing it starts escapes it.
  BeforeFileChange();
  BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS | CREATE_SUSPENDED, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  if (started) {
    HANDLE job = ChildrenJob();
    if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
    ResumeThread(process.hThread);
  }
  DWORD waited = WAIT_FAILED;
  if (started && !whileWaiting) {
    waited = WaitForSingleObject(process.hProcess, waitMilliseconds);
  } else if (started) {
    const ULONGLONG deadline = GetTickCount64() + waitMilliseconds;
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      const DWORD slice = now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 20));
      waited = WaitForSingleObject(process.hProcess, slice);
      if (waited != WAIT_TIMEOUT || slice == 0) break;
      whileWaiting();
    }
  }
  if (started && waited == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (end != nullptr) {
      end->inTime = true;
      end->exitCode = GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
    }
  } else if (started && child.endAtLimit) {
    TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 5000);
    if (end != nullptr) end->exitCode = -1;
  }
  // A converter still running is left to run; only our handles go.
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  return started ? 0 : -1;
}

bool OpenWithDesktop(std::u16string_view pathOrAddress, unsigned waitMilliseconds,
                     const std::function<void()>& whileWaiting) {
  // The shell says at once whether it found a program for the target.
  (void)waitMilliseconds;
  (void)whileWaiting;
  // The shell takes the target in double quotes so that blanks stay inside.
  std::wstring quoted = L"\"";
  quoted.append(pathOrAddress.begin(), pathOrAddress.end());
  quoted += L"\"";
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", quoted.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  return result > 32;
}
