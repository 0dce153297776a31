// The Win32 backend's helpers and its settings file access, run under Wine.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/Text.h"
#include "platform/common/Scale.h"
#include "platform/win32/Win32Platform.h"
#include "runtime/SettingsStore.h"
#include "runtime/Texts.h"

namespace pw::win32 {
namespace {

// The backend's scale is the common one.
using common::ClientToDesign;
using common::ClientToDevice;
using common::DesignMonitors;
using common::GridOrigin;
using common::ScaleForDpi;
using common::ScreenMap;

// The user's display languages pick the same table as the locale Wine was started in
// (Wine takes the user's UI language from it): a German user reads German.
TEST(Win32Text, TheUsersDisplayLanguagesPickTheirTable) {
    const std::string languages = UserUiLanguages();
    ASSERT_FALSE(languages.empty());
    std::string locale;
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value && *value) {
            locale = value;
            break;
        }
    }
    SetLanguage(locale, "en");
    const std::string expected = Language();
    SetLanguage(languages, "en");
    EXPECT_EQ(Language(), expected) << "display languages \"" << languages << "\", locale \"" << locale << '"';
    SetLanguage("");
}

TEST(Win32Text, Utf8RoundTripsThroughUtf16) {
    const std::string texts[] = {
        "", "Pinewick", "飾り付け", "配置Ｆｒｅｅ", "ツリーにある飾りを全て箱に戻しますか？", "🎄 tree"};
    for (const std::string& t : texts) EXPECT_EQ(Narrow(Widen(t)), t);
    EXPECT_EQ(Widen("種類"), std::wstring(L"\u7A2E\u985E"));
    EXPECT_EQ(Widen("🎄").size(), 2u);  // a surrogate pair
}

TEST(Win32Text, ModulePathFolderAndName) {
    struct Case {
        const wchar_t* path;
        const char* folder;
        const char* name;
    };
    const Case cases[] = {
        {L"C:\\Program Files\\Pinewick\\pinewick.exe", "C:\\Program Files\\Pinewick", "pinewick"},
        {L"C:\\PWK.exe", "C:\\", "PWK"},
        {L"D:\\toys\\copy.of.tree.exe", "D:\\toys", "copy.of.tree"},
        {L"Z:\\ユーザー\\木\\pinewick.exe", "Z:\\ユーザー\\木", "pinewick"},
        {L"\\\\server\\share\\pinewick.exe", "\\\\server\\share", "pinewick"},
        {L"C:\\tools\\pinewick", "C:\\tools", "pinewick"},
    };
    for (const Case& c : cases) {
        const ModulePath p = SplitModulePath(c.path);
        EXPECT_EQ(p.folder, c.folder) << Narrow(c.path);
        EXPECT_EQ(p.name, c.name) << Narrow(c.path);
    }
}

// A fresh folder whose name is outside every ANSI code page but Japanese.
class Win32Profile : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"pinewick-テスト-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
        path_ = Narrow(folder_) + "\\ユーザー.ini";
        platform_ = CreatePlatform();
    }
    void TearDown() override {
        DeleteFileW(Widen(path_).c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    // The program's store over this backend: each read from the file as it is on disk.
    std::string read(const std::string& section, const std::string& key) {
        SettingsStore store;
        store.open(*platform_, path_);
        return store.value(section, key).value_or("");
    }
    bool write(const std::string& section, const std::string& key, const std::string& value) {
        SettingsStore store;
        store.open(*platform_, path_);
        store.write(section, key, value);
        return store.commit();
    }
    std::wstring folder_;
    std::string path_;
    std::unique_ptr<Platform> platform_;
};

TEST_F(Win32Profile, MissingFileSectionAndKeyReadEmpty) {
    EXPECT_EQ(read("ItemTree", "X"), "");
    ASSERT_TRUE(write("ItemTree", "X", "11985"));
    EXPECT_EQ(read("ItemTree", "Y"), "");
    EXPECT_EQ(read("Item1", "X"), "");
}

TEST_F(Win32Profile, WritesReadBackInAJapaneseFolder) {
    ASSERT_TRUE(write("ItemTree", "TYPE", "Tree"));
    ASSERT_TRUE(write("ItemTree", "X", "-15"));
    ASSERT_TRUE(write("Item32", "INBOX", "False"));
    EXPECT_EQ(read("ItemTree", "TYPE"), "Tree");
    EXPECT_EQ(read("ItemTree", "X"), "-15");
    EXPECT_EQ(read("Item32", "INBOX"), "False");
    // Section and key names match without regard to case.
    EXPECT_EQ(read("itemtree", "type"), "Tree");
    // The file really is where the path says, under its Japanese name.
    EXPECT_NE(GetFileAttributesW(Widen(path_).c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST_F(Win32Profile, RewritingAKeyKeepsOneValue) {
    ASSERT_TRUE(write("ItemTree", "X", "1"));
    ASSERT_TRUE(write("ItemTree", "Y", "2"));
    ASSERT_TRUE(write("ItemTree", "X", "3"));
    EXPECT_EQ(read("ItemTree", "X"), "3");
    EXPECT_EQ(read("ItemTree", "Y"), "2");
    wchar_t keys[256] = {};
    const DWORD n = GetPrivateProfileStringW(L"ItemTree", nullptr, nullptr, keys, 256, Widen(path_).c_str());
    // "X\0Y\0\0": two keys, X still first.
    EXPECT_EQ(std::wstring(keys, n), std::wstring(L"X\0Y\0", 4));
}

TEST_F(Win32Profile, LongValuesAreCutTo510Characters) {
    const std::string value(600, '7');
    ASSERT_TRUE(write("Item1", "X", value));
    EXPECT_EQ(read("Item1", "X"), value.substr(0, 510));
    const std::string exact(510, '8');
    ASSERT_TRUE(write("Item1", "Y", exact));
    EXPECT_EQ(read("Item1", "Y"), exact);
}

TEST(Win32Scale, FollowsTheDpiInWholeSteps) {
    struct Case {
        int dpi, scale;
    };
    const Case cases[] = {{0, 1},   {72, 1},  {96, 1},  {120, 1}, {143, 1}, {144, 2}, {168, 2}, {192, 2},
                          {239, 2}, {240, 3}, {288, 3}, {335, 3}, {336, 4}, {384, 4}, {480, 4}, {960, 4}};
    for (const Case& c : cases) EXPECT_EQ(ScaleForDpi(c.dpi), c.scale) << c.dpi << " dpi";
}

// Virtual screens whose top-left is the primary monitor's, or left of it, above it, or both.
constexpr Point kOrigins[] = {{0, 0}, {-1920, 0}, {0, -1080}, {-1280, -200}};
constexpr int kScales[] = {1, 2, 3};

std::string Where(const ScreenMap& m) {
    return "origin " + std::to_string(m.origin.x) + "," + std::to_string(m.origin.y) + " k = " + std::to_string(m.k);
}

TEST(Win32Screen, EveryProgramPointComesBackAndEveryDevicePointFallsInItsBlock) {
    for (const Point origin : kOrigins)
        for (const int k : kScales) {
            const ScreenMap map{origin, k};
            int wrong = 0;
            // A program pixel is the k x k device block from p * k + origin.
            for (int y = 0; y < 400; y += 7)
                for (int x = 0; x < 2100; x += 3) {
                    const Point d = map.toDevice(Point{x, y});
                    wrong += d != Point{x * k + origin.x, y * k + origin.y};
                    for (int i = 0; i < k; ++i) wrong += map.toDesign(Point{d.x + i, d.y + i}) != Point{x, y};
                }
            EXPECT_EQ(wrong, 0) << Where(map);
            // The virtual screen's first device pixel is the program's (0,0); the primary
            // monitor's top-left (device 0,0) is at minus the origin over k, rounded down.
            EXPECT_EQ(map.toDesign(origin), (Point{0, 0})) << Where(map);
            EXPECT_EQ(map.toDesign(Point{0, 0}), (Point{FloorDiv(-origin.x, k), FloorDiv(-origin.y, k)})) << Where(map);
            // Negative device coordinates inside the virtual screen are never negative here.
            for (int dy = origin.y; dy < origin.y + 40; ++dy)
                for (int dx = origin.x; dx < 1; dx += 13) {
                    const Point p = map.toDesign(Point{dx, dy});
                    ASSERT_GE(p.x, 0) << dx << "," << dy << " " << Where(map);
                    ASSERT_GE(p.y, 0) << dx << "," << dy << " " << Where(map);
                }
        }
}

TEST(Win32Screen, DevicePointsInTheProgramsPixels) {
    struct Case {
        Point origin;
        int k;
        Point device, design;
    };
    const Case cases[] = {
        {{0, 0}, 1, {0, 0}, {0, 0}},
        {{0, 0}, 2, {1919, 1079}, {959, 539}},
        // The primary monitor right of a 1920-wide one.
        {{-1920, 0}, 1, {0, 0}, {1920, 0}},
        {{-1920, 0}, 2, {-1, 5}, {959, 2}},
        {{-1920, 0}, 3, {-1920, 0}, {0, 0}},
        {{-1920, 0}, 3, {-1918, 2}, {0, 0}},
        {{-1920, 0}, 3, {-1917, 3}, {1, 1}},
        // The primary monitor below a 1080-high one.
        {{0, -1080}, 2, {10, -1}, {5, 539}},
        {{0, -1080}, 3, {10, 0}, {3, 360}},
        // Left of and above: 1280 and 200 are no multiples of 3.
        {{-1280, -200}, 3, {0, 0}, {426, 66}},
        {{-1280, -200}, 3, {-1, -1}, {426, 66}},
        {{-1280, -200}, 3, {-2, -2}, {426, 66}},
        {{-1280, -200}, 3, {-3, -3}, {425, 65}},
        {{-1280, -200}, 2, {-1281, -201}, {-1, -1}},
    };
    for (const Case& c : cases) {
        const ScreenMap map{c.origin, c.k};
        EXPECT_EQ(map.toDesign(c.device), c.design) << c.device.x << "," << c.device.y << " " << Where(map);
    }
}

TEST(Win32Screen, RectanglesBothWays) {
    struct Case {
        Point origin;
        int k;
        Rect device, design;
    };
    const Case cases[] = {
        {{0, 0}, 2, {0, 0, 1920, 1080}, {0, 0, 960, 540}},
        {{-1920, 0}, 1, {-1920, 0, 0, 1080}, {0, 0, 1920, 1080}},
        {{-1920, 0}, 2, {0, 0, 2560, 1440}, {960, 0, 2240, 720}},
        {{0, -1080}, 3, {0, -1080, 1920, 0}, {0, 0, 640, 360}},
        {{0, -1080}, 3, {0, 0, 1920, 1040}, {0, 360, 640, 706}},
        // Never more than the device rectangle: columns rounded down, rows those wholly
        // inside (row 66 starts at device row -2, above this monitor's top).
        {{-1280, -200}, 3, {-1280, -200, 0, 824}, {0, 0, 426, 341}},
        {{-1280, -200}, 3, {0, 0, 1920, 1080}, {426, 67, 1066, 426}},
        {{-1280, -200}, 2, {-1281, -200, -1, 824}, {-1, 0, 639, 512}},
    };
    for (const Case& c : cases) {
        const ScreenMap map{c.origin, c.k};
        EXPECT_EQ(map.toDesign(c.device), c.design) << c.device.left << "," << c.device.top << "," << c.device.right
                                                    << "," << c.device.bottom << " " << Where(map);
    }
    // A window the program puts anywhere on its screen is where it put it, at every origin and scale.
    const Rect windows[] = {{0, 0, 43, 46}, {959, 539, 1002, 585}, {426, 66, 427, 67}, {1000, 300, 1960, 840}};
    for (const Point origin : kOrigins)
        for (const int k : kScales) {
            const ScreenMap map{origin, k};
            for (const Rect& r : windows) {
                const Rect d = map.toDevice(r);
                EXPECT_EQ(d, (Rect{r.left * k + origin.x, r.top * k + origin.y, r.right * k + origin.x,
                                   r.bottom * k + origin.y}))
                    << Where(map);
                EXPECT_EQ(map.toDesign(d), r) << Where(map);
            }
        }
}

// The resting line is the primary work area's device edge at every k: the rows k
// leaves over go above the program's row 0 (an 800-row screen at k = 3 rested 2 rows
// above its edge, 1 row on 1600).
TEST(Win32Screen, TheWorkAreasBottomIsAGridLineAtEveryScale) {
    struct Case {
        Rect virtualScreen;
        int workBottom;
    };
    const Case cases[] = {
        {{0, 0, 1280, 800}, 800},          {{0, 0, 2560, 1600}, 1600},        {{0, 0, 1024, 768}, 738},
        {{-1280, -200, 1920, 1080}, 1080}, {{-1280, -200, 1920, 1080}, 1039}, {{0, -1081, 1920, 1080}, 1040},
    };
    for (const Case& c : cases)
        for (const int k : {1, 2, 3, 4}) {
            const ScreenMap map{GridOrigin(c.virtualScreen, c.workBottom, k), k};
            const std::string where = std::to_string(c.workBottom) + " k = " + std::to_string(k);
            const Rect work =
                map.toDesign(Rect{c.virtualScreen.left, c.virtualScreen.top, c.virtualScreen.right, c.workBottom});
            EXPECT_EQ(map.toDevice(Point{0, work.bottom}).y, c.workBottom) << where;
            // Less than one program row is left above row 0, none of it inside the screen's rows.
            EXPECT_GE(map.origin.y, c.virtualScreen.top) << where;
            EXPECT_LT(map.origin.y, c.virtualScreen.top + k) << where;
            EXPECT_EQ(map.origin.x, c.virtualScreen.left) << where;
            EXPECT_EQ(work.top, 0) << where;
        }
}

// A press: the system gives the point inside the window (only scaled), ClientToScreen
// adds where the window is (scaled and shifted); the program gets its screen point.
TEST(Win32Screen, APressInsideAWindowIsAtTheWindowsPlacePlusItsOffset) {
    const Rect window{1000, 300, 1043, 346};
    for (const Point origin : kOrigins)
        for (const int k : kScales) {
            const ScreenMap map{origin, k};
            const Rect placed = map.toDevice(window);
            const Rect box = ClientToDevice(Rect{5, 7, 9, 12}, k);
            EXPECT_EQ(box, (Rect{5 * k, 7 * k, 9 * k, 12 * k})) << Where(map);
            int wrong = 0;
            for (int cy = 0; cy < placed.height(); ++cy)
                for (int cx = 0; cx < placed.width(); ++cx) {
                    const Point inside = ClientToDesign(Point{cx, cy}, k);
                    const Point screen = map.toDesign(Point{placed.left + cx, placed.top + cy});
                    wrong += screen != Point{window.left + inside.x, window.top + inside.y};
                    wrong += inside != Point{cx / k, cy / k};
                }
            EXPECT_EQ(wrong, 0) << Where(map);
        }
}

TEST(Win32Screen, MonitorsLeftOfAndAboveThePrimaryOneStartAtTheOrigin) {
    struct Layout {
        const char* name;
        Point origin;
        std::vector<Monitor> device;
    };
    const Layout layouts[] = {
        {"left of the primary",
         {-1920, 0},
         {{{0, 0, 2560, 1440}, {0, 0, 2560, 1400}, true}, {{-1920, 0, 0, 1080}, {-1920, 0, 0, 1040}, false}}},
        {"above the primary",
         {0, -1080},
         {{{0, -1080, 1920, 0}, {0, -1080, 1920, 0}, false}, {{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}}},
        {"left of and above the primary",
         {-1280, -200},
         {{{0, 0, 1920, 1080}, {0, 0, 1920, 1040}, true}, {{-1280, -200, 0, 824}, {-1280, -200, 0, 784}, false}}},
        {"one monitor", {0, 0}, {{{0, 0, 1366, 768}, {0, 0, 1366, 738}, true}}},
    };
    for (const Layout& layout : layouts)
        for (const int k : kScales) {
            const ScreenMap map{layout.origin, k};
            const std::vector<Monitor> monitors = DesignMonitors(layout.device, map);
            ASSERT_EQ(monitors.size(), layout.device.size()) << layout.name;
            int leftmost = 1 << 30, topmost = 1 << 30;
            for (std::size_t i = 0; i < monitors.size(); ++i) {
                const Monitor& m = monitors[i];
                const Monitor& d = layout.device[i];
                EXPECT_EQ(m.primary, d.primary) << layout.name << " k = " << k;
                EXPECT_GE(m.area.left, 0) << layout.name << " k = " << k;
                EXPECT_GE(m.area.top, 0) << layout.name << " k = " << k;
                EXPECT_EQ(m.area, map.toDesign(d.area));
                EXPECT_EQ(m.workArea, map.toDesign(d.workArea));
                // Its right and bottom edges inside the device monitor, so that a scene
                // resting on the program's edge is on it; its top-left in the same pixel.
                const Rect back = map.toDevice(m.area);
                EXPECT_GT(back.left, d.area.left - k) << layout.name << " k = " << k;
                EXPECT_GT(back.top, d.area.top - k) << layout.name << " k = " << k;
                EXPECT_LE(back.right, d.area.right) << layout.name << " k = " << k;
                EXPECT_LE(back.bottom, d.area.bottom) << layout.name << " k = " << k;
                EXPECT_LE(map.toDevice(m.workArea).bottom, d.workArea.bottom) << layout.name << " k = " << k;
                leftmost = std::min(leftmost, m.area.left);
                topmost = std::min(topmost, m.area.top);
            }
            // The box around them starts at the program's (0,0).
            EXPECT_EQ(leftmost, 0) << layout.name << " k = " << k;
            EXPECT_EQ(topmost, 0) << layout.name << " k = " << k;
        }
    // Left of the primary at k = 2: side by side, the primary right of the other.
    const std::vector<Monitor> two = DesignMonitors(layouts[0].device, ScreenMap{{-1920, 0}, 2});
    EXPECT_EQ(two[0].area, (Rect{960, 0, 2240, 720}));
    EXPECT_EQ(two[0].workArea, (Rect{960, 0, 2240, 700}));
    EXPECT_TRUE(two[0].primary);
    EXPECT_EQ(two[1].area, (Rect{0, 0, 960, 540}));
    EXPECT_EQ(two[1].workArea, (Rect{0, 0, 960, 520}));
    EXPECT_FALSE(two[1].primary);
}

TEST(Win32Screen, TheScreenIsTheVirtualScreensSizeInWholePixels) {
    struct Case {
        int device, k, design;
    };
    const Case cases[] = {{4480, 1, 4480}, {4480, 2, 2240}, {4480, 3, 1493}, {3200, 3, 1066}, {1, 2, 0}};
    for (const Case& c : cases) {
        const ScreenMap map{{-1920, 0}, c.k};
        EXPECT_EQ(map.designLength(c.device), c.design) << c.device << " at " << c.k;
    }
}

// The menus' face is chosen for what their captions need: an English menu stays in
// the system's face ("1×" included: every Western face has U+00D7), one in another
// script gets a face with all of its glyphs, of its own language where one is there.
TEST(Win32Faces, TheMenuFaceIsChosenForWhatTheCaptionsNeed) {
    NONCLIENTMETRICSW m{};
    m.cbSize = sizeof(m);
    ASSERT_TRUE(SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(m), &m, 0));
    const std::wstring system = m.lfMenuFont.lfFaceName;
    ASSERT_FALSE(detail::FaceCovers(system, L"飾り"))
        << "this prefix's menu face has Japanese glyphs: nothing to choose";
    struct Case {
        const char* language;
        const wchar_t* captions;
        bool replaced;
    };
    const Case cases[] = {
        {"en", L"DecorateOptionsSizeAutomatic1×2×3×4×Exit", false},
        {"fr", L"Café déjà vu ©", false},
        {"ja", L"飾り付けオプション大きさ1倍", true},
        {"ja", L"Options飾り", true},
        {"ko", L"꾸미기옵션크기자동", true},
        {"zh-CN", L"装饰选项大小自动", true},
        {"zh-TW", L"裝飾選項大小自動", true},
    };
    for (const Case& c : cases) {
        bool replaced = !c.replaced;
        const LOGFONTW font = MenuLogFont(c.language, c.captions, &replaced);
        EXPECT_EQ(replaced, c.replaced) << Narrow(c.captions) << ": " << Narrow(font.lfFaceName);
        EXPECT_EQ(font.lfFaceName == system, !c.replaced) << Narrow(c.captions);
        if (c.replaced) {
            EXPECT_TRUE(detail::FaceCovers(font.lfFaceName, c.captions)) << Narrow(font.lfFaceName);
        }
    }
}

TEST(Win32Platform, ProcessFacts) {
    const auto p = CreatePlatform();
    EXPECT_EQ(p->pathSeparator(), '\\');
    EXPECT_EQ(p->exeName(), "unit_win32_platform");
    // The per-user folder is the user's application data folder's own.
    const std::string user = p->userSettingsFolder();
    EXPECT_EQ(user.substr(user.size() - 9), "\\Pinewick");
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    EXPECT_EQ(p->exeFolder() + "\\unit_win32_platform.exe", Narrow(self));
    const std::string today = p->todayMMDD();
    ASSERT_EQ(today.size(), 4u);
    SYSTEMTIME t;
    GetLocalTime(&t);
    EXPECT_EQ(std::stoi(today.substr(0, 2)), t.wMonth);
    EXPECT_EQ(std::stoi(today.substr(2)), t.wDay);
    const double s = p->secondsSinceMidnight();
    EXPECT_GE(s, 0.0);
    EXPECT_LT(s, 86400.0);
}

// UserPreferencesMask as the system writes it: byte 4's bit 0x02 is animation inside
// windows; the other bits and bytes are other settings.
TEST(Win32Motion, TheMaskBitIsTheWishForLessMotion) {
    struct Case {
        std::string mask;
        std::optional<bool> reduces;
    };
    const Case cases[] = {
        {std::string("\x9e\x1e\x07\x80\x12\x00\x00\x00", 8), false},  // Windows 10's default
        {std::string("\x30\x00\x02\x80\x10\x00\x00\x00", 8), true},   // Wine's, animation off
        {std::string("\x00\x00\x00\x00\x02", 5), false},
        {std::string("\xff\xff\xff\xff\xfd\xff\xff\xff", 8), true},  // every other bit set
        {std::string("\x00\x00\x00\x00\x02\x00\x00\x00", 8), false},
        {std::string("\x9e\x1e\x07\x80", 4), std::nullopt},  // too short to hold it
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ReducesMotionInMask(c.mask), c.reduces) << c.mask.size() << " bytes";
}

// After a setting-change notice: the system's answer when it changed, else the
// registry's when it changed (Wine's per-process answers), else the wish as it was.
TEST(Win32Motion, ANoticeTakesWhatChanged) {
    const std::optional<bool> none, yes = true, no = false;
    struct Case {
        MotionSources last, now;
        std::optional<bool> wish, after;
    };
    const Case cases[] = {
        {{no, no}, {yes, yes}, no, yes},   // Windows: both change
        {{no, no}, {yes, no}, no, yes},    // Windows: set for the session only
        {{no, no}, {no, yes}, no, yes},    // Wine: another program's change
        {{yes, yes}, {yes, no}, yes, no},  // and back
        {{no, no}, {no, no}, no, no},      // another setting changed
        {{no, no}, {no, no}, yes, yes},    // the wish came from the registry earlier: kept
        {{yes, no}, {yes, no}, yes, yes},  // session-only setting, the registry unchanged: kept
        {{no, no}, {none, no}, no, none},  // the system stops answering
        {{none, no}, {none, yes}, none, yes},
        {{none, no}, {none, none}, no, no},  // the registry stops answering: kept
        {{none, none}, {none, none}, none, none},
    };
    for (const Case& c : cases) {
        auto text = [](std::optional<bool> v) { return v ? (*v ? "yes" : "no") : "none"; };
        EXPECT_EQ(ReducesMotionAfterNotice(c.last, c.now, c.wish), c.after)
            << text(c.last.system) << "/" << text(c.last.registry) << " -> " << text(c.now.system) << "/"
            << text(c.now.registry) << ", wish " << text(c.wish);
    }
}

}  // namespace
}  // namespace pw::win32
