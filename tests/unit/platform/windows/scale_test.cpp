// The Win32 backend's scale, on real windows under Wine on a virtual display (the
// window system refuses windows without one): every scene window k times larger,
// its shape and its image in k x k blocks, the screen and the pointer divided by k.
// PW_AUTO_SCALE in the environment is the scale the display's DPI should give.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/Win32Platform.h"

namespace pw::win32 {
namespace {

// A scene window as the window system sees it, at each scale the user can choose.
class Win32Scaled : public ::testing::Test {
protected:
    void SetUp() override {
        platform_ = CreatePlatform();
        window_ = platform_->createWindow("frmScaleTest", WindowKind::Canvas);
        ASSERT_NE(window_, 0u);
        hwnd_ = FindWindowW(L"frmScaleTest", nullptr);
        ASSERT_NE(hwnd_, nullptr);
    }
    Rect deviceRect() const {
        RECT r{};
        GetWindowRect(hwnd_, &r);
        return {r.left, r.top, r.right, r.bottom};
    }
    std::vector<Rect> deviceRegion() const {
        HRGN rgn = CreateRectRgn(0, 0, 0, 0);
        std::vector<Rect> out;
        if (GetWindowRgn(hwnd_, rgn) != ERROR) {
            std::vector<std::uint8_t> buf(GetRegionData(rgn, 0, nullptr));
            auto* data = reinterpret_cast<RGNDATA*>(buf.data());
            if (!buf.empty() && GetRegionData(rgn, static_cast<DWORD>(buf.size()), data)) {
                const auto* r = reinterpret_cast<const RECT*>(data->Buffer);
                for (DWORD i = 0; i < data->rdh.nCount; ++i)
                    out.push_back({r[i].left, r[i].top, r[i].right, r[i].bottom});
            }
        }
        DeleteObject(rgn);
        return out;
    }
    static std::vector<Rect> Times(const std::vector<Rect>& rects, int k) {
        std::vector<Rect> out;
        for (const Rect& r : rects) out.push_back({r.left * k, r.top * k, r.right * k, r.bottom * k});
        return out;
    }
    std::unique_ptr<Platform> platform_;
    WindowId window_ = 0;
    HWND hwnd_ = nullptr;
};

TEST_F(Win32Scaled, RectAndShapeAreKTimesTheProgramsAtEveryScale) {
    // A T: two bands of different spans, as the canonical banded form has them.
    const std::vector<Rect> shape = {{0, 0, 30, 10}, {5, 10, 25, 40}};
    const Region region = Region::fromRects(shape);
    for (int k : {2, 1, 3, 4}) {
        platform_->setScale(k);
        platform_->setWindowRect(window_, 10, 20, 30, 40);
        ASSERT_TRUE(platform_->setWindowShape(window_, &region));
        EXPECT_EQ(deviceRect(), (Rect{10 * k, 20 * k, 40 * k, 60 * k})) << "k = " << k;
        EXPECT_EQ(deviceRegion(), Times(shape, k)) << "k = " << k;
        EXPECT_EQ(platform_->twipsPerPixelX(), 15);
        EXPECT_EQ(platform_->twipsPerPixelY(), 15);
    }
}

TEST_F(Win32Scaled, AChangeOfScaleShowsWhatIsThereAtTheNewScale) {
    const std::vector<Rect> shape = {{0, 0, 30, 10}, {5, 10, 25, 40}};
    const Region region = Region::fromRects(shape);
    platform_->setScale(1);
    platform_->setWindowRect(window_, 7, 9, 30, 40);
    ASSERT_TRUE(platform_->setWindowShape(window_, &region));
    // The program has not placed the window again yet: the backend shows the same
    // design window at the new scale on its own.
    platform_->setScale(3);
    EXPECT_EQ(deviceRect(), (Rect{21, 27, 111, 147}));
    EXPECT_EQ(deviceRegion(), Times(shape, 3));
    platform_->setScale(2);
    EXPECT_EQ(deviceRect(), (Rect{14, 18, 74, 98}));
    EXPECT_EQ(deviceRegion(), Times(shape, 2));
    // Out of range: the same as following the display.
    platform_->setScale(9);
    const Rect automatic = deviceRect();
    platform_->setScale(0);
    EXPECT_EQ(deviceRect(), automatic);
}

TEST_F(Win32Scaled, ScreenMonitorsAndPointerInTheProgramsPixels) {
    const int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    for (int k : {1, 2, 3}) {
        platform_->setScale(k);
        EXPECT_EQ(platform_->screenWidth(), cx / k);
        EXPECT_EQ(platform_->screenHeight(), cy / k);
        const std::vector<Monitor> monitors = platform_->monitors();
        ASSERT_FALSE(monitors.empty());
        int primaries = 0;
        for (const Monitor& m : monitors) {
            primaries += m.primary;
            if (m.primary) {
                EXPECT_EQ(m.area, (Rect{0, 0, cx / k, cy / k}));
                EXPECT_EQ(m.workArea.bottom, platform_->workAreaHeight());
            }
            EXPECT_GE(m.workArea.left, m.area.left);
            EXPECT_LE(m.workArea.right, m.area.right);
            EXPECT_LE(m.workArea.bottom, m.area.bottom);
        }
        EXPECT_EQ(primaries, 1);
        if (SetCursorPos(101, 51)) {
            const Point p = platform_->cursorPos();
            EXPECT_EQ(p, (Point{101 / k, 51 / k})) << "k = " << k;
        }
    }
}

TEST_F(Win32Scaled, TheImageIsShownInWholeBlocks) {
    // Every pixel different, so that any pixel taken from a wrong place shows.
    Surface image(6, 4, 0x101010);
    for (int y = 0; y < 4; ++y)
        for (int x = 1; x < 5; ++x) image.setPixel(x, y, 0x200000 * (x + 1) + 0x2000 * (y + 1) + 0x20 * (x + y));
    for (int k : {3, 1, 2}) {
        platform_->setScale(k);
        platform_->setWindowRect(window_, 40, 30, 6, 4);
        platform_->setWindowVisible(window_, true);
        platform_->presentImage(window_, image);
        UpdateWindow(hwnd_);
        HDC dc = GetDC(hwnd_);
        int wrong = 0;
        for (int y = 0; y < 4 * k; ++y)
            for (int x = 0; x < 6 * k; ++x) {
                const std::uint32_t want = image.pixel(x / k, y / k);
                const COLORREF got = GetPixel(dc, x, y);
                wrong += ((GetRValue(got) << 16) | (GetGValue(got) << 8) | GetBValue(got)) != want;
            }
        ReleaseDC(hwnd_, dc);
        EXPECT_EQ(wrong, 0) << "k = " << k;
    }
}

// What the window shows, in its device pixels, row by row.
std::vector<std::uint32_t> Shown(HWND hwnd, int width, int height) {
    std::vector<std::uint32_t> out;
    HDC dc = GetDC(hwnd);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const COLORREF c = GetPixel(dc, x, y);
            out.push_back((GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c));
        }
    ReleaseDC(hwnd, dc);
    return out;
}

// `image` k times larger, as a full present shows it.
std::vector<std::uint32_t> Blocks(const Surface& image, int k) {
    std::vector<std::uint32_t> out;
    for (int y = 0; y < image.height() * k; ++y)
        for (int x = 0; x < image.width() * k; ++x) out.push_back(image.pixel(x / k, y / k));
    return out;
}

// A picture in the middle of a larger window, every pixel of it different.
Surface Picture(int width, int height, std::uint32_t background) {
    Surface image(width, height, background);
    for (int y = 2; y < height - 2; ++y)
        for (int x = 3; x < width - 3; ++x) image.setPixel(x, y, 0x010000 * (x * 9) + 0x0100 * (y * 11) + 0x40);
    return image;
}

TEST_F(Win32Scaled, AChangedRectangleShowsWhatAFullPresentShows) {
    struct Case {
        const char* what;
        void (*change)(Surface&);
    };
    const Case cases[] = {
        {"a light inside the picture",
         [](Surface& s) {
             for (int y = 4; y < 7; ++y)
                 for (int x = 5; x < 9; ++x) s.setPixel(x, y, 0xFFE040);
         }},
        {"its corner pixels",
         [](Surface& s) {
             s.setPixel(3, 2, 0x00FF00);
             s.setPixel(s.width() - 4, s.height() - 3, 0x0000FF);
         }},
        {"the picture grows past its box", [](Surface& s) { s.setPixel(0, 0, 0xFF0000); }},
        {"a row of the picture back to the background",
         [](Surface& s) {
             for (int x = 3; x < s.width() - 3; ++x) s.setPixel(x, 2, s.background());
         }},
        {"a new background",
         [](Surface& s) {
             Surface other(s.width(), s.height(), 0x203040);
             other.copyRect(s, Rect{3, 2, s.width() - 3, s.height() - 2});
             s = other;
         }},
    };
    for (int k : {1, 2, 3}) {
        platform_->setScale(k);
        for (const Case& c : cases) {
            const Surface before = Picture(16, 12, 0x101010);
            Surface after = before;
            c.change(after);
            platform_->setWindowRect(window_, 40, 30, 16, 12);
            platform_->setWindowVisible(window_, true);
            platform_->presentImage(window_, before);
            platform_->presentChanged(window_, after, after.differingBox(before));
            EXPECT_EQ(Shown(hwnd_, 16 * k, 12 * k), Blocks(after, k)) << c.what << ", k = " << k;
            // The next change starts from a window that shows the old picture again.
            platform_->presentImage(window_, before);
            EXPECT_EQ(Shown(hwnd_, 16 * k, 12 * k), Blocks(before, k)) << c.what << " and back, k = " << k;
        }
    }
}

TEST_F(Win32Scaled, OnlyWhatDiffersIsPaintedAgain) {
    for (int k : {1, 3}) {
        platform_->setScale(k);
        const int w = 16, h = 12;
        platform_->setWindowRect(window_, 40, 30, w, h);
        platform_->setWindowVisible(window_, true);
        Surface image = Picture(w, h, 0x101010);
        platform_->presentImage(window_, image);
        // Paint over the whole window behind the backend's back: what it paints again
        // shows through, the rest stays scribbled over.
        constexpr std::uint32_t kScribble = 0xFF00FF;
        const auto scribble = [&] {
            HDC dc = GetDC(hwnd_);
            HBRUSH brush = CreateSolidBrush(RGB(0xFF, 0x00, 0xFF));
            const RECT all{0, 0, w * k, h * k};
            FillRect(dc, &all, brush);
            DeleteObject(brush);
            ReleaseDC(hwnd_, dc);
        };
        const auto expect = [&](const Rect& painted, const char* what) {
            std::vector<std::uint32_t> want;
            for (int y = 0; y < h * k; ++y)
                for (int x = 0; x < w * k; ++x)
                    want.push_back(x / k >= painted.left && x / k < painted.right && y / k >= painted.top &&
                                           y / k < painted.bottom
                                       ? image.pixel(x / k, y / k)
                                       : kScribble);
            EXPECT_EQ(Shown(hwnd_, w * k, h * k), want) << what << ", k = " << k;
        };
        scribble();
        platform_->presentImage(window_, image);
        expect(Rect{}, "the same image again");

        const Surface before = image;
        image.setPixel(6, 5, 0xFFFFFF);
        image.setPixel(8, 7, 0xFFFFFF);
        platform_->presentChanged(window_, image, image.differingBox(before));
        expect(Rect{6, 5, 9, 8}, "a changed rectangle");

        scribble();
        const Surface second = image;
        image.setPixel(10, 3, 0x000000);
        platform_->presentImage(window_, image);
        EXPECT_EQ(image.differingBox(second), (Rect{10, 3, 11, 4}));
        expect(Rect{10, 3, 11, 4}, "a whole image with one pixel changed");
    }
}

TEST_F(Win32Scaled, TheRegionTheWindowHasIsNotSentAgain) {
    const Region shape = Region::fromRects(std::vector<Rect>{{0, 0, 30, 10}, {5, 10, 25, 40}});
    const Region other = Region::fromRect(Rect{2, 2, 12, 12});
    const auto setBehindTheBack = [&](const Rect& r) {
        ASSERT_TRUE(SetWindowRgn(hwnd_, CreateRectRgn(r.left, r.top, r.right, r.bottom), TRUE));
    };
    for (int k : {1, 2}) {
        platform_->setScale(k);
        platform_->setWindowRect(window_, 10, 20, 30, 40);
        ASSERT_TRUE(platform_->setWindowShape(window_, &shape));
        ASSERT_EQ(deviceRegion(), Times(shape.rects(), k));
        // The window's region changed without the backend: the same shape asked again
        // leaves it as it is, a different one is sent.
        setBehindTheBack(Rect{1, 1, 3, 3});
        EXPECT_TRUE(platform_->setWindowShape(window_, &shape));
        EXPECT_EQ(deviceRegion(), (std::vector<Rect>{{1, 1, 3, 3}})) << "k = " << k;
        EXPECT_TRUE(platform_->setWindowShape(window_, &other));
        EXPECT_EQ(deviceRegion(), Times(other.rects(), k)) << "k = " << k;
        // No shape, twice: the second is nothing new either.
        EXPECT_TRUE(platform_->setWindowShape(window_, nullptr));
        EXPECT_EQ(deviceRegion(), std::vector<Rect>{}) << "k = " << k;
        setBehindTheBack(Rect{4, 4, 6, 6});
        EXPECT_TRUE(platform_->setWindowShape(window_, nullptr));
        EXPECT_EQ(deviceRegion(), (std::vector<Rect>{{4, 4, 6, 6}})) << "k = " << k;
        EXPECT_TRUE(platform_->setWindowShape(window_, &shape));
        EXPECT_EQ(deviceRegion(), Times(shape.rects(), k)) << "k = " << k;
    }
}

TEST_F(Win32Scaled, FollowingTheDisplayGivesTheScaleOfItsDpi) {
    const char* expected = std::getenv("PW_AUTO_SCALE");
    ASSERT_NE(expected, nullptr) << "PW_AUTO_SCALE says what the display's DPI gives";
    const int k = std::atoi(expected);
    platform_->setScale(0);
    EXPECT_EQ(platform_->screenWidth(), GetSystemMetrics(SM_CXSCREEN) / k);
    platform_->setWindowRect(window_, 5, 6, 7, 8);
    EXPECT_EQ(deviceRect(), (Rect{5 * k, 6 * k, 12 * k, 14 * k}));
}

}  // namespace
}  // namespace pw::win32
