/* The floor for the snow under Wine: a plain Win32 program that does only the window
 * work of pinewick's flakes, the way pinewick does it, and nothing else.
 *
 *   win32_mover [flakes|lights|all] [--region] [--direct] [--beat] [--count N]
 *
 * flakes (default): N (20) tiny topmost popup windows (1 pixel square, one in five 2),
 *   each stepping on its own 100 ms timer as a flake steps (a pixel down, a wandering
 *   sideways drift, wrapping inside a 49 x 52 area); the timers share one system timer
 *   set for the earliest due, ticks due within 8 ms run in one wake-up and that
 *   wake-up's moves go out in one BeginDeferWindowPos batch.
 * lights: one 43 x 46 topmost window whose 12 6 x 6 "lights" each flip on a period of
 *   their own (400 to 580 ms); one system timer set for the next flip, each flip
 *   copied into the window's DIB and only its rectangle invalidated and painted.
 * all: both.
 * --region: each flake window gets a window region of its own size as well.
 * --direct: a light is drawn through GetDC instead of invalidated and painted.
 * --beat: every flake's timer starts on one beat (their first due times one value), so
 *   that all flakes step in one wake-up; without it each is due 100 ms after its window
 *   was made, as the windows are made one after another.
 */
#ifndef UNICODE
#define UNICODE
#endif
#include <windows.h>

#include <math.h>
#include <stdlib.h>
#include <string.h>

#define MAX_FLAKES 200
#define LIGHTS 12
#define SLACK_MS 8
#define WAKE_TIMER 1

typedef struct {
    HWND hwnd;
    int size;
    double x, y;
    double xi, xie, xis;
    ULONGLONG due;
    int moved, resized;
} Flake;

typedef struct {
    int x, y;
    int period, phase;
    ULONGLONG due;
} Light;

static Flake flakes[MAX_FLAKES];
static int flakeCount = 20;
static Light lights[LIGHTS];
static int useFlakes = 1, useLights = 0, useRegion = 0, useDirect = 0, useBeat = 0;
static HWND host, tree;
static HDC treeDc;
static UINT32* treeBits;
static HBRUSH flakeBrush;
static const int areaLeft = 600, areaTop = 500, areaWidth = 49, areaHeight = 52;
static const int treeWidth = 43, treeHeight = 46;

static double Rnd(void) { return rand() / (RAND_MAX + 1.0); }

static void SeedFlake(Flake* f) {
    f->size = (int)(5 * Rnd()) == 1 ? 2 : 1;
    f->x = areaLeft + floor(Rnd() * areaWidth);
    f->y = areaTop + floor(Rnd() * areaHeight);
    f->xi = floor(100 * Rnd()) / 1000;
    f->xie = floor(36 * Rnd() + 18);
    f->xis = f->xie - floor(18 * Rnd());
}

/* The flake's step in pixels (its drift is 20 to 50 twips of 15 a pixel). */
static void StepFlake(Flake* f) {
    f->xis += f->xi;
    if (f->xis > f->xie) {
        f->xi = floor(100 * Rnd() + 30) / 10000;
        f->xie = floor(36 * Rnd() + 18);
        f->xis = f->xie - floor(18 * Rnd());
    }
    f->x += floor(30 * Rnd() + 20) / 15.0 * cos(f->xis);
    f->y += 1;
    if (f->y + f->size > areaTop + areaHeight) {
        const int size = (int)(5 * Rnd()) == 1 ? 2 : 1;
        f->x = areaLeft + floor(Rnd() * areaWidth);
        f->y = areaTop;
        f->resized = size != f->size;
        f->size = size;
    }
    if (f->x + f->size > areaLeft + areaWidth) f->x = areaLeft;
    if (f->x < areaLeft) f->x = areaLeft + areaWidth;
    f->moved = 1;
}

static void FlipLight(Light* l) {
    const UINT32 colour = l->phase ? 0xFFE040 : 0x802010;
    int x, y;
    l->phase = !l->phase;
    for (y = 0; y < 6; ++y)
        for (x = 0; x < 6; ++x) treeBits[(l->y + y) * treeWidth + l->x + x] = colour;
    if (useDirect) {
        HDC dc = GetDC(tree);
        BitBlt(dc, l->x, l->y, 6, 6, treeDc, l->x, l->y, SRCCOPY);
        ReleaseDC(tree, dc);
    } else {
        RECT r = {l->x, l->y, l->x + 6, l->y + 6};
        InvalidateRect(tree, &r, FALSE);
        UpdateWindow(tree); /* shown on the tick it changes, as pinewick shows it */
    }
}

static void Schedule(void) {
    ULONGLONG next = 0, now = GetTickCount64();
    int i;
    for (i = 0; useFlakes && i < flakeCount; ++i)
        if (!next || flakes[i].due < next) next = flakes[i].due;
    for (i = 0; useLights && i < LIGHTS; ++i)
        if (!next || lights[i].due < next) next = lights[i].due;
    SetTimer(host, WAKE_TIMER, next > now ? (UINT)(next - now) : USER_TIMER_MINIMUM, NULL);
}

static void Wake(void) {
    const ULONGLONG now = GetTickCount64();
    int i, moves = 0;
    for (i = 0; useFlakes && i < flakeCount; ++i) {
        Flake* f = &flakes[i];
        if (f->due > now + SLACK_MS) continue;
        f->due += 100;
        if (f->due <= now) f->due = now + 100;
        StepFlake(f);
        ++moves;
    }
    if (moves) {
        HDWP batch = BeginDeferWindowPos(moves);
        for (i = 0; batch && i < flakeCount; ++i) {
            if (!flakes[i].moved) continue;
            batch = DeferWindowPos(
                batch, flakes[i].hwnd, NULL, (int)flakes[i].x, (int)flakes[i].y, flakes[i].size, flakes[i].size,
                SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOOWNERZORDER | (flakes[i].resized ? 0 : SWP_NOSIZE));
            if (flakes[i].resized && useRegion)
                SetWindowRgn(flakes[i].hwnd, CreateRectRgn(0, 0, flakes[i].size, flakes[i].size), TRUE);
            flakes[i].moved = flakes[i].resized = 0;
        }
        if (batch) EndDeferWindowPos(batch);
    }
    for (i = 0; useLights && i < LIGHTS; ++i) {
        Light* l = &lights[i];
        if (l->due > now + SLACK_MS) continue;
        l->due += (ULONGLONG)l->period;
        if (l->due <= now) l->due = now + (ULONGLONG)l->period;
        FlipLight(l);
    }
    Schedule();
}

static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            if (hwnd == tree)
                BitBlt(dc, ps.rcPaint.left, ps.rcPaint.top, ps.rcPaint.right - ps.rcPaint.left,
                       ps.rcPaint.bottom - ps.rcPaint.top, treeDc, ps.rcPaint.left, ps.rcPaint.top, SRCCOPY);
            else
                FillRect(dc, &ps.rcPaint, flakeBrush);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_TIMER:
            if (hwnd == host && wp == WAKE_TIMER) {
                Wake();
                return 0;
            }
            break;
        case WM_CLOSE:
            PostQuitMessage(0);
            return 0;
    }
    return DefWindowProcW(hwnd, msg, wp, lp);
}

static HWND Popup(const wchar_t* cls, int x, int y, int w, int h) {
    HWND hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, cls, cls, WS_POPUP, x, y, w, h, NULL, NULL,
                                GetModuleHandleW(NULL), NULL);
    ShowWindow(hwnd, SW_SHOWNA);
    SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_SHOWWINDOW | SWP_NOACTIVATE);
    return hwnd;
}

static void MakeTree(void) {
    BITMAPINFO bi;
    void* bits = NULL;
    int i;
    memset(&bi, 0, sizeof(bi));
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = treeWidth;
    bi.bmiHeader.biHeight = -treeHeight;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    treeDc = CreateCompatibleDC(NULL);
    SelectObject(treeDc, CreateDIBSection(NULL, &bi, DIB_RGB_COLORS, &bits, NULL, 0));
    treeBits = (UINT32*)bits;
    for (i = 0; i < treeWidth * treeHeight; ++i) treeBits[i] = 0x106020;
    for (i = 0; i < LIGHTS; ++i) {
        lights[i].x = 4 + (i % 4) * 9;
        lights[i].y = 8 + (i / 4) * 12;
        lights[i].period = 400 + 20 * (int)(10 * Rnd());
        lights[i].due = GetTickCount64() + (ULONGLONG)lights[i].period;
    }
    tree = Popup(L"MoverTree", areaLeft + 3, areaTop + 6, treeWidth, treeHeight);
}

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE prev, PWSTR cmd, int show) {
    int argc = 0, i;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    WNDCLASSEXW wc;
    MSG msg;
    (void)prev, (void)cmd, (void)show;
    for (i = 1; i < argc; ++i) {
        if (!lstrcmpW(argv[i], L"lights"))
            useFlakes = 0, useLights = 1;
        else if (!lstrcmpW(argv[i], L"all"))
            useFlakes = 1, useLights = 1;
        else if (!lstrcmpW(argv[i], L"flakes"))
            useFlakes = 1, useLights = 0;
        else if (!lstrcmpW(argv[i], L"--region"))
            useRegion = 1;
        else if (!lstrcmpW(argv[i], L"--direct"))
            useDirect = 1;
        else if (!lstrcmpW(argv[i], L"--beat"))
            useBeat = 1;
        else if (!lstrcmpW(argv[i], L"--count") && i + 1 < argc)
            flakeCount = _wtoi(argv[++i]);
    }
    if (flakeCount < 1) flakeCount = 1;
    if (flakeCount > MAX_FLAKES) flakeCount = MAX_FLAKES;
    srand(GetTickCount());
    flakeBrush = CreateSolidBrush(RGB(230, 230, 230));
    memset(&wc, 0, sizeof(wc));
    wc.cbSize = sizeof(wc);
    wc.lpfnWndProc = Proc;
    wc.hInstance = instance;
    wc.hCursor = LoadCursorW(NULL, (LPCWSTR)IDC_ARROW);
    wc.lpszClassName = L"MoverHost";
    RegisterClassExW(&wc);
    wc.lpszClassName = L"MoverFlake";
    RegisterClassExW(&wc);
    wc.lpszClassName = L"MoverTree";
    RegisterClassExW(&wc);
    host =
        CreateWindowExW(WS_EX_TOOLWINDOW, L"MoverHost", L"MoverHost", WS_POPUP, 0, 0, 0, 0, NULL, NULL, instance, NULL);
    if (useLights) MakeTree();
    const ULONGLONG beat = GetTickCount64() + 100;
    for (i = 0; useFlakes && i < flakeCount; ++i) {
        Flake* f = &flakes[i];
        SeedFlake(f);
        f->hwnd = Popup(L"MoverFlake", (int)f->x, (int)f->y, f->size, f->size);
        if (useRegion) SetWindowRgn(f->hwnd, CreateRectRgn(0, 0, f->size, f->size), TRUE);
        f->due = useBeat ? beat : GetTickCount64() + 100;
    }
    Schedule();
    while (GetMessageW(&msg, NULL, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
