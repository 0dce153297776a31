// The pop-up menus: the system's own, built from the menu model and tracked modally.
#include "platform/win32/Backend.h"

#include <vector>

namespace pw::win32 {

namespace {

void AppendItems(HMENU menu, const std::vector<MenuItemModel>& items, std::vector<int>& ids) {
    for (const MenuItemModel& item : items) {
        if (item.separator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING;
        if (item.checked) flags |= MF_CHECKED;
        if (!item.enabled) flags |= MF_GRAYED;
        const std::wstring caption = Widen(item.caption);
        if (!item.children.empty()) {
            HMENU sub = CreatePopupMenu();
            AppendItems(sub, item.children, ids);
            AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), caption.c_str());
            continue;
        }
        // Command 0 means "dismissed", so commands count from 1.
        ids.push_back(item.id);
        AppendMenuW(menu, flags, ids.size(), caption.c_str());
    }
}

}  // namespace

int Win32Platform::popupMenu(WindowId owner, const MenuModel& menu, Point at) {
    flush();
    std::vector<int> ids;
    HMENU popup = CreatePopupMenu();
    AppendItems(popup, menu.items, ids);
    const Win* w = find(owner);
    const HWND hwnd = w ? w->hwnd : host_;
    // NOTE(win32): the owner must be the foreground window, or a click outside
    // the menu does not close it; the WM_NULL afterwards lets it close cleanly.
    SetForegroundWindow(hwnd);
    // At the scaled point; the menu itself keeps the system's size.
    const UINT command = static_cast<UINT>(TrackPopupMenuEx(popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON,
                                                            at.x * k_, at.y * k_, hwnd, nullptr));
    PostMessageW(hwnd, WM_NULL, 0, 0);
    DestroyMenu(popup);
    if (command == 0 || command > ids.size()) return -1;
    return ids[command - 1];
}

}  // namespace pw::win32
