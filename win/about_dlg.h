#pragma once
// The about box (dialog template 100) on plain Win32, run modally over its
// owner. The two banners belong to the caller.

#include <windows.h>

void RunAboutBox(HINSTANCE instance, HWND owner, HBITMAP makerLinkBitmap, HBITMAP developerLinkBitmap);
