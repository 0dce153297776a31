// The program's icon in the notification area: a left click brings the scene up, a
// right click opens the program's menu there. Added again when Explorer starts anew.
#include "platform/win32/Backend.h"

#include <shellapi.h>

namespace pw::win32 {

namespace {

NOTIFYICONDATAW IconData(HWND host) {
    NOTIFYICONDATAW nid{};
    nid.cbSize = sizeof(nid);
    nid.hWnd = host;
    nid.uID = Win32Platform::kTrayIconId;
    return nid;
}

}  // namespace

UINT Win32Platform::TaskbarCreatedMessage() {
    static const UINT message = RegisterWindowMessageW(L"TaskbarCreated");
    return message;
}

bool Win32Platform::showTrayIcon(bool shown, const Surface&) {
    trayWanted_ = shown;
    if (!shown) {
        removeTrayIcon();
        return true;
    }
    return trayShown_ || addTrayIcon();
}

bool Win32Platform::addTrayIcon() {
    if (!host_) return false;
    TaskbarCreatedMessage();  // registered before Explorer could send it
    NOTIFYICONDATAW nid = IconData(host_);
    nid.uFlags = NIF_MESSAGE | NIF_TIP | NIF_SHOWTIP | (smallIcon_ || icon_ ? NIF_ICON : 0);
    nid.uCallbackMessage = kTrayMessage;
    nid.hIcon = smallIcon_ ? smallIcon_ : icon_;
    lstrcpynW(nid.szTip, L"Pinewick", ARRAYSIZE(nid.szTip));
    // An icon of ours still there (Explorer kept it across a restart we heard of) is
    // taken away first, or the add fails.
    Shell_NotifyIconW(NIM_DELETE, &nid);
    trayShown_ = Shell_NotifyIconW(NIM_ADD, &nid) != FALSE;
    if (!trayShown_) return false;
    // Version 4: NIN_SELECT and WM_CONTEXTMENU, the icon's id in HIWORD(lParam). Where
    // it is refused the classic mouse messages come, the id in wParam.
    nid.uVersion = NOTIFYICON_VERSION_4;
    trayVersion4_ = Shell_NotifyIconW(NIM_SETVERSION, &nid) != FALSE;
    return true;
}

void Win32Platform::removeTrayIcon() {
    if (!trayShown_) return;
    trayShown_ = false;
    NOTIFYICONDATAW nid = IconData(host_);
    Shell_NotifyIconW(NIM_DELETE, &nid);
}

void Win32Platform::trayMessage(WPARAM wp, LPARAM lp) {
    UINT event = 0;
    if (trayVersion4_) {
        if (HIWORD(lp) != kTrayIconId) return;
        event = LOWORD(lp);
    } else {
        if (wp != kTrayIconId) return;
        event = static_cast<UINT>(lp);
    }
    if (!client_ || !trayShown_) return;
    const bool activate = trayVersion4_ ? event == NIN_SELECT || event == NIN_KEYSELECT : event == WM_LBUTTONUP;
    const bool menu = trayVersion4_ ? event == WM_CONTEXTMENU : event == WM_RBUTTONUP || event == WM_CONTEXTMENU;
    if (activate) {
        client_->trayActivated();  // the scene comes above everything, the focus left where it is
    } else if (menu) {
        // Version 4 tells where: the pointer, or the icon when the keyboard asked.
        POINT at{static_cast<short>(LOWORD(wp)), static_cast<short>(HIWORD(wp))};
        if (!trayVersion4_) GetCursorPos(&at);
        trayMenu(screenDesign(at));
    }
}

void Win32Platform::trayMenu(Point at) {
    // A second click while the menu is open: the open one stays.
    if (trayMenuOpen_) return;
    trayMenuOpen_ = true;
    const MenuModel model = client_->trayMenu();
    // popupMenu makes the host the foreground window first, as a notification area
    // menu needs to close when the user clicks elsewhere.
    const int chosen = model.items.empty() ? -1 : popupMenu(0, model, at);
    trayMenuOpen_ = false;
    if (chosen >= 0 && client_) client_->trayMenuChosen(chosen);
}

}  // namespace pw::win32
