// nelvarin-station.exe: the unattended station on Windows (built there only). The watch of
// "nelvarin-cli watch" (the same arguments: INBOX --into ARCHIVE [options]),
// without a console window, with an icon in the notification area:
//   - its tooltip names INBOX → ARCHIVE and how many reports were done today;
//   - its menu opens the archive or this month's page, pauses and goes on,
//     and stops the watch (after the report in hand, as Ctrl-C does);
//   - a failed report, or one waiting for its spectrum file, is told in a
//     notification.
// "nelvarin-cli watch --install" has it started at every logon. A second
// start finds the running watch (the one-instance lock) and says so.
//
// The watch runs on a thread of its own; the window's thread only shows.

#include <windows.h>
#include <shellapi.h>

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/cli_parsing.h"
#include "cli/cli_text.h"
#include "cli/process_command.h"
#include "cli/report_command.h"
#include "cli/watch_command.h"
#include "output/month_page.h"
#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/path.h"
#include "platform/process.h"
#include "process/inbox_watch.h"

namespace {

// The icon (cli/station.rc) and the menu's commands; the uninstaller and the
// installer's test send the stop (and the month page) by these numbers.
constexpr int kIconResource = 128;
constexpr int kOpenArchiveCommand = 32780;
constexpr int kMonthPageCommand = 32781;
constexpr int kPauseCommand = 32782;
constexpr int kStopCommand = 32783;

constexpr wchar_t kWindowClass[] = L"NelvarinStation";
constexpr UINT kIconMessage = WM_APP + 1;    // the icon's mouse events
constexpr UINT kEventMessage = WM_APP + 2;   // lParam: an InboxEvent* the window deletes
constexpr UINT kStartedMessage = WM_APP + 3; // the watch runs
constexpr UINT kEndedMessage = WM_APP + 4;   // wParam: RunWatch's exit status
constexpr UINT kIconId = 1;

std::wstring Wide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }
std::wstring WideUtf8(const std::string& utf8) { return Wide(Utf8ToUtf16(utf8).value_or(u"?")); }

std::wstring LastName(const std::u16string& folder) {
  const PathParts parts = SplitPath(folder);
  std::u16string name = parts.name + parts.ext;
  return Wide(name.empty() ? folder : name);
}

int Today() {
  const LocalTime t = GetLocalTime();
  return t.year * 10000 + t.month * 100 + t.day;
}

struct Station {
  HWND hwnd = nullptr;
  HICON icon = nullptr;
  WatchOptions options;
  CliText say{CliLanguage::kJapanese};
  std::atomic<bool> stop{false};
  std::atomic<bool> paused{false};
  std::u16string inbox, archive;
  int doneToday = 0;
  int today = 0;
  std::ostringstream out, err;  // the watch's lines; err is shown when it cannot start
  std::istringstream in;
  std::thread worker;

  std::wstring Tip() const {
    std::wstring tip = L"Nelvarin: " + LastName(inbox) + L" → " + LastName(archive) + L"\n今日 " +
                       std::to_wstring(doneToday) + L" 件" + (paused.load() ? L"（一時停止中）" : L"");
    return tip.substr(0, 127);
  }

  // What names our icon to the shell, for each call about it.
  NOTIFYICONDATAW IconData() const {
    NOTIFYICONDATAW data = {};
    data.cbSize = sizeof data;
    data.hWnd = hwnd;
    data.uID = kIconId;
    return data;
  }

  // The icon's tooltip, also the window's text (for whoever looks from outside).
  void ShowTip() {
    const std::wstring tip = Tip();
    SetWindowTextW(hwnd, tip.c_str());
    NOTIFYICONDATAW data = IconData();
    data.uFlags = NIF_TIP | NIF_SHOWTIP;
    wcsncpy(data.szTip, tip.c_str(), 127);
    Shell_NotifyIconW(NIM_MODIFY, &data);
  }

  void AddIcon() {
    NOTIFYICONDATAW data = IconData();
    data.uFlags = NIF_ICON | NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP;
    data.uCallbackMessage = kIconMessage;
    data.hIcon = icon;
    wcsncpy(data.szTip, L"Nelvarin", 127);
    Shell_NotifyIconW(NIM_ADD, &data);
    data.uVersion = NOTIFYICON_VERSION_4;
    Shell_NotifyIconW(NIM_SETVERSION, &data);
  }

  void RemoveIcon() {
    NOTIFYICONDATAW data = IconData();
    Shell_NotifyIconW(NIM_DELETE, &data);
  }

  void Notify(const std::wstring& title, const std::wstring& text, DWORD kind) {
    NOTIFYICONDATAW data = IconData();
    data.uFlags = NIF_INFO;
    data.dwInfoFlags = kind;
    wcsncpy(data.szInfoTitle, title.c_str(), 63);
    wcsncpy(data.szInfo, text.c_str(), 255);
    Shell_NotifyIconW(NIM_MODIFY, &data);
  }

  void OnEvent(const InboxEvent& e) {
    if (Today() != today) {
      today = Today();
      doneToday = 0;
    }
    switch (e.kind) {
      case InboxEventKind::kProcessed:
        ++doneToday;
        ShowTip();
        break;
      case InboxEventKind::kFailed:
        Notify(L"Nelvarin: 処理できませんでした", Wide(e.name) + L"\n" + WideUtf8(e.detail), NIIF_ERROR);
        break;
      case InboxEventKind::kWaiting:
        Notify(L"Nelvarin: 待っています", Wide(e.name) + L"\n" + WideUtf8(e.detail), NIIF_WARNING);
        break;
      case InboxEventKind::kProblem:
        Notify(L"Nelvarin", WideUtf8(e.detail), NIIF_WARNING);
        break;
      default:
        break;
    }
  }

  // This month's page of the archive, written beside its summaries and
  // opened; before this month has a report, the latest month's.
  void ShowMonthPage() {
    const LocalTime t = GetLocalTime();
    const int thisMonth = t.year * 100 + t.month;
    std::vector<int> months;
    const std::string folder = Utf16ToCp932(archive).value_or(std::string()) + static_cast<char>(kPathSeparator);
    ListSummaryMonths(folder, months);
    ReportOptions report;
    report.folder = Utf16ToUtf8(archive).value_or(std::string());
    report.month = months.empty() || std::find(months.begin(), months.end(), thisMonth) != months.end()
                       ? thisMonth
                       : *std::max_element(months.begin(), months.end());
    std::ostringstream pageOut, pageErr;
    if (RunReport(report, pageOut, pageErr, say) != 0) {
      Notify(L"Nelvarin", WideUtf8(pageErr.str()), NIIF_INFO);
      return;
    }
    std::u16string page = archive;
    page += static_cast<char16_t>(kPathSeparator);
    page += Utf8ToUtf16(MonthPageFileName(report.month)).value_or(u"");
    OpenWithDesktop(page);
  }

  void ShowMenu() {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    const std::wstring open = L"ARCHIVE を開く（" + LastName(archive) + L"）";
    AppendMenuW(menu, MF_STRING, kOpenArchiveCommand, open.c_str());
    AppendMenuW(menu, MF_STRING, kMonthPageCommand, L"今月の集計レポートを表示");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING | (paused.load() ? MF_CHECKED : 0u), kPauseCommand, L"一時停止");
    AppendMenuW(menu, MF_STRING, kStopCommand, L"見張りを止める");
    POINT at;
    GetCursorPos(&at);
    // The menu goes away when the user clicks elsewhere only while our
    // window is in front.
    SetForegroundWindow(hwnd);
    TrackPopupMenu(menu, TPM_RIGHTBUTTON, at.x, at.y, 0, hwnd, nullptr);
    PostMessageW(hwnd, WM_NULL, 0, 0);
    DestroyMenu(menu);
  }

  void OnCommand(int id) {
    switch (id) {
      case kOpenArchiveCommand:
        OpenWithDesktop(archive);
        break;
      case kMonthPageCommand:
        ShowMonthPage();
        break;
      case kPauseCommand:
        paused.store(!paused.load());
        ShowTip();
        break;
      case kStopCommand:
        // As Ctrl-C: the report in hand is finished, then the watch ends.
        stop.store(true);
        break;
      default:
        break;
    }
  }
};

Station* g_station = nullptr;

LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  Station* s = g_station;
  if (s == nullptr) return DefWindowProcW(hwnd, message, wParam, lParam);
  switch (message) {
    case kIconMessage:
      switch (LOWORD(lParam)) {
        case WM_CONTEXTMENU:
        case WM_RBUTTONUP:
        case WM_LBUTTONUP:
        case NIN_SELECT:
        case NIN_KEYSELECT:
          s->ShowMenu();
          break;
        default:
          break;
      }
      return 0;
    case kEventMessage: {
      std::unique_ptr<InboxEvent> e(reinterpret_cast<InboxEvent*>(lParam));
      s->OnEvent(*e);
      return 0;
    }
    case kStartedMessage:
      s->ShowTip();
      return 0;
    case kEndedMessage:
      s->RemoveIcon();
      PostQuitMessage(static_cast<int>(wParam));
      return 0;
    case WM_COMMAND:
      s->OnCommand(LOWORD(wParam));
      return 0;
    case WM_ENDSESSION:
      // Logoff or shutdown: the report in hand is finished first.
      if (wParam) {
        s->stop.store(true);
        if (s->worker.joinable()) s->worker.join();
      }
      return 0;
    default:
      return DefWindowProcW(hwnd, message, wParam, lParam);
  }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  Station station;
  g_station = &station;
  // The station speaks as the dialog does: Japanese.
  const CliText& say = station.say;

  // The arguments as nelvarin-cli's watch takes them.
  std::vector<std::string> args = {"watch"};
  int count = 0;
  if (wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &count)) {
    for (int i = 1; i < count; ++i) args.push_back(Utf16ToUtf8(reinterpret_cast<const char16_t*>(argv[i])).value_or("?"));
    LocalFree(argv);
  }
  CLI::App app{"nelvarin-station"};
  app.name("nelvarin-station");
  SetUpHelp(app, say);
  std::function<int()> run;
  CLI::App* watch = AddWatchCommand(app, station.options, run, say);
  try {
    PrepareWatchCommand(*watch, station.options, args);
    std::reverse(args.begin(), args.end());
    app.parse(args);
  } catch (const CLI::ParseError& e) {
    const std::wstring text = WideUtf8(ParseErrorText(app, e, say));
    MessageBoxW(nullptr, text.c_str(), L"Nelvarin", MB_ICONERROR | MB_OK);
    return 2;
  }
  if (station.options.install || station.options.uninstall) {
    MessageBoxW(nullptr, L"ログオン時の開始は nelvarin-cli.exe watch --install / --uninstall で設定します。",
                L"Nelvarin", MB_ICONINFORMATION | MB_OK);
    return 2;
  }

  WNDCLASSEXW windowClass = {};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.lpszClassName = kWindowClass;
  RegisterClassExW(&windowClass);
  // A window never shown: the icon's messages and the menu's commands.
  station.hwnd = CreateWindowExW(0, kWindowClass, L"Nelvarin", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, instance,
                                 nullptr);
  if (station.hwnd == nullptr) return 2;
  station.icon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(kIconResource), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  station.AddIcon();
  station.today = Today();

  WatchOptions& options = station.options;
  options.stop = &station.stop;
  options.paused = &station.paused;
  options.quiet = true;
  const HWND hwnd = station.hwnd;
  options.started = [&station, hwnd](const std::u16string& inbox, const std::u16string& archive) {
    station.inbox = inbox;
    station.archive = archive;
    PostMessageW(hwnd, kStartedMessage, 0, 0);
  };
  options.events = [hwnd](const InboxEvent& e) {
    auto* copy = new InboxEvent(e);
    if (!PostMessageW(hwnd, kEventMessage, 0, reinterpret_cast<LPARAM>(copy))) delete copy;
  };
  station.worker = std::thread([&station, hwnd] {
    Terminal term{station.in, station.out, station.err, false, false, station.say};
    const int status = RunWatch(station.options, term);
    PostMessageW(hwnd, kEndedMessage, static_cast<WPARAM>(status), 0);
  });

  MSG msg;
  int status = 0;
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  status = static_cast<int>(msg.wParam);
  if (station.worker.joinable()) station.worker.join();
  // The watch could not start (folders, another watch running): say why.
  if (status != 0) {
    const std::wstring text = WideUtf8(station.err.str());
    MessageBoxW(nullptr, text.c_str(), L"Nelvarin", MB_ICONERROR | MB_OK);
  }
  DestroyWindow(station.hwnd);
  if (station.icon != nullptr) DestroyIcon(station.icon);
  g_station = nullptr;
  return status;
}
