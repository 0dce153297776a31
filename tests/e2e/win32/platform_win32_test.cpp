// The Win32 backend's helpers and its settings file access, run under Wine.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/Win32Platform.h"
#include "runtime/SettingsStore.h"

namespace pw::win32 {
namespace {

TEST(Win32Text, Utf8RoundTripsThroughUtf16) {
    const std::string texts[] = {"", "Pinewick", "飾り付け", "配置Ｆｒｅｅ", "ツリーにある飾りを全て箱に戻しますか？",
                                 "🎄 tree"};
    for (const std::string& t : texts) EXPECT_EQ(Narrow(Widen(t)), t);
    EXPECT_EQ(Widen("種類"), std::wstring(L"\u7A2E\u985E"));
    EXPECT_EQ(Widen("🎄").size(), 2u);  // a surrogate pair
}

TEST(Win32Text, ArgumentsAfterTheProgramName) {
    struct Case {
        const wchar_t* commandLine;
        const char* arguments;
    };
    const Case cases[] = {
        {L"pinewick.exe", ""},
        {L"pinewick.exe 1224", "1224"},
        {L"\"C:\\Program Files\\Pinewick\\pinewick.exe\" 1225", "1225"},
        {L"pinewick.exe   12    24  ", "12 24"},
        {L"pinewick.exe \"12 24\"", "12 24"},
        {L"pinewick.exe 1224x", "1224x"},
        {L"pinewick.exe ツリー", "ツリー"},
        {L"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(ArgumentsText(c.commandLine), c.arguments) << Narrow(c.commandLine);
}

// The date is the command line's own text: quotes and spacing are the user's, so
// "12 24" in quotes is not the date 12 24; options are taken out of it.
TEST(Win32Text, DateIsTheCommandLinesOwnText) {
    struct Case {
        const wchar_t* commandLine;
        const char* date;
    };
    const Case cases[] = {
        {L"pinewick.exe", ""},
        {L"pinewick.exe 1224", "1224"},
        {L"pinewick.exe \"12 24\"", "\"12 24\""},
        {L"pinewick.exe   12    24", "12    24"},
        {L"\"C:\\Program Files\\Pinewick\\pinewick.exe\" 1225", "1225"},
        {L"\"C:\\Program Files\\Pinewick\\pinewick.exe\"1225", "1225"},
        {L"C:\\pw\\pinewick.exe ツリー", "ツリー"},
        // Options out, each other argument as typed, joined by one space.
        {L"pinewick.exe --settings C:\\a.ini 1224", "1224"},
        {L"pinewick.exe \"12 24\" --settings \"C:\\my files\\a.ini\"", "\"12 24\""},
        {L"pinewick.exe 12  --settings=x.ini  24", "12 24"},
        {L"pinewick.exe --settings \"-odd name.ini\" 1210", "1210"},
        {L"pinewick.exe -- -5", "-5"},
        {L"pinewick.exe --settings a.ini -- --quit \"1 2\"", "--quit \"1 2\""},
        // A quote inside an argument that the backslashes escape does not end it.
        {L"pinewick.exe --settings a.ini \"12\\\" 24\"", "\"12\\\" 24\""},
        {L"pinewick.exe --settings a.ini \"12\"\"24\" x", "\"12\"\"24\" x"},
        {L"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DateText(c.commandLine), c.date) << Narrow(c.commandLine);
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
    const Case cases[] = {{0, 1},    {72, 1},   {96, 1},   {120, 1},  {143, 1},  {144, 2},  {168, 2},
                          {192, 2},  {239, 2},  {240, 3},  {288, 3},  {335, 3},  {336, 4},  {384, 4},
                          {480, 4},  {960, 4}};
    for (const Case& c : cases) EXPECT_EQ(ScaleForDpi(c.dpi), c.scale) << c.dpi << " dpi";
}

TEST(Win32Scale, DeviceRectanglesInTheProgramsPixels) {
    struct Case {
        Rect device;
        int k;
        Rect design;
    };
    const Case cases[] = {
        {{0, 0, 1024, 768}, 1, {0, 0, 1024, 768}},
        {{0, 0, 1025, 769}, 2, {0, 0, 512, 384}},
        {{0, 0, 1024, 738}, 3, {0, 0, 341, 246}},
        // A monitor left of and above the primary one: offsets round towards minus infinity.
        {{-1280, -200, 0, 824}, 2, {-640, -100, 0, 412}},
        {{-1281, -1, -1, 767}, 2, {-641, -1, -1, 383}},
        {{1366, 0, 2732, 738}, 3, {455, 0, 910, 246}},
        {{1920, 0, 3840, 2160}, 4, {480, 0, 960, 540}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesignRect(c.device, c.k), c.design)
            << c.device.left << "," << c.device.top << "," << c.device.right << "," << c.device.bottom << " at "
            << c.k;
        // Never larger than the device rectangle: what rests on a design edge stays on the monitor.
        const Rect d = DesignRect(c.device, c.k);
        EXPECT_LE(d.width() * c.k, c.device.width());
        EXPECT_LE(d.height() * c.k, c.device.height());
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

}  // namespace
}  // namespace pw::win32
