#include "platform/process.h"

#include <windows.h>
#include <shellapi.h>

#include <algorithm>

const char kConverterProgramName[] = "xdoc2txt.exe";

int RunProgram(const ChildProgram& child, unsigned waitMilliseconds, const std::function<void()>& whileWaiting) {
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

  BOOL started = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                                CREATE_NO_WINDOW | NORMAL_PRIORITY_CLASS, nullptr,
                                folder.empty() ? nullptr : folder.c_str(), &startup, &process);
  if (started && !whileWaiting) {
    WaitForSingleObject(process.hProcess, waitMilliseconds);
  } else if (started) {
    const ULONGLONG deadline = GetTickCount64() + waitMilliseconds;
    for (;;) {
      const ULONGLONG now = GetTickCount64();
      const DWORD slice = now >= deadline ? 0 : static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, 20));
      if (WaitForSingleObject(process.hProcess, slice) != WAIT_TIMEOUT || slice == 0) break;
      whileWaiting();
    }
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
