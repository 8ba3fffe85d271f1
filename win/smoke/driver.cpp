// Drives Nelvarin.exe under test from outside, as a user would: finds its
// windows by caption, clicks controls, presses Esc, and photographs a window.
// Each command exits 0 on success and 1 otherwise:
//   driver wait CAPTION [MS]        the top-level window CAPTION appears
//   driver gone CAPTION [MS]        it disappears
//   driver click CAPTION ID         control ID of that window is clicked
//   driver escape CAPTION           Esc is pressed in it
//   driver closebox CAPTION         its close box is clicked
//   driver text CAPTION ID          prints the control's text (UTF-8)
//   driver shoot CAPTION FILE.png   writes the window's picture
//   driver post CLASS ID            WM_COMMAND ID is posted to the window of
//                                   that class, shown or not (a menu's choice)
//   driver title CLASS              prints that window's text (UTF-8)
//   driver drop CAPTION FILE...     the files are dropped on the window, as
//                                   from Explorer (a DROPFILES block written
//                                   into its process, WM_DROPFILES posted)
//   driver contextmenu CAPTION      the window's context menu is asked for,
//                                   as by the menu key
//   driver menukeys KEY...          once a popup menu shows, the keys (up,
//                                   down, return, escape) are pressed in it
//   driver choosefolder CAPTION TITLE FOLDER
//                                   in the folder dialog owned by window
//                                   CAPTION that shows TITLE, FOLDER is
//                                   asked for (BFFM_SETSELECTION; Wine's
//                                   dialog does not take it) and OK pressed

#include <windows.h>
#include <shlobj.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <string>
#include <vector>

namespace {

HWND FindByCaption(const wchar_t* caption) { return FindWindowW(nullptr, caption); }

HWND WaitFor(const wchar_t* caption, DWORD ms, bool present) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    HWND hwnd = FindByCaption(caption);
    if ((hwnd != nullptr && IsWindowVisible(hwnd)) == present) return present ? hwnd : HWND(1);
    if (GetTickCount64() > end) return nullptr;
    Sleep(100);
  }
}

std::string Utf8(const std::wstring& wide) {
  int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), static_cast<int>(wide.size()), out.data(), n, nullptr, nullptr);
  return out;
}

// PNG without compression: stored deflate blocks, enough for screenshots.
uint32_t Crc(const uint8_t* data, size_t size, uint32_t crc = 0) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

void Chunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data) {
  Put32(out, static_cast<uint32_t>(data.size()));
  std::vector<uint8_t> body(type, type + 4);
  body.insert(body.end(), data.begin(), data.end());
  out.insert(out.end(), body.begin(), body.end());
  Put32(out, Crc(body.data(), body.size()));
}

bool WritePng(const char* file, int width, int height, const std::vector<uint8_t>& bgra) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);
    for (int x = 0; x < width; ++x) {
      const uint8_t* p = &bgra[(static_cast<size_t>(y) * width + x) * 4];
      raw.insert(raw.end(), {p[2], p[1], p[0]});
    }
  }
  std::vector<uint8_t> z = {0x78, 0x01};
  uint32_t a = 1, b = 0;
  for (uint8_t c : raw) {
    a = (a + c) % 65521;
    b = (b + a) % 65521;
  }
  for (size_t pos = 0; pos < raw.size() || pos == 0; pos += 65535) {
    const size_t len = std::min<size_t>(65535, raw.size() - pos);
    z.push_back(pos + len >= raw.size() ? 1 : 0);
    z.insert(z.end(), {static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8), static_cast<uint8_t>(~len),
                       static_cast<uint8_t>(~len >> 8)});
    z.insert(z.end(), raw.begin() + static_cast<long>(pos), raw.begin() + static_cast<long>(pos + len));
    if (raw.empty()) break;
  }
  Put32(z, (b << 16) | a);
  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<uint8_t> header;
  Put32(header, static_cast<uint32_t>(width));
  Put32(header, static_cast<uint32_t>(height));
  header.insert(header.end(), {8, 2, 0, 0, 0});
  Chunk(png, "IHDR", header);
  Chunk(png, "IDAT", z);
  Chunk(png, "IEND", {});
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
  return static_cast<bool>(out);
}

bool Shoot(HWND hwnd, const char* file) {
  RECT r;
  GetWindowRect(hwnd, &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return false;
  HDC screen = GetDC(nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = w;
  info.bmiHeader.biHeight = -h;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  void* bits = nullptr;
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HGDIOBJ old = SelectObject(mem, bitmap);
  BitBlt(mem, 0, 0, w, h, screen, r.left, r.top, SRCCOPY);
  GdiFlush();
  std::vector<uint8_t> pixels(static_cast<const uint8_t*>(bits), static_cast<const uint8_t*>(bits) + size_t(w) * h * 4);
  SelectObject(mem, old);
  DeleteObject(bitmap);
  DeleteDC(mem);
  ReleaseDC(nullptr, screen);
  return WritePng(file, w, h, pixels);
}

// Writes bytes into the process of window hwnd; the address there, or null.
void* WriteIntoProcessOf(HWND hwnd, const void* bytes, size_t size) {
  DWORD pid = 0;
  GetWindowThreadProcessId(hwnd, &pid);
  HANDLE process = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, pid);
  if (process == nullptr) return nullptr;
  // Page-aligned memory passes as a fixed global block in DragQueryFileW.
  void* remote = VirtualAllocEx(process, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
  const bool written = remote != nullptr && WriteProcessMemory(process, remote, bytes, size, nullptr);
  CloseHandle(process);
  return written ? remote : nullptr;
}

// A visible top-level window owned by owner with a child that shows text.
struct OwnedSearch {
  HWND owner;
  const wchar_t* text;
  HWND found;
};

BOOL CALLBACK ChildShowsText(HWND child, LPARAM param) {
  auto* search = reinterpret_cast<OwnedSearch*>(param);
  wchar_t text[1024] = {};
  GetWindowTextW(child, text, 1024);
  if (std::wcscmp(text, search->text) != 0) return TRUE;
  search->found = child;
  return FALSE;
}

BOOL CALLBACK OwnedWindowShowingText(HWND hwnd, LPARAM param) {
  auto* search = reinterpret_cast<OwnedSearch*>(param);
  if (GetWindow(hwnd, GW_OWNER) != search->owner || !IsWindowVisible(hwnd)) return TRUE;
  OwnedSearch inside{hwnd, search->text, nullptr};
  EnumChildWindows(hwnd, ChildShowsText, reinterpret_cast<LPARAM>(&inside));
  if (inside.found == nullptr) return TRUE;
  search->found = hwnd;
  return FALSE;
}

HWND WaitForOwned(HWND owner, const wchar_t* text, DWORD ms) {
  const ULONGLONG end = GetTickCount64() + ms;
  for (;;) {
    OwnedSearch search{owner, text, nullptr};
    EnumWindows(OwnedWindowShowingText, reinterpret_cast<LPARAM>(&search));
    if (search.found != nullptr) return search.found;
    if (GetTickCount64() > end) return nullptr;
    Sleep(100);
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc < 3) return 2;
  const std::wstring command = argv[1];
  const wchar_t* caption = argv[2];
  const DWORD ms = argc > 3 ? static_cast<DWORD>(_wtoi(argv[3])) : 20000;
  if (command == L"post" && argc > 3) {
    HWND target = FindWindowW(caption, nullptr);
    return target != nullptr && PostMessageW(target, WM_COMMAND, static_cast<WPARAM>(_wtoi(argv[3])), 0) ? 0 : 1;
  }
  if (command == L"title") {
    HWND target = FindWindowW(caption, nullptr);
    if (target == nullptr) return 1;
    wchar_t text[1024] = {};
    GetWindowTextW(target, text, 1024);
    std::fputs((Utf8(text) + "\n").c_str(), stdout);
    return 0;
  }
  if (command == L"menukeys") {
    // A popup menu is a top-level window of the system's menu class; it
    // takes the keys from its thread's queue while it tracks.
    const ULONGLONG end = GetTickCount64() + 20000;
    HWND menu = nullptr;
    while ((menu = FindWindowW(L"#32768", nullptr)) == nullptr || !IsWindowVisible(menu)) {
      if (GetTickCount64() > end) return 1;
      Sleep(100);
    }
    for (int i = 2; i < argc; ++i) {
      const std::wstring key = argv[i];
      const WPARAM vk = key == L"up"       ? VK_UP
                        : key == L"down"   ? VK_DOWN
                        : key == L"return" ? VK_RETURN
                        : key == L"escape" ? VK_ESCAPE
                                           : 0;
      if (vk == 0) return 2;
      PostMessageW(menu, WM_KEYDOWN, vk, 0);
      PostMessageW(menu, WM_KEYUP, vk, 0);
    }
    return 0;
  }
  if (command == L"wait") return WaitFor(caption, ms, true) != nullptr ? 0 : 1;
  if (command == L"gone") return WaitFor(caption, ms, false) != nullptr ? 0 : 1;
  HWND hwnd = WaitFor(caption, 20000, true);
  if (hwnd == nullptr) return 1;
  if (command == L"click" && argc > 3) {
    HWND control = GetDlgItem(hwnd, _wtoi(argv[3]));
    if (control == nullptr) return 1;
    // Posted, so that a modal window the click opens does not hold us.
    return PostMessageW(control, BM_CLICK, 0, 0) ? 0 : 1;
  }
  if (command == L"contextmenu") {
    // (-1, -1): from the keyboard, so the menu opens at the window.
    return PostMessageW(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(-1, -1)) ? 0 : 1;
  }
  if (command == L"choosefolder" && argc > 4) {
    HWND dialog = WaitForOwned(hwnd, argv[3], 20000);
    if (dialog == nullptr) return 1;
    // The dialog reads the path in its own process: the text goes there.
    const std::wstring folder = argv[4];
    void* remote = WriteIntoProcessOf(dialog, folder.c_str(), (folder.size() + 1) * sizeof(wchar_t));
    if (remote == nullptr) return 1;
    SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(remote));
    return PostMessageW(dialog, WM_COMMAND, IDOK, 0) ? 0 : 1;
  }
  if (command == L"escape") {
    PostMessageW(hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    PostMessageW(hwnd, WM_KEYUP, VK_ESCAPE, 0);
    return 0;
  }
  if (command == L"closebox") {
    // What a click on the close box puts in the window's queue.
    RECT r;
    GetWindowRect(hwnd, &r);
    const LPARAM at = MAKELPARAM(r.right - 8, r.top + 8);
    PostMessageW(hwnd, WM_NCLBUTTONDOWN, HTCLOSE, at);
    PostMessageW(hwnd, WM_NCLBUTTONUP, HTCLOSE, at);
    return 0;
  }
  if (command == L"text" && argc > 3) {
    wchar_t text[4096] = {};
    GetDlgItemTextW(hwnd, _wtoi(argv[3]), text, 4096);
    std::fputs((Utf8(text) + "\n").c_str(), stdout);
    return 0;
  }
  if (command == L"drop" && argc > 3) {
    std::wstring list;
    for (int i = 3; i < argc; ++i) {
      list += argv[i];
      list.push_back(L'\0');
    }
    list.push_back(L'\0');
    std::vector<char> block(sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    DROPFILES header = {};
    header.pFiles = sizeof(DROPFILES);
    header.fWide = TRUE;
    std::memcpy(block.data(), &header, sizeof header);
    std::memcpy(block.data() + sizeof header, list.data(), list.size() * sizeof(wchar_t));
    void* remote = WriteIntoProcessOf(hwnd, block.data(), block.size());
    if (remote == nullptr) return 1;
    return PostMessageW(hwnd, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0) ? 0 : 1;
  }
  if (command == L"shoot" && argc > 3) {
    const std::string file = Utf8(argv[3]);
    SetForegroundWindow(hwnd);
    Sleep(500);
    return Shoot(hwnd, file.c_str()) ? 0 : 1;
  }
  return 2;
}
