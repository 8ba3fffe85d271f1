/*
 * Runs the main window as a modal dialog and turns its messages into calls on the attached logic
 * object, which calls back here to read controls, ask questions and show progress. DialogProc
 * recovers the object from the window's user data, and HandleMessage sorts what arrives. A batch
 * runs inside the drop handler on the thread that owns the windows, so queued messages are served
 * when the logic calls ShowProgress, KeepResponsive or CancelRequested, which all reach
 * PumpMessages. m_batch holds whether a batch is on and whether a stop was asked for; m_progress
 * is one window shared by batches and the one-shot display. Attach has to come before DoModal, or
 * clicks and drops lead nowhere.
 */
#include "win/main_dialog.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>
#include <shlobj.h>

#include <string>

#include "app/dialog_controls.h"
#include "app/nelvarin_dlg.h"
#include "win/about_dlg.h"
#include "win/resource.h"

namespace {

// The path that DragQueryFileW fetches, at most this many characters.
constexpr UINT kDropPathCapacity = 2600;
// How long the one-shot start shows what became of its report.
constexpr ULONGLONG kOneShotOutcomeMilliseconds = 3000;

}  // namespace

// The pictures are loaded once and kept for the object's whole life, because the dialog and the
// about box only borrow the handles. A failed load leaves null, which the destructor skips.
WinMainDialog::WinMainDialog(HINSTANCE instance) : m_instance(instance) {
  m_hIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), 0));
  m_hSmallIcon = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(IDR_MAINFRAME), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  // The about box's banners; a banner that does not load leaves its button
  // without a picture.
  m_makerLinkBitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(IDB_MAKER_LINK));
  m_developerLinkBitmap = LoadBitmapW(instance, MAKEINTRESOURCEW(IDB_DEVELOPER_LINK));
}

// The icons were loaded without LR_SHARED, so they must be destroyed here. Icons need DestroyIcon,
// bitmaps DeleteObject.
WinMainDialog::~WinMainDialog() {
  if (m_makerLinkBitmap != nullptr) DeleteObject(m_makerLinkBitmap);
  if (m_developerLinkBitmap != nullptr) DeleteObject(m_developerLinkBitmap);
  if (m_hIcon != nullptr) DestroyIcon(m_hIcon);
  if (m_hSmallIcon != nullptr) DestroyIcon(m_hSmallIcon);
}

// The object's address travels as the creation parameter and comes back as lParam of
// WM_INITDIALOG. The object must therefore stay in place until this returns.
INT_PTR WinMainDialog::DoModal() {
  return DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_NELVARIN_DIALOG), nullptr, DialogProc,
                         reinterpret_cast<LPARAM>(this));
}

INT_PTR CALLBACK WinMainDialog::DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  WinMainDialog* self;
  if (message == WM_INITDIALOG) {
    self = reinterpret_cast<WinMainDialog*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    self->m_hwnd = hwnd;
  } else {
    self = reinterpret_cast<WinMainDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  }
  // Messages such as WM_SETFONT arrive before WM_INITDIALOG has stored the pointer; they get the
  // default handling.
  if (self == nullptr) return FALSE;
  INT_PTR result = self->HandleMessage(message, wParam, lParam);
  // WM_NCDESTROY is the last message a window gets. Clearing the handle after handling it lets
  // BringToForeground and EndDialog see that there is no window any more.
  if (message == WM_NCDESTROY) self->m_hwnd = nullptr;
  return result;
}

// TRUE means the message is dealt with, FALSE leaves it to the dialog manager's default handling.
// WM_QUERYDRAGICON is one of the few messages whose real result a dialog procedure returns
// directly.
INT_PTR WinMainDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return OnInitDialog();
    case WM_SYSCOMMAND:
      // Windows uses the low four bits of a system command itself, so they are masked off before
      // comparing: 0xF063 becomes 0xF060, SC_CLOSE. This also catches a close that comes from the
      // taskbar, which FilterBusyInput lets through.
      if (m_batch.Busy() && (wParam & 0xFFF0) == SC_CLOSE) {
        RequestCancel();
        return TRUE;
      }
      if (static_cast<int>(wParam & 0xFFF0) == kAboutMenuCommand) {
        ShowAboutBox();
        return TRUE;
      }
      return FALSE;
    case WM_PAINT:
      // Only the minimised window is painted by hand; otherwise the default handling has to paint.
      if (!IsIconic(m_hwnd)) return FALSE;
      OnPaint();
      return TRUE;
    case WM_QUERYDRAGICON:
      return reinterpret_cast<INT_PTR>(m_hIcon);
    case WM_DROPFILES:
      // PumpMessages already discards queued drops during a batch; this covers one dispatched by
      // another message loop, such as a message box's. The handle has to be released even when the
      // files are not used.
      if (m_batch.Busy()) {
        // One batch at a time.
        DragFinish(reinterpret_cast<HDROP>(wParam));
        return TRUE;
      }
      OnDropFiles(reinterpret_cast<HDROP>(wParam));
      return TRUE;
    case WM_SETCURSOR:
      if (m_waitCursor > 0) {
        SetCursor(LoadCursorW(nullptr, IDC_WAIT));
        // For WM_SETCURSOR the result goes through DWLP_MSGRESULT. TRUE there stops further
        // handling, which would otherwise put the control's own cursor back at the next mouse
        // move.
        SetWindowLongPtrW(m_hwnd, DWLP_MSGRESULT, TRUE);
        return TRUE;
      }
      return FALSE;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam), HIWORD(wParam));
      return TRUE;
    case WM_CONTEXTMENU:
      if (!m_batch.Busy()) {
        // Screen coordinates are signed: left of the primary monitor they are negative, and the
        // keyboard sends -1. Without the cast to short, 0xFFFF would arrive as 65535 and
        // OnContextMenu would miss its keyboard case.
        OnContextMenu(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
      }
      return TRUE;
    default:
      return FALSE;
  }
}

// The owner is set first and the logic runs last, because the logic may show messages or end the
// dialog from inside this call. By then the message boxes, the menu and the icons must be ready.
BOOL WinMainDialog::OnInitDialog() {
  m_boxes.SetOwner(m_hwnd);
  if (HMENU menu = GetSystemMenu(m_hwnd, FALSE)) {
    wchar_t text[256] = {};
    if (LoadStringW(m_instance, IDS_ABOUTBOX, text, 256) > 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      AppendMenuW(menu, MF_STRING, kAboutMenuCommand, text);
    }
  }
  SendMessageW(m_hwnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageW(m_hwnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(m_hSmallIcon));
  // The controls, the folder label and, with a path on the command line, the
  // one-shot processing, which ends the dialog before it is ever shown.
  if (m_logic != nullptr) m_logic->OnInitDialog();
  return TRUE;
}

// Enter, Esc and the close box arrive as IDOK or IDCANCEL, so these are settled before the
// notification code is looked at. During a batch IDOK is swallowed.
void WinMainDialog::OnCommand(int id, int code) {
  if (id == IDOK || id == IDCANCEL) {
    // During a batch, closing the dialog asks the batch to stop.
    if (m_batch.Busy()) {
      if (id == IDCANCEL) RequestCancel();
      return;
    }
    EndDialog();
    return;
  }
  if (code != BN_CLICKED || m_logic == nullptr) return;
  // An id that belongs to no known control gives an empty optional and is ignored.
  if (auto control = ControlIdFromInt(id)) m_logic->OnClicked(*control);
}

void WinMainDialog::OnContextMenu(int x, int y) {
  if (m_logic == nullptr) return;
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return;
  const std::wstring about = ToWide(kAboutMenuText);
  const std::wstring undo = ToWide(kUndoMenuText);
  const std::wstring monthPage = ToWide(kMonthPageMenuText);
  AppendMenuW(menu, MF_STRING, kAboutMenuCommand, about.c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(menu, MF_STRING, IDM_MONTH_PAGE, monthPage.c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  // Grey when every run kept is taken back already.
  AppendMenuW(menu, MF_STRING | (m_logic->CanUndoLastRun() ? MF_ENABLED : MF_GRAYED), IDM_UNDO_LAST_RUN,
              undo.c_str());
  if (x == -1 && y == -1) {
    // Shift+F10 or the menu key: at the window's top left corner.
    RECT own;
    GetWindowRect(m_hwnd, &own);
    x = own.left;
    y = own.top;
  }
  // TPM_RETURNCMD hands the chosen id back here instead of sending WM_COMMAND, so OnCommand does
  // not see it. Dismissing the menu gives 0, which matches no branch below.
  const int command = static_cast<int>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, x, y, 0, m_hwnd, nullptr));
  DestroyMenu(menu);
  if (command == kAboutMenuCommand) {
    ShowAboutBox();
  } else if (command == IDM_MONTH_PAGE) {
    m_logic->OnShowMonthPage();
  } else if (command == IDM_UNDO_LAST_RUN) {
    m_logic->OnUndoLastRun();
  }
}

namespace {

// Opens the folder dialog at the folder it was given.
int CALLBACK BrowseStart(HWND hwnd, UINT message, LPARAM, LPARAM start) {
  // The selection can be set only once the dialog reports that it is initialised. TRUE says that
  // start points to a path string, not to an item id list.
  if (message == BFFM_INITIALIZED && start != 0) SendMessageW(hwnd, BFFM_SETSELECTIONW, TRUE, start);
  return 0;
}

}  // namespace

// Returns nothing when the user cancels and also when the chosen item has no file system path. The
// new dialog style needs COM initialised on this thread.
std::optional<std::u16string> WinMainDialog::AskFolder(std::u16string_view startFolder) {
  const HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
  const std::wstring start = ToWide(startFolder);
  const std::wstring title = L"集計レポートを表示するフォルダ";
  BROWSEINFOW browse = {};
  browse.hwndOwner = m_hwnd;
  browse.lpszTitle = title.c_str();
  browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
  browse.lpfn = BrowseStart;
  // browse keeps bare pointers into start and title, so both strings have to live until the dialog
  // returns.
  browse.lParam = start.empty() ? 0 : reinterpret_cast<LPARAM>(start.c_str());
  std::optional<std::u16string> chosen;
  if (PIDLIST_ABSOLUTE item = SHBrowseForFolderW(&browse)) {
    wchar_t path[MAX_PATH] = {};
    if (SHGetPathFromIDListW(item, path)) chosen = std::u16string(reinterpret_cast<const char16_t*>(path));
    CoTaskMemFree(item);
  }
  // Success includes S_FALSE, COM being initialised already, which must be balanced too. A failed
  // call must not be, or it would undo someone else's initialisation.
  if (SUCCEEDED(com)) CoUninitialize();
  return chosen;
}

// Returns the position of the chosen month in months, or nothing when the menu is dismissed or
// cannot be made. Position 2 gets the id 33002, and subtracting 33000 gives 2 again. A preselected
// position past the end marks no entry.
std::optional<size_t> WinMainDialog::AskMonth(const std::vector<std::u16string>& months, size_t preselected) {
  // A menu of the months at the cursor, the one offered marked: one click.
  HMENU menu = CreatePopupMenu();
  if (menu == nullptr) return std::nullopt;
  const std::wstring title = L"集計レポートを表示する月:";
  AppendMenuW(menu, MF_STRING | MF_GRAYED, 0, title.c_str());
  AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < months.size(); ++i) {
    const std::wstring name = ToWide(months[i]);
    AppendMenuW(menu, MF_STRING | (i == preselected ? MF_CHECKED : 0u), IDM_MONTH_FIRST + static_cast<UINT>(i),
                name.c_str());
  }
  if (preselected < months.size()) SetMenuDefaultItem(menu, IDM_MONTH_FIRST + static_cast<UINT>(preselected), FALSE);
  POINT at;
  GetCursorPos(&at);
  const int command = static_cast<int>(
      TrackPopupMenu(menu, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY, at.x, at.y, 0, m_hwnd, nullptr));
  DestroyMenu(menu);
  // A dismissed menu returns 0, which lies below the first month's id.
  if (command < IDM_MONTH_FIRST || command >= IDM_MONTH_FIRST + static_cast<int>(months.size())) return std::nullopt;
  return static_cast<size_t>(command - IDM_MONTH_FIRST);
}

// BeginPaint and EndPaint must both run, or the window stays marked for painting and WM_PAINT
// keeps coming. The added 1 rounds an odd remainder up: 5 spare pixels put the icon at 3, not 2.
void WinMainDialog::OnPaint() {
  PAINTSTRUCT paint;
  HDC dc = BeginPaint(m_hwnd, &paint);
  SendMessageW(m_hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
  RECT client;
  GetClientRect(m_hwnd, &client);
  const int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
  DrawIcon(dc, x, y, m_hIcon);
  EndPaint(m_hwnd, &paint);
}

void WinMainDialog::OnDropFiles(HDROP drop) {
  std::vector<std::u16string> paths;
  // The index 0xFFFFFFFF asks for the number of files instead of a name.
  const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
  for (UINT i = 0; i < count; ++i) {
    wchar_t path[kDropPathCapacity] = {};
    const UINT length = DragQueryFileW(drop, i, path, kDropPathCapacity);
    if (length == 0 || length >= kDropPathCapacity) continue;
    paths.emplace_back(reinterpret_cast<const char16_t*>(path), length);
  }
  // The paths are copied by now, so the handle is released before the early return and before a
  // batch that may take long.
  DragFinish(drop);
  if (m_logic == nullptr || paths.empty()) return;
  // The batch runs inside this handler; the dialog takes no input until it
  // is over but a click on its close box (FilterBusyInput), while repaints
  // go through (KeepResponsive, ShowProgress, CancelRequested). It stays
  // enabled, as a disabled window's close box does nothing.
  m_batch.Begin();
  m_logic->OnDropFiles(paths);
  m_batch.End();
  // ShowProgress closes the window when the last report is done; this covers a batch that ended
  // sooner. Closing twice does no harm.
  CloseProgressWindow();
  SetForegroundWindow(m_hwnd);
}

MessageAnswer WinMainDialog::ShowMessage(MessageKind kind, std::u16string_view text) {
  return m_boxes.ShowMessage(kind, text);
}

// The binding tables pair each control with a member of ControlValues. A radio group yields the
// marked button's position, or -1 when none is marked. The ids of a group must be consecutive: in
// a group starting at 1008, a mark on 1009 gives 1.
ControlValues WinMainDialog::ReadControls() {
  ControlValues values;
  for (const CheckBoxBinding& box : kCheckBoxes) {
    values.*box.value = IsDlgButtonChecked(m_hwnd, ToInt(box.id)) == BST_CHECKED ? 1 : 0;
  }
  for (const RadioGroupBinding& group : kRadioGroups) {
    values.*group.value = -1;
    for (int i = 0; i < group.count; ++i) {
      if (IsDlgButtonChecked(m_hwnd, ToInt(group.first) + i) == BST_CHECKED) {
        values.*group.value = i;
        break;
      }
    }
  }
  return values;
}

void WinMainDialog::WriteControls(const ControlValues& values) {
  for (const CheckBoxBinding& box : kCheckBoxes) {
    CheckDlgButton(m_hwnd, ToInt(box.id), values.*box.value != 0 ? BST_CHECKED : BST_UNCHECKED);
  }
  // A value outside the group (-1 among them) selects no button.
  for (const RadioGroupBinding& group : kRadioGroups) {
    // Each button of the group is written, not just the chosen one, because CheckDlgButton does
    // not clear its neighbours.
    for (int i = 0; i < group.count; ++i) {
      CheckDlgButton(m_hwnd, ToInt(group.first) + i, values.*group.value == i ? BST_CHECKED : BST_UNCHECKED);
    }
  }
}

void WinMainDialog::SetFolderLabel(std::u16string_view text) {
  const std::wstring wide = ToWide(text);
  SetDlgItemTextW(m_hwnd, ToInt(ControlId::kAtsFolder), wide.c_str());
}

std::optional<std::u16string> WinMainDialog::AskOpenFile(std::u16string_view filter,
                                                         std::u16string_view startFolder) {
  // "desc|pattern|...||" becomes the NUL-separated list the dialog takes.
  std::wstring filters = ToWide(filter);
  for (wchar_t& c : filters) {
    if (c == L'|') c = L'\0';
  }
  // The list has to end in two NULs. Even a filter without closing bars, such as "PDF|*.pdf", gets
  // them: this one and the one c_str() supplies.
  filters.push_back(L'\0');
  std::wstring file(32768, L'\0');
  OPENFILENAMEW ofn = {};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = m_hwnd;
  ofn.lpstrFilter = filters.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  const std::wstring initialFolder = ToWide(startFolder);
  if (!initialFolder.empty()) ofn.lpstrInitialDir = initialFolder.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR | OFN_EXPLORER | OFN_ENABLESIZING;
  // Cancelling and a failure of the dialog look the same to the caller.
  if (!GetOpenFileNameW(&ofn)) return std::nullopt;
  // Cuts the buffer at the first NUL; otherwise the result would carry all 32768 characters.
  file.resize(wcslen(file.c_str()));
  return std::u16string(file.begin(), file.end());
}

void WinMainDialog::ShowAboutBox() {
  RunAboutBox(m_instance, m_hwnd, m_makerLinkBitmap, m_developerLinkBitmap);
}

// Calls may nest: the wait cursor stays until as many EndWaitCursor calls have come. WM_SETCURSOR
// reads the same counter to keep the cursor while the mouse moves.
void WinMainDialog::BeginWaitCursor() {
  ++m_waitCursor;
  SetCursor(LoadCursorW(nullptr, IDC_WAIT));
}

void WinMainDialog::EndWaitCursor() {
  // An EndWaitCursor without its partner leaves the counter at 0 instead of making it negative,
  // which would swallow the next BeginWaitCursor.
  if (m_waitCursor > 0) --m_waitCursor;
  if (m_waitCursor == 0) {
    POINT point;
    GetCursorPos(&point);
    // The cursor the window under it wants, as on the next mouse move.
    SetCursorPos(point.x, point.y);
    SetCursor(LoadCursorW(nullptr, IDC_ARROW));
  }
}

void WinMainDialog::BringToForeground() {
  if (m_hwnd != nullptr) SetForegroundWindow(m_hwnd);
}

// index counts from 0. With a total of 3, the values 0, 1 and 2 show the window and 3 closes it; a
// total of 0 closes it at once. The messages are pumped so that the change is painted before the
// caller goes on working.
void WinMainDialog::ShowProgress(int index, int total, std::u16string_view file) {
  if (index >= total) {
    CloseProgressWindow();
    PumpMessages();
    return;
  }
  m_batch.Update(index, total, file);
  ShowProgressWindow(ToWide(m_batch.Text()), index, total);
  PumpMessages();
}

void WinMainDialog::BeginOneShot(std::u16string_view file) {
  ShowProgressWindow(ToWide(BatchProgress::OneShotText(file)), 0, 1);
  // One report, nothing to stop: no キャンセル, no close box.
  if (m_progress != nullptr) {
    ShowWindow(GetDlgItem(m_progress, IDCANCEL), SW_HIDE);
    if (HMENU menu = GetSystemMenu(m_progress, FALSE)) DeleteMenu(menu, SC_CLOSE, MF_BYCOMMAND);
    SetWindowLongPtrW(m_progress, GWL_STYLE, GetWindowLongPtrW(m_progress, GWL_STYLE) & ~WS_SYSMENU);
    // The button row is 21 dialog units high, and MapDialogRect turns that into pixels for the
    // dialog's font: with a base height of 16 it is 21 * 16 / 8 = 42. The row is taken off at each
    // call, so this needs a newly made window. SWP_FRAMECHANGED makes the changed style take
    // effect.
    RECT button = {0, 0, 0, 21};
    MapDialogRect(m_progress, &button);
    RECT own;
    GetWindowRect(m_progress, &own);
    SetWindowPos(m_progress, nullptr, 0, 0, own.right - own.left, own.bottom - own.top - button.bottom,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
  PumpMessages();
}

// The window is destroyed, not hidden, so that a later batch gets a new one with its button and
// close box.
void WinMainDialog::EndOneShot() { CloseProgressWindow(); }

void WinMainDialog::ShowOneShotOutcome(std::u16string_view text) {
  // The one-shot's window once more, with the outcome, for a few seconds:
  // nobody has to click it away, and a script that starts us is not held up.
  BeginOneShot(u"");
  if (m_progress == nullptr) return;
  // The range set by BeginOneShot is 0 to 1, so position 1 fills the bar.
  SendDlgItemMessageW(m_progress, IDC_PROGRESS_BAR, PBM_SETPOS, 1, 0);
  SetDlgItemTextW(m_progress, IDC_PROGRESS_TEXT, ToWide(text).c_str());
  const ULONGLONG until = GetTickCount64() + kOneShotOutcomeMilliseconds;
  // The window needs its messages served to be painted, so the wait is cut into short sleeps. The
  // handle is tested again each time because a served message may have closed the window.
  while (m_progress != nullptr && GetTickCount64() < until) {
    PumpMessages();
    Sleep(50);
  }
  CloseProgressWindow();
}

// Only the first call creates and centres the window; later ones update it where it stands, even
// if the user has moved it. If it cannot be created, the work goes on without a display.
void WinMainDialog::ShowProgressWindow(const std::wstring& text, int index, int total) {
  if (m_progress == nullptr) {
    m_progress = CreateDialogParamW(m_instance, MAKEINTRESOURCEW(IDD_PROGRESS), m_hwnd, ProgressProc,
                                    reinterpret_cast<LPARAM>(this));
    if (m_progress == nullptr) return;
    // Centred on the main dialog, or on the screen when that is not shown.
    RECT owner = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (m_hwnd != nullptr && IsWindowVisible(m_hwnd)) GetWindowRect(m_hwnd, &owner);
    RECT own;
    GetWindowRect(m_progress, &own);
    // With an owner from 100 to 900 and a window 300 wide, the left edge is 100 + (800 - 300) / 2
    // = 350.
    SetWindowPos(m_progress, nullptr, owner.left + ((owner.right - owner.left) - (own.right - own.left)) / 2,
                 owner.top + ((owner.bottom - owner.top) - (own.bottom - own.top)) / 2, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The range goes first, because the bar limits a position to the range it has at that moment.
  SendDlgItemMessageW(m_progress, IDC_PROGRESS_BAR, PBM_SETRANGE32, 0, total);
  SendDlgItemMessageW(m_progress, IDC_PROGRESS_BAR, PBM_SETPOS, static_cast<WPARAM>(index), 0);
  SetDlgItemTextW(m_progress, IDC_PROGRESS_TEXT, text.c_str());
  ShowWindow(m_progress, SW_SHOWNOACTIVATE);
}

// Closing this window only asks for a stop; it stays up until CloseProgressWindow destroys it.
INT_PTR CALLBACK WinMainDialog::ProgressProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    return FALSE;  // the focus stays where it is
  }
  auto* self = reinterpret_cast<WinMainDialog*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (self == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND:
      // The button, Esc (IsDialogMessage) and the close box (WM_CLOSE).
      if (LOWORD(wParam) == IDCANCEL) self->RequestCancel();
      return TRUE;
    case WM_CLOSE:
      self->RequestCancel();
      return TRUE;
    default:
      return FALSE;
  }
}

// Nothing is interrupted here: the request is noted in m_batch, and the logic learns of it when it
// next calls CancelRequested. The disabled button and the new text show the user that the click
// was taken.
void WinMainDialog::RequestCancel() {
  if (!m_batch.RequestCancel() || m_progress == nullptr) return;
  EnableWindow(GetDlgItem(m_progress, IDCANCEL), FALSE);
  SetDlgItemTextW(m_progress, IDC_PROGRESS_TEXT, ToWide(m_batch.Text()).c_str());
}

bool WinMainDialog::CancelRequested() {
  // A click still in the queue counts before the next report starts.
  PumpMessages();
  return m_batch.CancelRequested();
}

// This dialog is modeless, so DestroyWindow ends it, not EndDialog. Clearing the handle allows
// repeated calls and makes ShowProgressWindow build a new window next time.
void WinMainDialog::CloseProgressWindow() {
  if (m_progress != nullptr) {
    DestroyWindow(m_progress);
    m_progress = nullptr;
  }
}

void WinMainDialog::EndDialog() {
  m_ended = true;
  // The leading :: picks the Win32 function over this method. It only marks the dialog as ended;
  // DoModal returns after the current handler has finished.
  if (m_hwnd != nullptr) ::EndDialog(m_hwnd, IDOK);
}

void WinMainDialog::KeepResponsive() { PumpMessages(); }

void WinMainDialog::PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // The quit message is posted again so that the outer modal loop still receives it; taken out
      // here, it would be lost.
      PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    // The filter must come before dispatching. A click delivered to the main dialog now would call
    // the logic again while its batch is still running.
    if (m_batch.Busy() && FilterBusyInput(msg)) continue;
    // The progress window's キャンセル, Esc and close box.
    if (m_progress != nullptr && IsDialogMessageW(m_progress, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

bool WinMainDialog::FilterBusyInput(const MSG& msg) {
  // The progress window is owned by the dialog but is not its child, so its messages pass and its
  // button keeps working.
  if (m_hwnd == nullptr || (msg.hwnd != m_hwnd && !IsChild(m_hwnd, msg.hwnd))) return false;
  const UINT m = msg.message;
  if (m == WM_NCLBUTTONDOWN && msg.wParam == HTCLOSE) {
    RequestCancel();
    return true;
  }
  // Keys, mouse messages inside and on the frame, and drops count as input. Painting, timers and
  // the rest pass through.
  const bool input = (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
                     (m >= WM_NCMOUSEMOVE && m <= WM_NCXBUTTONDBLCLK) || m == WM_DROPFILES;
  if (!input) return false;
  // A file list dropped meanwhile is let go; the user drops it again later.
  if (m == WM_DROPFILES) DragFinish(reinterpret_cast<HDROP>(msg.wParam));
  return true;
}
