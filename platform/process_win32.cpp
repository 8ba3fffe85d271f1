#include "platform/fault_seam.h"
#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

unsigned long CurrentProcessId() { return GetCurrentProcessId(); }

const char kConverterProgramName[] = "xdoc2txt.exe";

namespace {

// A job whose programs all end when the job's last handle closes; nullptr
// when the system makes none.
HANDLE KillOnCloseJob() {
  HANDLE h = CreateJobObjectW(nullptr, nullptr);
  if (h == nullptr) return h;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits;
  ZeroMemory(&limits, sizeof limits);
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(h, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(h);
    return nullptr;
  }
  return h;
}

// Every program we start belongs to one job, which the system closes when our
// process ends however it ends: a converter of a killed run is ended with it
// and writes no text after the next start has cleaned up.
HANDLE ChildrenJob() {
  static HANDLE job = KillOnCloseJob();
  return job;
}

// Starts the program inside the job. The job is named at the start where
// the system takes it there (Windows 10 on): the child is never outside it,
// not even for a moment in which our process could be ended by another
// thread's crash or by the user, which would leave it suspended for good.
// Elsewhere it starts suspended and joins the job before it runs.
// errors: an inheritable handle the child's standard error goes to, and the
// only handle it inherits; nullptr for none.
// own: a job of the child's own inside that one (nested jobs, Windows 8 on),
// through which ending the child ends all it started; nullptr for none.
BOOL StartInJob(const std::wstring& program, std::wstring& commandLine, const std::wstring& folder,
                STARTUPINFOW& startup, HANDLE errors, HANDLE own, PROCESS_INFORMATION& process) {
  // Without a console: the converter talks only through its files and the
  // error file it is handed. A console of its own (CREATE_NO_WINDOW) means a
  // console host process started beside every converter, which took the
  // error file's handle along and held it past the converter's end: the
  // file could not be removed in time and the run's folder stayed behind;
  // and the console put its own error output in place of the file's.
  const DWORD flags = DETACHED_PROCESS | NORMAL_PRIORITY_CLASS;
  const wchar_t* currentFolder = folder.empty() ? nullptr : folder.c_str();
  const BOOL inherit = errors != nullptr ? TRUE : FALSE;
  HANDLE job = ChildrenJob();
  if (job != nullptr) {
    // The outer job first: a nested job is named after the one it lies in.
    HANDLE jobs[2] = {job, own};
    const SIZE_T jobsSize = (own != nullptr ? 2 : 1) * sizeof(HANDLE);
    const DWORD attributes = errors != nullptr ? 2 : 1;
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, attributes, 0, &size);
    std::vector<char> storage(size);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    if (size != 0 && InitializeProcThreadAttributeList(list, attributes, 0, &size)) {
      BOOL started = FALSE;
      const bool listed =
          UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_JOB_LIST, jobs, jobsSize, nullptr, nullptr) &&
          (errors == nullptr || UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &errors,
                                                          sizeof errors, nullptr, nullptr));
      if (listed) {
        STARTUPINFOEXW extended;
        ZeroMemory(&extended, sizeof extended);
        extended.StartupInfo = startup;
        extended.StartupInfo.cb = sizeof extended;
        extended.lpAttributeList = list;
        started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inherit,
                                 flags | EXTENDED_STARTUPINFO_PRESENT, nullptr, currentFolder, &extended.StartupInfo,
                                 &process);
      }
      DeleteProcThreadAttributeList(list);
      if (started) return TRUE;
      // A program that cannot be started fails the same way below.
    }
  }
  // Suspended until it is in the job, so that nothing it starts escapes it.
  const BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, inherit,
                                      flags | CREATE_SUSPENDED, nullptr, currentFolder, &startup, &process);
  if (started) {
    if (job != nullptr) AssignProcessToJobObject(job, process.hProcess);
    if (own != nullptr) AssignProcessToJobObject(own, process.hProcess);
    ResumeThread(process.hThread);
  }
  return started;
}

// Held while a handle that a child is to inherit is open.
std::mutex g_inheritableHandles;

// A job for one child and all it starts, ended with it: it lies inside the
// job of all our children, so it too ends when our process ends.
HANDLE ChildsOwnJob() { return KillOnCloseJob(); }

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

  // The converter tells why it failed on its standard error: into the file
  // the caller reads the reason from, as on other systems.
  HANDLE errors = nullptr;
  // The error file's handle is inheritable from its making until the child
  // has its copy; where the start cannot list the handles a child inherits,
  // a converter started on another thread meanwhile would inherit it too, and
  // hold the file open past its own converter's end.
  std::unique_lock<std::mutex> inheriting(g_inheritableHandles, std::defer_lock);
  if (!child.errorFile.empty()) {
    inheriting.lock();
    const std::wstring errorPath(child.errorFile.begin(), child.errorFile.end());
    SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
    errors = CreateFileW(errorPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                         &inheritable, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (errors == INVALID_HANDLE_VALUE) return -1;
    startup.dwFlags |= STARTF_USESTDHANDLES;
    startup.hStdInput = nullptr;
    startup.hStdOutput = nullptr;
    startup.hStdError = errors;
  }

  // A child that may be ended gets a job of its own, which ends it with all
  // it started; one left running is not bound to it.
  HANDLE own = child.endAtLimit || child.stop ? ChildsOwnJob() : nullptr;
  BeforeFileChange();
  const BOOL started = StartInJob(program, commandLine, folder, startup, errors, own, process);
  // The child has its own copy now.
  if (errors != nullptr) CloseHandle(errors);
  if (inheriting.owns_lock()) inheriting.unlock();
  DWORD waited = WAIT_FAILED;
  bool stopped = false;
  if (started && !whileWaiting && !child.stop) {
    waited = WaitForSingleObject(process.hProcess, waitMilliseconds);
  } else if (started) {
    const ULONGLONG deadline = GetTickCount64() + waitMilliseconds;
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      const DWORD slice = now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 20));
      waited = WaitForSingleObject(process.hProcess, slice);
      if (waited != WAIT_TIMEOUT || slice == 0) break;
      if (whileWaiting) whileWaiting();
      if (child.stop && child.stop()) {
        stopped = true;
        break;
      }
    }
  }
  if (started && waited == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (end != nullptr) {
      end->inTime = true;
      end->exitCode = GetExitCodeProcess(process.hProcess, &code) ? static_cast<int>(code) : -1;
    }
  } else if (started && (child.endAtLimit || stopped)) {
    if (own == nullptr || !TerminateJobObject(own, 1)) TerminateProcess(process.hProcess, 1);
    WaitForSingleObject(process.hProcess, 5000);
    if (end != nullptr) {
      end->exitCode = -1;
      end->stopped = stopped;
    }
  }
  // A converter still running is left to run; only our handles go.
  if (process.hProcess != nullptr) CloseHandle(process.hProcess);
  if (process.hThread != nullptr) CloseHandle(process.hThread);
  // Closing the child's own job ends what is left in it (a helper the
  // converter left behind when it ended in time).
  if (own != nullptr) CloseHandle(own);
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
