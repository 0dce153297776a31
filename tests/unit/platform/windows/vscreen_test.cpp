// The Win32 backend's screen coordinates on real windows under Wine: the program's
// (0,0) is the virtual screen's top-left, so a monitor left of or above the primary
// one (negative device coordinates) is as reachable as any. Run on one monitor and
// on a layout whose virtual screen starts left of and above the primary monitor
// (PW_VIRTUAL_ORIGIN says where).
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "platform/common/Scale.h"
#include "platform/win32/Win32Platform.h"

namespace pw::win32 {
namespace {

// The backend's scale is the common one.
using common::GridOrigin;
using common::ScreenMap;

struct Press {
    WindowId window = 0;
    int button = 0;
    Point at{};
};

class Recorder : public PlatformClient {
public:
    std::vector<Press> presses;
    void mouseDown(WindowId window, int button, Point screen) override { presses.push_back({window, button, screen}); }
    void timerTick(TimerId) override {}
    void closeRequested() override {}
    void flush() override {}
};

Point Origin() { return Point{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN)}; }

Rect ToRect(const RECT& r) { return Rect{r.left, r.top, r.right, r.bottom}; }

// The map at scale k: from the virtual screen's top-left, its rows laid so that the
// primary work area's bottom is a row's edge.
ScreenMap MapAt(int k) {
    const Point o = Origin();
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const Rect virtualScreen{o.x, o.y, o.x + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                             o.y + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    return ScreenMap{GridOrigin(virtualScreen, work.bottom, k), k};
}

// The device rectangle of the monitor a device point is on.
Rect MonitorAt(Point p) {
    MONITORINFO mi{};
    mi.cbSize = sizeof(mi);
    if (!GetMonitorInfoW(MonitorFromPoint(POINT{p.x, p.y}, MONITOR_DEFAULTTONULL), &mi)) return Rect{};
    return ToRect(mi.rcMonitor);
}

class Win32VirtualScreen : public ::testing::Test {
protected:
    void SetUp() override {
        platform_ = CreatePlatform();
        platform_->setClient(&client_);
        window_ = platform_->createWindow("frmVirtualScreenTest", WindowKind::Canvas);
        ASSERT_NE(window_, 0u);
        hwnd_ = FindWindowW(L"frmVirtualScreenTest", nullptr);
        ASSERT_NE(hwnd_, nullptr);
    }
    void TearDown() override { platform_->setClient(nullptr); }
    Rect deviceRect() const {
        RECT r{};
        GetWindowRect(hwnd_, &r);
        return ToRect(r);
    }
    Recorder client_;
    std::unique_ptr<Platform> platform_;
    WindowId window_ = 0;
    HWND hwnd_ = nullptr;
};

// The session has the layout it was asked for: otherwise the rest proves nothing about it.
TEST_F(Win32VirtualScreen, TheDisplayHasTheLayoutAskedFor) {
    const char* expected = std::getenv("PW_VIRTUAL_ORIGIN");
    if (!expected) {
        EXPECT_EQ(Origin(), (Point{0, 0}));
        return;
    }
    const std::string text = expected;
    const Point want{std::atoi(text.c_str()), std::atoi(text.c_str() + text.find(',') + 1)};
    EXPECT_EQ(Origin(), want);
    EXPECT_GE(GetSystemMetrics(SM_CMONITORS), 2);
    EXPECT_GT(GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CXSCREEN));
}

TEST_F(Win32VirtualScreen, TheScreenIsTheVirtualScreenAndEveryMonitorIsOnIt) {
    const Point origin = Origin();
    const int cx = GetSystemMetrics(SM_CXVIRTUALSCREEN), cy = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    for (int k : {1, 2, 3}) {
        platform_->setScale(k);
        const ScreenMap map = MapAt(k);
        EXPECT_EQ(platform_->screenWidth(), cx / k) << "k = " << k;
        EXPECT_EQ(platform_->screenHeight(), (cy - (map.origin.y - origin.y)) / k) << "k = " << k;
        const std::vector<Monitor> monitors = platform_->monitors();
        ASSERT_EQ(static_cast<int>(monitors.size()), GetSystemMetrics(SM_CMONITORS));
        int primaries = 0, left = 1 << 30, top = 1 << 30;
        for (const Monitor& m : monitors) {
            EXPECT_GE(m.area.left, 0) << "k = " << k;
            EXPECT_GE(m.area.top, 0) << "k = " << k;
            EXPECT_LE(m.area.right, platform_->screenWidth()) << "k = " << k;
            EXPECT_LE(m.area.bottom, platform_->screenHeight()) << "k = " << k;
            left = std::min(left, m.area.left);
            top = std::min(top, m.area.top);
            if (!m.primary) continue;
            ++primaries;
            // The primary monitor is where the system's (0,0) is.
            EXPECT_EQ(m.area, map.toDesign(Rect{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)}))
                << "k = " << k;
            EXPECT_EQ(m.workArea.bottom, platform_->workAreaHeight()) << "k = " << k;
        }
        EXPECT_EQ(primaries, 1) << "k = " << k;
        EXPECT_EQ(left, 0) << "k = " << k;
        EXPECT_EQ(top, 0) << "k = " << k;
    }
}

// A window the program puts on a monitor is shown on that monitor, the one left of
// the primary too, and where the program put it.
TEST_F(Win32VirtualScreen, AWindowIsShownOnTheMonitorItWasPutOn) {
    const Point origin = Origin();
    for (int k : {1, 2, 3}) {
        platform_->setScale(k);
        const ScreenMap map = MapAt(k);
        for (const Monitor& m : platform_->monitors()) {
            const Rect want{m.area.left + 3, m.area.bottom - 43, m.area.left + 33, m.area.bottom - 3};
            platform_->setWindowRect(window_, want.left, want.top, want.width(), want.height());
            const Rect shown = deviceRect();
            EXPECT_EQ(shown, map.toDevice(want)) << "k = " << k;
            const Point middle{(shown.left + shown.right) / 2, (shown.top + shown.bottom) / 2};
            EXPECT_EQ(map.toDesign(MonitorAt(middle)), m.area) << "k = " << k;
        }
    }
}

TEST_F(Win32VirtualScreen, ThePointerAndAPressInTheProgramsPixels) {
    const Point origin = Origin();
    for (int k : {1, 3}) {
        platform_->setScale(k);
        const ScreenMap map = MapAt(k);
        for (const Monitor& m : platform_->monitors()) {
            const Rect device = map.toDevice(m.area);
            const Point at{device.left + 7, device.top + 11};
            if (!SetCursorPos(at.x, at.y)) continue;
            EXPECT_EQ(platform_->cursorPos(), map.toDesign(at)) << "k = " << k;
            EXPECT_EQ(platform_->cursorPos(), (Point{m.area.left + 7 / k, m.area.top + 11 / k})) << "k = " << k;
        }
    }
    // A press on a window on the leftmost monitor, away from the window's top-left.
    platform_->setScale(2);
    const ScreenMap map = MapAt(2);
    const Rect window{4, 5, 44, 45};
    platform_->setWindowRect(window_, window.left, window.top, window.width(), window.height());
    platform_->makeTopmost(window_);
    platform_->setWindowVisible(window_, true);
    const Point at{map.toDevice(window).left + 21, map.toDevice(window).top + 13};
    ASSERT_TRUE(SetCursorPos(at.x, at.y));
    INPUT clicks[2] = {};
    clicks[0].type = clicks[1].type = INPUT_MOUSE;
    clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, clicks, sizeof(INPUT)), 2u);
    for (int i = 0; i < 200 && client_.presses.empty(); ++i) {
        platform_->doEvents();
        Sleep(10);
    }
    ASSERT_FALSE(client_.presses.empty());
    EXPECT_EQ(client_.presses[0].window, window_);
    EXPECT_EQ(client_.presses[0].button, kLeftButton);
    EXPECT_EQ(client_.presses[0].at, (Point{window.left + 10, window.top + 6}));
}

// The pop-up menu opens at the program's point, on whichever monitor that is.
TEST_F(Win32VirtualScreen, AMenuOpensAtTheProgramsPoint) {
    const Point origin = Origin();
    MenuModel menu;
    menu.name = "test";
    menu.items.push_back(MenuItemModel{1, "A"});
    menu.items.push_back(MenuItemModel{2, "B"});
    platform_->setWindowVisible(window_, true);
    for (int k : {1, 3}) {
        platform_->setScale(k);
        const ScreenMap map = MapAt(k);
        // The leftmost monitor: the one with negative device coordinates, if any.
        Monitor m = platform_->monitors().front();
        for (const Monitor& each : platform_->monitors())
            if (each.area.left < m.area.left) m = each;
        const Point at{m.area.left + 10, m.area.top + 10};
        // The menu is modal: another thread finds it, notes where it is and closes it.
        std::atomic<bool> found{false};
        RECT shown{};
        const HWND owner = hwnd_;
        std::thread watcher([&] {
            for (int i = 0; i < 500 && !found; ++i) {
                const HWND popup = FindWindowW(L"#32768", nullptr);
                if (popup && IsWindowVisible(popup)) {
                    GetWindowRect(popup, &shown);
                    found = true;
                } else {
                    Sleep(10);
                }
            }
            PostMessageW(owner, WM_CANCELMODE, 0, 0);
        });
        EXPECT_EQ(platform_->popupMenu(window_, menu, at), -1);
        watcher.join();
        ASSERT_TRUE(found) << "k = " << k;
        EXPECT_EQ((Point{shown.left, shown.top}), map.toDevice(at)) << "k = " << k;
    }
}

}  // namespace
}  // namespace pw::win32
