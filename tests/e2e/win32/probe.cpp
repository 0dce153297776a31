// pwprobe: looks at a running program's windows from outside, for the end-to-end
// tests under Wine. Prints one JSON object per line.
//
//   pwprobe windows [image.exe]     every top-level window of the processes with
//                                   that image name (default pinewick.exe): class,
//                                   title, rectangle, visibility, topmost, enabled,
//                                   the place in the system's z-order of every
//                                   top-level window (0: the top one) and the window
//                                   region's rectangles (null: none); and of its
//                                   thread: whether it is the thread's active window,
//                                   the class and text of the thread's focus window, whether the
//                                   thread is in a move loop or a menu
//   pwprobe menutext [--language CODE] [--menu TEXT] shot.ppm caption...
//                                   where each caption is drawn in the open pop-up
//                                   menu, by matching the caption as the menu font
//                                   the program picks for that language (default ja)
//                                   and the whole menu's captions (TEXT; default the
//                                   captions given) draws it against a screenshot (binary PPM);
//                                   with --question, in the open question box instead,
//                                   in the font its text is given (TEXT: its text and buttons);
//                                   also whether that font draws the caption's
//                                   characters as distinct glyphs (not as boxes), and
//                                   which of them it draws as its missing-glyph box;
//                                   places in the screenshot's pixels, from the
//                                   virtual screen's top-left
//   pwprobe dragfull                the system's drag-full-windows setting (0 or 1)
//   pwprobe resources file.exe      the executable's version strings, whether it has
//                                   icon 1 (and its sizes) and its manifest's text
//   pwprobe monitors                every monitor: its rectangle, work area, whether
//                                   primary, and the DPI Windows gives it
//   pwprobe endsession image.exe    ends the session for that program as a log-off
//                                   does: WM_QUERYENDSESSION to each of its top-level
//                                   windows (their answers printed), then WM_ENDSESSION
//   pwprobe setmode WIDTH HEIGHT    changes the display's resolution, as the display
//                                   settings do (ChangeDisplaySettingsEx)
//   pwprobe animation [0|1]         the client-area animation setting (the desktop's
//                                   reduce-motion wish when 0); with a value, sets it
//                                   and broadcasts the change as the control panel does
//   pwprobe session lock|unlock image.exe
//                                   posts WM_WTSSESSION_CHANGE to the program's host
//                                   window, as Windows does when the session is
//                                   locked or unlocked (Wine cannot lock a session)
//   pwprobe explorer image.exe      what a new Explorer means to the program's icon:
//                                   the notification area forgets it (NIM_DELETE for
//                                   the host window's icon) and "TaskbarCreated" is
//                                   sent to every top-level window
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shellapi.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "platform/win32/Text.h"

namespace {

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string s(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
    return s;
}

std::string Json(const std::wstring& w) {
    std::string out = "\"";
    for (char c : Narrow(w)) {
        if (c == '"' || c == '\\') out += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            continue;
        }
        out += c;
    }
    return out + "\"";
}

std::wstring Lower(std::wstring s) {
    for (auto& c : s) c = static_cast<wchar_t>(towlower(c));
    return s;
}

std::wstring ImageName(DWORD pid) {
    HANDLE p = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!p) return {};
    wchar_t path[MAX_PATH * 2];
    DWORD size = MAX_PATH * 2;
    std::wstring name;
    if (QueryFullProcessImageNameW(p, 0, path, &size)) {
        name.assign(path, size);
        const auto slash = name.find_last_of(L"\\/");
        if (slash != std::wstring::npos) name = name.substr(slash + 1);
    }
    CloseHandle(p);
    return Lower(name);
}

struct Filter {
    std::wstring image;
    std::vector<std::string> lines;
    int z = 0;  // windows enumerated so far, of every process
};

std::string RegionJson(HWND hwnd) {
    HRGN rgn = CreateRectRgn(0, 0, 0, 0);
    const int kind = GetWindowRgn(hwnd, rgn);
    std::string out = "null";
    if (kind != ERROR) {
        const DWORD size = GetRegionData(rgn, 0, nullptr);
        std::vector<std::uint8_t> buf(size);
        auto* data = reinterpret_cast<RGNDATA*>(buf.data());
        if (size && GetRegionData(rgn, size, data)) {
            const auto* r = reinterpret_cast<const RECT*>(data->Buffer);
            out = "[";
            for (DWORD i = 0; i < data->rdh.nCount; ++i) {
                char item[80];
                std::snprintf(item, sizeof item, "%s[%ld,%ld,%ld,%ld]", i ? "," : "", r[i].left, r[i].top, r[i].right,
                              r[i].bottom);
                out += item;
            }
            out += "]";
        }
    }
    DeleteObject(rgn);
    return out;
}

BOOL CALLBACK ListWindow(HWND hwnd, LPARAM lp) {
    auto& f = *reinterpret_cast<Filter*>(lp);
    const int z = f.z++;
    DWORD pid = 0;
    const DWORD thread = GetWindowThreadProcessId(hwnd, &pid);
    if (ImageName(pid) != f.image) return TRUE;
    GUITHREADINFO gui{};
    gui.cbSize = sizeof(gui);
    const bool known = GetGUIThreadInfo(thread, &gui) != 0;
    wchar_t focus[256] = {}, focusText[256] = {};
    if (known && gui.hwndFocus) {
        GetClassNameW(gui.hwndFocus, focus, 256);
        GetWindowTextW(gui.hwndFocus, focusText, 256);
    }
    wchar_t cls[256] = {};
    GetClassNameW(hwnd, cls, 256);
    wchar_t title[256] = {};
    GetWindowTextW(hwnd, title, 256);
    RECT r{};
    GetWindowRect(hwnd, &r);
    const LONG_PTR ex = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
    char head[512];
    std::snprintf(head, sizeof head,
                  ",\"rect\":[%ld,%ld,%ld,%ld],\"visible\":%s,\"topmost\":%s,\"enabled\":%s,\"toolwindow\":%s,"
                  "\"pid\":%lu,\"z\":%d,\"active\":%s,\"movesize\":%s,\"menumode\":%s,\"region\":",
                  r.left, r.top, r.right, r.bottom, IsWindowVisible(hwnd) ? "true" : "false",
                  (ex & WS_EX_TOPMOST) ? "true" : "false", IsWindowEnabled(hwnd) ? "true" : "false",
                  (ex & WS_EX_TOOLWINDOW) ? "true" : "false", static_cast<unsigned long>(pid), z,
                  known && gui.hwndActive == hwnd ? "true" : "false",
                  known && (gui.flags & GUI_INMOVESIZE) ? "true" : "false",
                  known && (gui.flags & GUI_INMENUMODE) ? "true" : "false");
    f.lines.push_back("{\"class\":" + Json(cls) + ",\"title\":" + Json(title) + head + RegionJson(hwnd) +
                      ",\"focus\":" + Json(focus) + ",\"focus_text\":" + Json(focusText) + "}");
    return TRUE;
}

int Windows(const std::wstring& image) {
    Filter f{Lower(image), {}};
    EnumWindows(ListWindow, reinterpret_cast<LPARAM>(&f));
    for (const auto& line : f.lines) std::printf("%s\n", line.c_str());
    return 0;
}

// --- the menu's captions on a screenshot ----------------------------------------

struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> px;  // 0xRRGGBB
    std::uint32_t at(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
};

bool ReadPpm(const char* path, Image& img) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> img.width >> img.height >> maxval;
    in.get();
    if (magic != "P6" || maxval != 255 || img.width <= 0 || img.height <= 0) return false;
    std::vector<unsigned char> raw(static_cast<std::size_t>(img.width) * img.height * 3);
    in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
    if (!in) return false;
    img.px.resize(static_cast<std::size_t>(img.width) * img.height);
    for (std::size_t i = 0; i < img.px.size(); ++i)
        img.px[i] = (raw[3 * i] << 16) | (raw[3 * i + 1] << 8) | raw[3 * i + 2];
    return true;
}

std::uint32_t Rgb(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

// The text as the menu draws it: the menu font, menu colours, no background fill.
// glyphIndex: the text holds glyph indices (0: the face's missing-glyph box).
// The colours of the text and its background: the menu's, or (dialog) a dialog's.
bool g_dialog = false;

Image Render(const std::wstring& text, HFONT font, bool glyphIndex = false) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE size{};
    if (glyphIndex) {
        std::vector<WORD> glyphs(text.begin(), text.end());
        GetTextExtentPointI(dc, glyphs.data(), static_cast<int>(glyphs.size()), &size);
    } else {
        GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    }
    Image img;
    img.width = size.cx + 4;
    img.height = size.cy + 4;
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = img.width;
    bi.bmiHeader.biHeight = -img.height;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HBITMAP bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ oldBmp = SelectObject(dc, bmp);
    RECT all{0, 0, img.width, img.height};
    HBRUSH bg = CreateSolidBrush(GetSysColor(g_dialog ? COLOR_BTNFACE : COLOR_MENU));
    FillRect(dc, &all, bg);
    DeleteObject(bg);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(g_dialog ? COLOR_WINDOWTEXT : COLOR_MENUTEXT));
    RECT r{2, 2, img.width, img.height};
    if (glyphIndex)
        ExtTextOutW(dc, 2, 2, ETO_GLYPH_INDEX, nullptr, text.c_str(), static_cast<UINT>(text.size()), nullptr);
    else
        DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_SINGLELINE | DT_LEFT | DT_TOP | DT_NOPREFIX);
    GdiFlush();
    img.px.assign(static_cast<const std::uint32_t*>(bits),
                  static_cast<const std::uint32_t*>(bits) + static_cast<std::size_t>(img.width) * img.height);
    for (auto& p : img.px) p &= 0xFFFFFF;
    SelectObject(dc, oldBmp);
    SelectObject(dc, oldFont);
    DeleteObject(bmp);
    DeleteDC(dc);
    return img;
}

// The ink of an image: its pixels that differ from the background, cropped to them.
struct Ink {
    int width = 0, height = 0;
    std::vector<std::pair<int, int>> points;  // relative to the crop
    std::vector<std::uint32_t> colours;
};

Ink InkOf(const Image& img, std::uint32_t background) {
    int x0 = img.width, y0 = img.height, x1 = -1, y1 = -1;
    for (int y = 0; y < img.height; ++y)
        for (int x = 0; x < img.width; ++x)
            if (img.at(x, y) != background) {
                x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    Ink ink;
    if (x1 < 0) return ink;
    ink.width = x1 - x0 + 1;
    ink.height = y1 - y0 + 1;
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (img.at(x, y) != background) {
                ink.points.emplace_back(x - x0, y - y0);
                ink.colours.push_back(img.at(x, y));
            }
    return ink;
}

bool SameInk(const Ink& a, const Ink& b) {
    return a.width == b.width && a.height == b.height && a.points == b.points && a.colours == b.colours;
}

// Every open pop-up menu (a submenu is a menu window of its own).
BOOL CALLBACK FindMenus(HWND hwnd, LPARAM lp) {
    wchar_t cls[64] = {};
    GetClassNameW(hwnd, cls, 64);
    if (std::wstring(cls) == (g_dialog ? L"#32770" : L"#32768") && IsWindowVisible(hwnd)) {
        RECT r{};
        GetWindowRect(hwnd, &r);
        reinterpret_cast<std::vector<RECT>*>(lp)->push_back(r);
    }
    return TRUE;
}

std::wstring Widen(const char* s) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, s, -1, nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, s, -1, w.data(), n);
    return w;
}

int MenuText(const std::string& language, const std::wstring& menu, const char* shot, int count, char** captions) {
    Image screen;
    if (!ReadPpm(shot, screen)) {
        std::printf("{\"error\":\"cannot read %s\"}\n", shot);
        return 2;
    }
    std::vector<RECT> menus;
    EnumWindows(FindMenus, reinterpret_cast<LPARAM>(&menus));
    if (menus.empty()) {
        std::printf("{\"error\":\"no open menu\"}\n");
        return 2;
    }
    std::string list;
    for (const RECT& r : menus) {
        char item[80];
        std::snprintf(item, sizeof item, "%s[%ld,%ld,%ld,%ld]", list.empty() ? "" : ",", r.left, r.top, r.right,
                      r.bottom);
        list += item;
    }
    std::printf("{\"menus\":[%s]}\n", list.c_str());
    std::wstring all;
    for (int c = 0; c < count; ++c) all += Widen(captions[c]);
    if (!menu.empty()) all = menu;
    LOGFONTW lf = pw::win32::MenuLogFont(language, all);
    if (g_dialog) {
        // The question's: the message font, or one with the glyphs of its text and buttons.
        NONCLIENTMETRICSW m{};
        m.cbSize = sizeof(m);
        SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0);
        lf = m.lfMessageFont;
        pw::win32::ForLanguage(lf, language, all);
    }
    HFONT font = CreateFontIndirectW(&lf);
    const std::wstring face = lf.lfFaceName;
    const std::uint32_t background = Rgb(GetSysColor(g_dialog ? COLOR_BTNFACE : COLOR_MENU));
    const Ink notdef = InkOf(Render(std::wstring(1, L'\0'), font, true), background);
    for (int c = 0; c < count; ++c) {
        const std::wstring text = Widen(captions[c]);
        const Ink want = InkOf(Render(text, font), background);
        // Tofu draws every missing character as the same box: distinct glyphs
        // for distinct characters show that the font really has them.
        std::vector<Ink> glyphs;
        bool distinct = true;
        std::wstring boxes;  // characters drawn as the missing-glyph box
        for (std::size_t k = 0; k < text.size(); ++k) {
            const wchar_t ch = text[k];
            if (text.find(ch) != k) continue;  // the same character again
            if (ch == L' ') continue;          // a blank has no ink in any face
            Ink g = InkOf(Render(std::wstring(1, ch), font), background);
            if (g.points.empty()) distinct = false;
            if (!notdef.points.empty() && SameInk(g, notdef)) boxes += ch;
            for (const Ink& other : glyphs)
                if (SameInk(other, g)) distinct = false;
            glyphs.push_back(std::move(g));
        }
        // Where in a menu's rectangle of the screenshot the caption's ink lies, exactly.
        // The screenshot starts at the virtual screen's top-left, left of or above the
        // primary monitor's (0,0) when another monitor is there.
        const int ox = GetSystemMetrics(SM_XVIRTUALSCREEN), oy = GetSystemMetrics(SM_YVIRTUALSCREEN);
        bool found = false;
        int fx = 0, fy = 0;
        for (const RECT& m : menus) {
            const int left = std::max<LONG>(0, m.left - ox), top = std::max<LONG>(0, m.top - oy);
            const int right = std::min<LONG>(screen.width, m.right - ox);
            const int bottom = std::min<LONG>(screen.height, m.bottom - oy);
            for (int y = top; !found && y + want.height <= bottom; ++y)
                for (int x = left; !found && x + want.width <= right; ++x) {
                    bool match = !want.points.empty();
                    for (std::size_t i = 0; match && i < want.points.size(); ++i)
                        match = screen.at(x + want.points[i].first, y + want.points[i].second) == want.colours[i];
                    if (match) {
                        found = true;
                        fx = x;
                        fy = y;
                    }
                }
        }
        std::printf(
            "{\"caption\":%s,\"found\":%s,\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d,"
            "\"distinct_glyphs\":%s,\"boxes\":%s,\"face\":%s}\n",
            Json(text).c_str(), found ? "true" : "false", fx, fy, want.width, want.height, distinct ? "true" : "false",
            Json(boxes).c_str(), Json(face).c_str());
    }
    DeleteObject(font);
    return 0;
}

std::wstring VersionString(const std::vector<std::uint8_t>& info, const wchar_t* name) {
    struct Translation {
        WORD language, codepage;
    }* t = nullptr;
    UINT size = 0;
    if (!VerQueryValueW(info.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&t), &size) ||
        size < sizeof(Translation))
        return {};
    wchar_t path[128];
    std::swprintf(path, 128, L"\\StringFileInfo\\%04x%04x\\%ls", t->language, t->codepage, name);
    wchar_t* value = nullptr;
    if (!VerQueryValueW(info.data(), path, reinterpret_cast<void**>(&value), &size) || !value) return {};
    return value;
}

int Resources(const wchar_t* file) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(file, &handle);
    std::vector<std::uint8_t> info(size);
    std::string out = "{";
    if (size && GetFileVersionInfoW(file, 0, size, info.data())) {
        for (const wchar_t* name : {L"ProductName", L"ProductVersion", L"FileVersion", L"OriginalFilename"})
            out += Json(name) + ":" + Json(VersionString(info, name)) + ",";
        VS_FIXEDFILEINFO* fixed = nullptr;
        UINT n = 0;
        if (VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &n) && fixed) {
            char v[64];
            std::snprintf(v, sizeof v, "\"fixed\":\"%u.%u.%u.%u\",", HIWORD(fixed->dwFileVersionMS),
                          LOWORD(fixed->dwFileVersionMS), HIWORD(fixed->dwFileVersionLS),
                          LOWORD(fixed->dwFileVersionLS));
            out += v;
        }
    }
    HMODULE m = LoadLibraryExW(file, nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    std::string icon = "null", manifest = "\"\"";
    if (m) {
        if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), RT_GROUP_ICON)) {
            // GRPICONDIR: reserved, type, count, then 14-byte entries starting with width, height.
            const auto* dir = static_cast<const std::uint8_t*>(LockResource(LoadResource(m, r)));
            const int count = dir[4] | (dir[5] << 8);
            icon = "[";
            for (int i = 0; i < count; ++i) {
                char e[32];
                std::snprintf(e, sizeof e, "%s[%d,%d]", i ? "," : "", dir[6 + 14 * i] ? dir[6 + 14 * i] : 256,
                              dir[7 + 14 * i] ? dir[7 + 14 * i] : 256);
                icon += e;
            }
            icon += "]";
        }
        if (HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(1), RT_MANIFEST)) {
            const char* text = static_cast<const char*>(LockResource(LoadResource(m, r)));
            const std::string t(text, SizeofResource(m, r));
            manifest = Json(std::wstring(t.begin(), t.end()));
        }
        FreeLibrary(m);
    }
    out += "\"icon\":" + icon + ",\"manifest\":" + manifest + "}";
    std::printf("%s\n", out.c_str());
    return 0;
}

BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    GetMonitorInfoW(monitor, &mi);
    using GetDpiForMonitorFn = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    HMODULE shcore = LoadLibraryExW(L"shcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto getDpi =
        shcore
            ? reinterpret_cast<GetDpiForMonitorFn>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))
            : nullptr;
    UINT dx = 0, dy = 0;
    if (!getDpi || FAILED(getDpi(monitor, 0, &dx, &dy))) dx = dy = 0;
    const RECT& a = mi.rcMonitor;
    const RECT& w = mi.rcWork;
    std::printf("{\"monitor\":[%ld,%ld,%ld,%ld],\"work\":[%ld,%ld,%ld,%ld],\"primary\":%s,\"dpi\":%u}\n", a.left, a.top,
                a.right, a.bottom, w.left, w.top, w.right, w.bottom,
                (mi.dwFlags & MONITORINFOF_PRIMARY) ? "true" : "false", dy);
    return TRUE;
}

int SetMode(int width, int height) {
    DEVMODEW mode{};
    mode.dmSize = sizeof(mode);
    mode.dmPelsWidth = static_cast<DWORD>(width);
    mode.dmPelsHeight = static_cast<DWORD>(height);
    mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
    const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
    std::printf("{\"result\":%ld,\"width\":%d,\"height\":%d}\n", result, GetSystemMetrics(SM_CXSCREEN),
                GetSystemMetrics(SM_CYSCREEN));
    return result == DISP_CHANGE_SUCCESSFUL ? 0 : 1;
}

}  // namespace

struct Session {
    std::wstring image;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectSessionWindow(HWND hwnd, LPARAM lp) {
    auto& s = *reinterpret_cast<Session*>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (ImageName(pid) == s.image) s.windows.push_back(hwnd);
    return TRUE;
}

int EndSession(const std::wstring& image) {
    Session s{Lower(image), {}};
    EnumWindows(CollectSessionWindow, reinterpret_cast<LPARAM>(&s));
    int yes = 0, no = 0, silent = 0;
    for (HWND hwnd : s.windows) {
        DWORD_PTR answer = 0;
        if (!SendMessageTimeoutW(hwnd, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer))
            ++silent;
        else if (answer)
            ++yes;
        else
            ++no;
    }
    // The program may end while it handles this: a window that is gone does not answer.
    for (HWND hwnd : s.windows)
        SendMessageTimeoutW(hwnd, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, nullptr);
    std::printf("{\"windows\":%zu,\"yes\":%d,\"no\":%d,\"silent\":%d}\n", s.windows.size(), yes, no, silent);
    return 0;
}

int Animation(int argc, wchar_t** argv) {
    BOOL ok = TRUE;
    if (argc > 2)
        ok = SystemParametersInfoW(SPI_SETCLIENTAREAANIMATION, 0, reinterpret_cast<void*>(INT_PTR(_wtoi(argv[2]) != 0)),
                                   SPIF_UPDATEINIFILE | SPIF_SENDCHANGE);
    BOOL on = FALSE;
    const BOOL read = SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0);
    std::printf("{\"set\":%d,\"read\":%d,\"animation\":%d}\n", ok ? 1 : 0, read ? 1 : 0, on ? 1 : 0);
    return ok && read ? 0 : 1;
}

int PostSession(const std::wstring& what, const std::wstring& image) {
    Session s{Lower(image), {}};
    EnumWindows(CollectSessionWindow, reinterpret_cast<LPARAM>(&s));
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    const WPARAM event = what == L"lock" ? 0x7 /* WTS_SESSION_LOCK */ : 0x8 /* WTS_SESSION_UNLOCK */;
    int posted = 0;
    for (HWND hwnd : s.windows) {
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        // Windows tells the window that registered for session notifications: the host.
        if (lstrcmpW(cls, L"PinewickHost") == 0 &&
            PostMessageW(hwnd, 0x02B1 /* WM_WTSSESSION_CHANGE */, event, session))
            ++posted;
    }
    std::printf("{\"posted\":%d}\n", posted);
    return posted ? 0 : 1;
}

int NewExplorer(const std::wstring& image) {
    Session s{Lower(image), {}};
    EnumWindows(CollectSessionWindow, reinterpret_cast<LPARAM>(&s));
    int forgotten = 0;
    for (HWND hwnd : s.windows) {
        wchar_t cls[64] = {};
        GetClassNameW(hwnd, cls, 64);
        if (lstrcmpW(cls, L"PinewickHost") != 0) continue;
        NOTIFYICONDATAW nid{};
        nid.cbSize = sizeof(nid);
        nid.hWnd = hwnd;
        nid.uID = 1;
        if (Shell_NotifyIconW(NIM_DELETE, &nid)) ++forgotten;
    }
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(HWND_BROADCAST, RegisterWindowMessageW(L"TaskbarCreated"), 0, 0, SMTO_ABORTIFHUNG, 5000,
                        &answer);
    std::printf("{\"forgotten\":%d}\n", forgotten);
    return forgotten ? 0 : 1;
}

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"windows";
    if (command == L"windows") return Windows(argc > 2 ? argv[2] : L"pinewick.exe");
    if (command == L"menutext" && argc > 2) {
        std::vector<std::string> utf8;
        int first = 2;
        std::string language = "ja";
        std::wstring menu;
        for (bool more = true; more && first + 2 < argc;) {
            const std::wstring option = argv[first];
            more = option == L"--language" || option == L"--menu" || option == L"--question";
            if (option == L"--language") language = Narrow(argv[first + 1]);
            if (option == L"--menu") menu = argv[first + 1];
            if (option == L"--question") {
                g_dialog = more = true;
                first -= 1;
            }
            if (more) first += 2;
        }
        for (int i = first; i < argc; ++i) utf8.push_back(Narrow(argv[i]));
        std::vector<char*> ptrs;
        for (auto& s : utf8) ptrs.push_back(s.data());
        return MenuText(language, menu, ptrs[0], static_cast<int>(ptrs.size()) - 1, ptrs.data() + 1);
    }
    if (command == L"endsession" && argc > 2) return EndSession(argv[2]);
    if (command == L"dragfull") {
        BOOL full = FALSE;
        SystemParametersInfoW(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
        std::printf("{\"dragfull\":%d}\n", full ? 1 : 0);
        return 0;
    }
    if (command == L"resources" && argc > 2) return Resources(argv[2]);
    if (command == L"monitors") return EnumDisplayMonitors(nullptr, nullptr, PrintMonitor, 0) ? 0 : 1;
    if (command == L"setmode" && argc > 3) return SetMode(_wtoi(argv[2]), _wtoi(argv[3]));
    if (command == L"animation") return Animation(argc, argv);
    if (command == L"session" && argc > 3) return PostSession(argv[2], argv[3]);
    if (command == L"explorer" && argc > 2) return NewExplorer(argv[2]);
    std::fprintf(stderr,
                 "usage: pwprobe windows [image.exe] | menutext [--language CODE] [--menu TEXT] shot.ppm caption... | "
                 "dragfull | "
                 "resources file.exe | monitors | setmode WIDTH HEIGHT | animation [0|1] | session lock|unlock "
                 "image.exe | explorer image.exe\n");
    return 2;
}
