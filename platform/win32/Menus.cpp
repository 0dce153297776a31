// The pop-up menus: the system's own, built from the menu model and tracked modally.
// Where the system's menu font has no Japanese glyphs, the items are drawn here
// with a face that has them; the system still draws separators and submenu arrows
// and does the keyboard.
#include <memory>
#include <vector>

#include "platform/win32/Backend.h"
#include "platform/win32/Text.h"
#include "runtime/Texts.h"

namespace pw::win32 {

namespace {

struct DrawnItem {
    std::wstring caption;
    bool checked = false;
};

// The menu being tracked, when its items are drawn here (one at a time: it is modal).
struct DrawnMenu {
    HFONT font = nullptr;
    std::vector<std::unique_ptr<DrawnItem>> items;
};
DrawnMenu* g_drawn = nullptr;

void AllCaptions(const std::vector<MenuItemModel>& items, std::wstring& out) {
    for (const MenuItemModel& item : items) {
        out += Widen(item.caption);
        AllCaptions(item.children, out);
    }
}

void AppendItems(HMENU menu, const std::vector<MenuItemModel>& items, std::vector<int>& ids, DrawnMenu* drawn) {
    for (const MenuItemModel& item : items) {
        if (item.separator) {
            AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags = MF_STRING;
        if (item.checked) flags |= MF_CHECKED;
        if (!item.enabled) flags |= MF_GRAYED;
        const std::wstring caption = Widen(item.caption);
        const wchar_t* data = caption.c_str();
        if (drawn) {
            drawn->items.push_back(std::make_unique<DrawnItem>(DrawnItem{caption, item.checked}));
            flags = (flags & ~MF_STRING) | MF_OWNERDRAW;
            data = reinterpret_cast<const wchar_t*>(drawn->items.back().get());
        }
        if (!item.children.empty()) {
            HMENU sub = CreatePopupMenu();
            AppendItems(sub, item.children, ids, drawn);
            AppendMenuW(menu, flags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), data);
            continue;
        }
        // Command 0 means "dismissed", so commands count from 1.
        ids.push_back(item.id);
        AppendMenuW(menu, flags, ids.size(), data);
    }
}

// Room for the check mark left of the caption, and for the submenu arrow right of it.
int CheckSpace() { return GetSystemMetrics(SM_CXMENUCHECK) + 6; }

void MeasureItem(MEASUREITEMSTRUCT& mi) {
    const auto* item = reinterpret_cast<const DrawnItem*>(mi.itemData);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, g_drawn->font);
    SIZE size{};
    GetTextExtentPoint32W(dc, item->caption.c_str(), static_cast<int>(item->caption.size()), &size);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    mi.itemWidth = static_cast<UINT>(CheckSpace() + size.cx + CheckSpace());
    mi.itemHeight = static_cast<UINT>(std::max<LONG>(tm.tmHeight + 4, GetSystemMetrics(SM_CYMENUCHECK) + 2));
}

void DrawItem(const DRAWITEMSTRUCT& di) {
    const auto* item = reinterpret_cast<const DrawnItem*>(di.itemData);
    const bool selected = (di.itemState & ODS_SELECTED) != 0;
    const bool grayed = (di.itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    HDC dc = di.hDC;
    FillRect(dc, &di.rcItem, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_MENU));
    const COLORREF ink =
        grayed ? GetSysColor(COLOR_GRAYTEXT) : GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
    if (item->checked) {
        // A tick, as the system draws one, in the caption's colour.
        const int size = GetSystemMetrics(SM_CXMENUCHECK);
        const int x = di.rcItem.left + 3, y = (di.rcItem.top + di.rcItem.bottom - size) / 2;
        HPEN pen = CreatePen(PS_SOLID, std::max(1, size / 7), ink);
        HGDIOBJ oldPen = SelectObject(dc, pen);
        MoveToEx(dc, x + size / 5, y + size / 2, nullptr);
        LineTo(dc, x + size * 2 / 5, y + size * 3 / 4);
        LineTo(dc, x + size * 4 / 5, y + size / 4);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
    }
    HGDIOBJ oldFont = SelectObject(dc, g_drawn->font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, ink);
    RECT text = di.rcItem;
    text.left += CheckSpace();
    DrawTextW(dc, item->caption.c_str(), static_cast<int>(item->caption.size()), &text,
              DT_SINGLELINE | DT_LEFT | DT_VCENTER | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

// Which way each open menu went from its parent, so that a submenu goes on the same
// way while the monitor has room, as native menus do. Wine opens every submenu to the
// right where it fits, so a submenu of one that had to open to the left came back over
// the menu below it. The menus' windows (class "#32768") of this thread are seen made
// through a CBT hook and moved as they are first placed.
struct MenuWindow {
    HWND hwnd;
    WNDPROC proc;
    bool leftward;
};
struct Directions {
    HHOOK hook = nullptr;
    POINT at{};                    // where the top menu was asked for
    std::vector<MenuWindow> open;  // in the order they opened: each the parent of the next
};
Directions* g_directions = nullptr;

MenuWindow* Find(HWND hwnd) {
    if (!g_directions) return nullptr;
    for (MenuWindow& m : g_directions->open)
        if (m.hwnd == hwnd) return &m;
    return nullptr;
}

LRESULT CALLBACK MenuWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    MenuWindow* self = Find(hwnd);
    if (!self) return DefWindowProcW(hwnd, msg, wp, lp);
    const WNDPROC proc = self->proc;
    if (msg == WM_WINDOWPOSCHANGING) {
        auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
        if (!(pos->flags & SWP_NOMOVE)) {
            std::vector<MenuWindow>& open = g_directions->open;
            const std::size_t level = static_cast<std::size_t>(self - open.data());
            if (level > 0) {
                RECT parent{};
                GetWindowRect(open[level - 1].hwnd, &parent);
                // The top menu went left when the system had to put it left of the point.
                const bool parentLeftward = level == 1 ? parent.left < g_directions->at.x : open[level - 1].leftward;
                const bool wentRight = pos->x >= (parent.left + parent.right) / 2;
                self->leftward = !wentRight;
                if (parentLeftward && wentRight) {
                    // Mirrored about the parent: as far over its left edge as the
                    // system put it over the right one.
                    const int overlap = parent.right - pos->x;
                    const int x = parent.left + overlap - pos->cx;
                    MONITORINFO mi{};
                    mi.cbSize = sizeof(mi);
                    if (GetMonitorInfoW(MonitorFromRect(&parent, MONITOR_DEFAULTTONEAREST), &mi) &&
                        x >= mi.rcWork.left) {
                        pos->x = x;
                        self->leftward = true;
                    }
                }
            }
        }
    } else if (msg == WM_NCDESTROY) {
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
        g_directions->open.erase(g_directions->open.begin() + (self - g_directions->open.data()));
    }
    return CallWindowProcW(proc, hwnd, msg, wp, lp);
}

LRESULT CALLBACK MenuCreated(int code, WPARAM wp, LPARAM lp) {
    if (code == HCBT_CREATEWND && g_directions) {
        const HWND hwnd = reinterpret_cast<HWND>(wp);
        wchar_t cls[16] = {};
        GetClassNameW(hwnd, cls, 16);
        if (lstrcmpW(cls, L"#32768") == 0 && !Find(hwnd)) {
            const auto proc = reinterpret_cast<WNDPROC>(
                SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(MenuWindowProc)));
            if (proc) g_directions->open.push_back({hwnd, proc, false});
        }
    }
    return CallNextHookEx(nullptr, code, wp, lp);
}

}  // namespace

bool MenuItemMessage(UINT msg, LPARAM lp) {
    if (!g_drawn) return false;
    if (msg == WM_MEASUREITEM) {
        auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lp);
        if (mi->CtlType != ODT_MENU) return false;
        MeasureItem(*mi);
        return true;
    }
    if (msg == WM_DRAWITEM) {
        const auto* di = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
        if (di->CtlType != ODT_MENU) return false;
        DrawItem(*di);
        return true;
    }
    return false;
}

int Win32Platform::popupMenu(WindowId owner, const MenuModel& menu, Point at) {
    flush();
    std::wstring captions;
    AllCaptions(menu.items, captions);
    bool replaced = false;
    const LOGFONTW font = MenuLogFont(Language(), captions, &replaced);
    DrawnMenu drawn;
    if (replaced) drawn.font = CreateFontIndirectW(&font);
    DrawnMenu* const ours = drawn.font ? &drawn : nullptr;
    std::vector<int> ids;
    HMENU popup = CreatePopupMenu();
    AppendItems(popup, menu.items, ids, ours);
    const Win* w = find(owner);
    const HWND hwnd = w ? w->hwnd : host_;
    // NOTE(win32): the owner must be the foreground window, or a click outside
    // the menu does not close it; the WM_NULL afterwards lets it close cleanly.
    SetForegroundWindow(hwnd);
    g_drawn = ours;
    // At the point on the screen; the menu itself keeps the system's size.
    const Point p = screen().toDevice(at);
    Directions directions;
    directions.at = POINT{p.x, p.y};
    directions.hook = SetWindowsHookExW(WH_CBT, MenuCreated, nullptr, GetCurrentThreadId());
    g_directions = directions.hook ? &directions : nullptr;
    const UINT command = static_cast<UINT>(TrackPopupMenuEx(
        popup, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN | TPM_LEFTBUTTON, p.x, p.y, hwnd, nullptr));
    if (directions.hook) UnhookWindowsHookEx(directions.hook);
    // Menu windows still there keep the system's procedure.
    for (const MenuWindow& m : directions.open)
        if (IsWindow(m.hwnd)) SetWindowLongPtrW(m.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m.proc));
    g_directions = nullptr;
    g_drawn = nullptr;
    PostMessageW(hwnd, WM_NULL, 0, 0);
    DestroyMenu(popup);
    if (drawn.font) DeleteObject(drawn.font);
    if (command == 0 || command > ids.size()) return -1;
    return ids[command - 1];
}

}  // namespace pw::win32
