#include "win/about_dlg.h"

#include <algorithm>

#include "app/about_links.h"
#include "app/message_box.h"
#include "process/launch.h"
#include "win/resource.h"
#include "win/win_message_boxes.h"

namespace {

struct AboutBox {
  HBITMAP makerLinkBitmap;
  HBITMAP developerLinkBitmap;
};

SIZE BitmapSize(HBITMAP bitmap) {
  BITMAP info = {};
  if (bitmap == nullptr || GetObjectW(bitmap, sizeof info, &info) == 0) return SIZE{0, 0};
  return SIZE{info.bmWidth, info.bmHeight};
}

// The button shows the bitmap and takes its size, its top-left corner where
// the caller says.
void PlaceBanner(HWND dialog, int id, HBITMAP bitmap, POINT topLeft) {
  HWND button = GetDlgItem(dialog, id);
  if (button == nullptr || bitmap == nullptr) return;
  SendMessageW(button, BM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  const SIZE size = BitmapSize(bitmap);
  SetWindowPos(button, nullptr, topLeft.x, topLeft.y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
}

RECT ClientRectOf(HWND dialog, int id) {
  RECT rect = {};
  GetWindowRect(GetDlgItem(dialog, id), &rect);
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

// The gap in pixels between the two banners.
constexpr int kBannerGap = 15;

void OnInitDialog(HWND dialog, const AboutBox& box) {
  const RECT maker = ClientRectOf(dialog, IDC_MAKER_LINK);
  PlaceBanner(dialog, IDC_MAKER_LINK, box.makerLinkBitmap, POINT{maker.left, maker.top});
  const SIZE makerSize = BitmapSize(box.makerLinkBitmap);
  PlaceBanner(dialog, IDC_DEVELOPER_LINK, box.developerLinkBitmap,
              POINT{maker.left + makerSize.cx + kBannerGap, maker.top});

  // The banners keep their pixels while the box is measured in dialog units:
  // where they run past the box, it grows so that nothing is cut, with the
  // left margin on the right and below.
  const RECT developer = ClientRectOf(dialog, IDC_DEVELOPER_LINK);
  RECT client;
  GetClientRect(dialog, &client);
  const int needWidth = developer.right + maker.left;
  const int needHeight = developer.bottom + maker.left;
  if (needWidth > client.right || needHeight > client.bottom) {
    RECT frame;
    GetWindowRect(dialog, &frame);
    const int growX = std::max(0, needWidth - static_cast<int>(client.right));
    const int growY = std::max(0, needHeight - static_cast<int>(client.bottom));
    SetWindowPos(dialog, nullptr, 0, 0, frame.right - frame.left + growX, frame.bottom - frame.top + growY,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// The question's box belongs to the about box, which stays open.
void OpenAfterAsking(HWND dialog, std::u16string_view question, const char* address) {
  WinMessageBoxes boxes(dialog);
  if (boxes.ShowMessage(MessageKind::kQuestion, question) == MessageAnswer::kOk) ShellOpen(address);
}

INT_PTR CALLBACK AboutProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    OnInitDialog(dialog, *reinterpret_cast<AboutBox*>(lParam));
    return TRUE;
  }
  auto* box = reinterpret_cast<AboutBox*>(GetWindowLongPtrW(dialog, DWLP_USER));
  if (box == nullptr || message != WM_COMMAND) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
    case IDCANCEL:
      EndDialog(dialog, LOWORD(wParam));
      return TRUE;
    case IDC_MAKER_LINK:
      OpenAfterAsking(dialog, u"インターネットに接続して、コルタ計測室のWebを表示します。\nよろしいですか？",
                      kMakerWebAddress);
      return TRUE;
    case IDC_DEVELOPER_LINK:
      OpenAfterAsking(dialog, u"インターネットに接続して、ミルテのWebを表示します。\nよろしいですか？",
                      kDeveloperWebAddress);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void RunAboutBox(HINSTANCE instance, HWND owner, HBITMAP makerLinkBitmap, HBITMAP developerLinkBitmap) {
  AboutBox box{makerLinkBitmap, developerLinkBitmap};
  DialogBoxParamW(instance, MAKEINTRESOURCEW(IDD_ABOUTBOX), owner, AboutProc, reinterpret_cast<LPARAM>(&box));
}
