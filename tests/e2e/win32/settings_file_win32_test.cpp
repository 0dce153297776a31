// The settings file on a Windows disk, under Wine: reading, the atomic replace and
// what it refuses, clean-up after killed saves, the per-user folder and the lock.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "platform/win32/SettingsFile.h"
#include "platform/win32/Win32Platform.h"

namespace pw::win32 {
namespace {

// Checks saving, reading, clean-up and locking of the settings file through their effects on a
// real disk. Each fixture test gets its own folder, puts files there with raw Win32 calls or
// through the code under test, then compares bytes, failure reasons and the sorted folder listing,
// so a leftover temporary file fails the test. The kill test starts this same executable again,
// and the initializer of kReplaceLoop turns that copy into an endless saver. That initializer uses
// both content strings, so they must stay defined above it. The strings have equal length and
// differ in every filler byte, so a mixed file matches neither.
const std::string kContentA = "[S]\r\nK=" + std::string(1 << 20, 'a') + "\r\n";
const std::string kContentB = "[S]\r\nK=" + std::string(1 << 20, 'b') + "\r\n";

// "--replace-loop <path> <event>": the child of the kill test, saving until it is
// killed. It runs before the tests are even listed.
const bool kReplaceLoop = [] {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // Four arguments are the program, the flag, the path and the event name. An ordinary test run
    // fails this check, and its initialization goes on to the tests.
    if (argv == nullptr || argc != 4 || std::wstring(argv[1]) != L"--replace-loop") return false;
    const std::string path = Narrow(argv[2]);
    const HANDLE started = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    // The loop has no exit, so the child never reaches main; only the parent's TerminateProcess
    // ends it. Round 0 writes kContentB over the kContentA the parent saved, round 1 writes
    // kContentA, and so on.
    for (int i = 0;; ++i) {
        ReplaceSettingsFile(path, i % 2 ? kContentA : kContentB);
        // Signalled after the first replacement has returned, so the parent's kill delay starts
        // with the child already saving, not still loading.
        if (i == 0 && started != nullptr) SetEvent(started);
    }
}();

std::string Slurp(const std::string& path) {
    const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    // Any failed open gives this text, so a lost file can't pass for an empty one in a comparison.
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(GetFileSize(h, nullptr), '\0');
    DWORD got = 0;
    if (!bytes.empty()) ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(h);
    // Cut to what was really read: a failed read leaves got at 0 and yields an empty string, not a
    // run of zero bytes.
    bytes.resize(got);
    return bytes;
}

void Spit(const std::string& path, const std::string& bytes) {
    const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A fatal assertion here leaves only Spit; the calling test is marked failed but keeps
    // running.
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << path;
    DWORD written = 0;
    if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(h);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A fresh folder whose name is outside every ANSI code page but Japanese.
class SettingsFileWin32 : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        // The process id and tick count keep names of separate runs apart. CreateDirectoryW fails
        // on an existing folder, so a test never starts among old files.
        folder_ = Narrow(temp) + "pinewick-設定-" + std::to_string(GetCurrentProcessId()) + "-" +
                  std::to_string(GetTickCount64());
        ASSERT_TRUE(CreateDirectoryW(Widen(folder_).c_str(), nullptr));
        ini_ = folder_ + "\\ユーザー.ini";
    }
    void TearDown() override { removeTree(Widen(folder_)); }
    static void removeTree(const std::wstring& folder) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &found);
        if (search != INVALID_HANDLE_VALUE) {
            do {
                const std::wstring name = found.cFileName;
                if (name == L"." || name == L"..") continue;
                const std::wstring path = folder + L"\\" + name;
                // DeleteFileW refuses read-only files, and one test leaves such a file behind. The
                // type check below uses the attributes found by the search, so this reset doesn't
                // affect it.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                // A link to a folder is not entered; otherwise the clean-up would delete files in
                // the folder it points to.
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    removeTree(path);
                } else if (!DeleteFileW(path.c_str())) {
                    // DeleteFileW can't remove a folder link, so RemoveDirectoryW takes away the
                    // link itself.
                    RemoveDirectoryW(path.c_str());
                }
            } while (FindNextFileW(search, &found));
            // The search handle is closed first because an open one can keep the folder from being
            // removed.
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }
    std::vector<std::string> listing() const {
        std::vector<std::string> names;
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(Widen(folder_ + "\\*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) return names;
        do {
            const std::string name = Narrow(found.cFileName);
            if (name != "." && name != "..") names.push_back(name);
        } while (FindNextFileW(search, &found));
        FindClose(search);
        // The search order depends on the file system; sorting lets the tests compare with a fixed
        // list. Hidden files are listed too.
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string folder_;
    std::string ini_;
};

using Names = std::vector<std::string>;

TEST_F(SettingsFileWin32, ReadsAndReplacesWhole) {
    EXPECT_EQ(ReadSettingsFile(ini_).state, SettingsRead::State::kMissing);
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "[S]\r\nK=1\r\n"));
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "[S]\r\nK=2\r\n"));
    const SettingsRead r = ReadSettingsFile(ini_);
    EXPECT_EQ(r.state, SettingsRead::State::kRead);
    EXPECT_EQ(r.bytes, "[S]\r\nK=2\r\n");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(listing(), Names{"ユーザー.ini"});
}

TEST_F(SettingsFileWin32, AReadOnlyFileIsNeverReplaced) {
    Spit(ini_, "old");
    ASSERT_TRUE(SetFileAttributesW(Widen(ini_).c_str(), FILE_ATTRIBUTE_READONLY));
    const SaveResult saved = ReplaceSettingsFile(ini_, "new");
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Contains(saved.reason, ini_ + " is read-only")) << saved.reason;
    EXPECT_EQ(Slurp(ini_), "old");
    EXPECT_EQ(listing(), Names{"ユーザー.ini"});
}

TEST_F(SettingsFileWin32, AHiddenFileStaysHidden) {
    Spit(ini_, "old");
    ASSERT_TRUE(SetFileAttributesW(Widen(ini_).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "new"));
    EXPECT_EQ(Slurp(ini_), "new");
    EXPECT_TRUE(GetFileAttributesW(Widen(ini_).c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(SettingsFileWin32, FailuresComeWithTheirReasons) {
    const std::string folderInPlace = folder_ + "\\folder.ini";
    ASSERT_TRUE(CreateDirectoryW(Widen(folderInPlace).c_str(), nullptr));
    const SaveResult overFolder = ReplaceSettingsFile(folderInPlace, "x");
    EXPECT_FALSE(overFolder);
    EXPECT_TRUE(Contains(overFolder.reason, "is not a regular file")) << overFolder.reason;
    EXPECT_EQ(ReadSettingsFile(folderInPlace).state, SettingsRead::State::kFailed);

    const SaveResult missing = ReplaceSettingsFile(folder_ + "\\missing\\PWK.ini", "x");
    EXPECT_FALSE(missing);
    EXPECT_TRUE(Contains(missing.reason, "cannot create a file in " + folder_ + "\\missing: " +
                                             ErrorText(ERROR_PATH_NOT_FOUND)))
        << missing.reason;
    // Error 5 is ERROR_ACCESS_DENIED, so this wants the system's wording and not just the number.
    EXPECT_NE(ErrorText(ERROR_ACCESS_DENIED), "error 5");
    EXPECT_EQ(listing(), Names{"folder.ini"});
}

TEST_F(SettingsFileWin32, TheRestOfALongFileIsCopiedUnchanged) {
    std::string file(kReadLimit + 100000, 'f');
    // Every 89th byte changes: offset 0 gets 'a', 89 gets 'l' (89 % 26 = 11), 178 gets 'w'. The
    // pattern repeats only after 89 * 26 = 2314 bytes, so a tail copied from a slightly wrong
    // offset compares unequal.
    for (std::size_t i = 0; i < file.size(); i += 89) file[i] = static_cast<char>('a' + i % 26);
    Spit(ini_, file);
    const SettingsRead r = ReadSettingsFile(ini_);
    ASSERT_FALSE(r.complete);
    EXPECT_EQ(r.bytes.size(), kReadLimit);
    // The new bytes hold only the first kReadLimit bytes of the old file. Passing r makes the save
    // append the remaining 100000 from disk.
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "[New]\r\n" + r.bytes, &r));
    EXPECT_EQ(Slurp(ini_), "[New]\r\n" + file);
}

TEST_F(SettingsFileWin32, StaleTemporaryFilesAreRemoved) {
    // Process ids are multiples of 4; this one runs nowhere.
    const std::string dead = "99999996";
    const std::string own = std::to_string(GetCurrentProcessId());
    Spit(folder_ + "\\.ユーザー.ini.tmp-" + dead + "-0", "half");
    Spit(folder_ + "\\ユーザー.ini.tmp-" + dead + "-4", "half");
    // Near misses that must survive: a temporary file of this running process, one belonging to
    // another settings file, one whose process id isn't a number, and the settings file itself.
    const Names kept = {".ユーザー.ini.tmp-" + own + "-1", ".other.ini.tmp-" + dead + "-0",
                        ".ユーザー.ini.tmp-x" + dead + "-0", "ユーザー.ini"};
    for (const std::string& n : kept) Spit(folder_ + "\\" + n, "keep");
    EXPECT_EQ(RemoveStaleTempFiles(ini_), 2);
    Names expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(), expected);
}

TEST_F(SettingsFileWin32, AKillAtAnyMomentLeavesTheOldFileOrTheNew) {
    ASSERT_TRUE(ReplaceSettingsFile(ini_, kContentA));
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The fixed seed repeats the same delays, 0 to 39 ms, in every run, though the moment each
    // kill lands still varies.
    std::mt19937 rng(11);
    int leftovers = 0;
    const int trials = 10;
    for (int trial = 0; trial < trials; ++trial) {
        const std::wstring eventName = L"Local\\pw-replace-loop-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                       std::to_wstring(trial);
        // Created before the child starts, because the child only opens an existing event. The
        // trial number gives each child its own.
        const HANDLE started = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
        // The quotes keep a path with spaces as one argument, so the child still counts four.
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --replace-loop \"" + Widen(ini_) + L"\" " + eventName;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        // Not fatal, so that a child that never signals is still killed below.
        EXPECT_EQ(WaitForSingleObject(started, 30000), WAIT_OBJECT_0);
        Sleep(rng() % 40);
        TerminateProcess(pi.hProcess, 9);
        // TerminateProcess returns before the process is gone. Waiting makes sure its file handles
        // are closed before the file is read and leftovers are removed.
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        CloseHandle(started);
        const std::string now = Slurp(ini_);
        ASSERT_TRUE(now == kContentA || now == kContentB) << "trial " << trial << ": " << now.size() << " bytes";
        // The count is only printed: a kill between two saves leaves nothing to remove.
        leftovers += RemoveStaleTempFiles(ini_);
        EXPECT_EQ(listing(), Names{"ユーザー.ini"}) << "trial " << trial;
    }
    std::printf("kill trials: %d, temporary files left by a kill and removed: %d\n", trials, leftovers);
}

TEST_F(SettingsFileWin32, TheUsersOwnLinkIsFollowedAndKept) {
    const std::string real = folder_ + "\\real.ini";
    Spit(real, "[S]\r\nK=1\r\n");
    // NOTE(win32): Wine 8 reports success here and makes nothing.
    const BOOL made = CreateSymbolicLinkW(Widen(ini_).c_str(), Widen(real).c_str(), 0);
    const DWORD attributes = GetFileAttributesW(Widen(ini_).c_str());
    // The return value alone doesn't prove a link exists, so the attributes must show a reparse
    // point as well.
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        GTEST_SKIP() << "no symbolic links here";
    }
    const SettingsRead r = ReadSettingsFile(ini_);
    EXPECT_EQ(r.bytes, "[S]\r\nK=1\r\n");
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "[S]\r\nK=2\r\n"));
    EXPECT_EQ(Slurp(real), "[S]\r\nK=2\r\n");
    // A replace that renamed over the link would leave an ordinary file here and the old text in
    // real.ini.
    EXPECT_TRUE(GetFileAttributesW(Widen(ini_).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(SettingsFileWin32, UserFolderUnderAppData) {
    EXPECT_EQ(UserSettingsFolderIn(folder_), folder_ + "\\Pinewick");
    EXPECT_EQ(UserSettingsFolderIn(folder_ + "\\"), folder_ + "\\Pinewick");
    EXPECT_TRUE(GetFileAttributesW(Widen(folder_ + "\\Pinewick").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(FolderTakesFiles(folder_ + "\\Pinewick"));
    EXPECT_EQ(listing(), Names{"Pinewick"}) << "the probe leaves nothing";
    std::string reason;
    EXPECT_EQ(UserSettingsFolderIn("", &reason), std::nullopt);
    EXPECT_FALSE(reason.empty());
    // Only the last folder level is created; a missing parent is a failure with a reason.
    EXPECT_EQ(UserSettingsFolderIn(folder_ + "\\no\\such", &reason), std::nullopt);
    EXPECT_TRUE(Contains(reason, ErrorText(ERROR_PATH_NOT_FOUND))) << reason;
    EXPECT_FALSE(FolderTakesFiles(folder_ + "\\no\\such"));
    const auto appData = UserSettingsFolder();
    ASSERT_TRUE(appData.has_value());
    // "\\Pinewick" is 9 characters, and the size check before substr keeps its start from wrapping
    // below zero.
    EXPECT_TRUE(appData->size() > 9 && appData->substr(appData->size() - 9) == "\\Pinewick") << *appData;
}

TEST_F(SettingsFileWin32, OneCopyHoldsTheLock) {
    SettingsLock first = SettingsLock::acquire(ini_);
    ASSERT_TRUE(first.held()) << first.reason();
    const SettingsLock second = SettingsLock::acquire(ini_);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(Contains(second.reason(), "in use by another copy")) << second.reason();
    // Another spelling of the same file is the same lock.
    std::string other = folder_ + "\\sub\\..\\ユーザー.INI";
    // The folder sub doesn't exist, so the ".." has to be resolved in the path text, and the case
    // of the extension must not count.
    EXPECT_FALSE(SettingsLock::acquire(other).held());
    EXPECT_TRUE(SettingsLock::acquire(folder_ + "\\other.ini").held());
    first.release();
    EXPECT_TRUE(SettingsLock::acquire(ini_).held());
}

TEST(SettingsLockName, OneNamePerFile) {
    const std::wstring a = SettingsLock::mutexName("C:\\Pinewick\\pinewick.ini");
    EXPECT_EQ(a.rfind(L"Local\\Pinewick-settings-", 0), 0u);
    // The prefix is 24 characters, 6 for "Local\\" and 18 for the rest, followed by 16 that depend
    // on the file.
    EXPECT_EQ(a.size(), 24u + 16u);
    EXPECT_EQ(SettingsLock::mutexName("c:\\pinewick\\PINEWICK.INI"), a);
    EXPECT_EQ(SettingsLock::mutexName("C:\\Pinewick\\sub\\..\\pinewick.ini"), a);
    EXPECT_NE(SettingsLock::mutexName("C:\\Pinewick\\other.ini"), a);
    EXPECT_NE(SettingsLock::mutexName("D:\\Pinewick\\pinewick.ini"), a);
}

}  // namespace
}  // namespace pw::win32
