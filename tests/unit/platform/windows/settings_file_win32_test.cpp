// The settings file on a Windows disk, under Wine: reading, the atomic replace and
// what it refuses, clean-up after killed saves, the per-user folder and the lock, and
// the seam's adapter over them.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <random>
#include <string>
#include <vector>

#include "platform/os/windows/SettingsFile.h"
#include "platform/os/windows/SettingsSeam.h"
#include "platform/os/windows/Utf16.h"

namespace pw::oswin {
namespace {

// Runs the settings-file functions, the lock and the seam against real files in a folder made for
// each test and removed after it. Tests plant files with Spit, call the code, then check through
// Slurp, listing and the file attributes, so a result is judged from disk and not from what the
// code reports. The kill test starts this same executable as its child; a static initialiser
// catches that start before main, and it needs these two contents built first, which their order
// here ensures. The seam's tests reuse the folder and point APPDATA into it.
const std::string kContentA = "[S]\r\nK=" + std::string(1 << 20, 'a') + "\r\n";
const std::string kContentB = "[S]\r\nK=" + std::string(1 << 20, 'b') + "\r\n";

// "--replace-loop <path> <event>": the child of the kill test, saving until it is
// killed. It runs before the tests are even listed.
const bool kReplaceLoop = [] {
    int argc = 0;
    wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    // Four arguments are the program, the flag, the path and the event's name. An ordinary test
    // run leaves here with false, and the tests go on.
    if (argv == nullptr || argc != 4 || std::wstring(argv[1]) != L"--replace-loop") return false;
    const std::string path = Narrow(argv[2]);
    const HANDLE started = OpenEventW(EVENT_MODIFY_STATE, FALSE, argv[3]);
    // There is no way out of this loop: the parent ends it with TerminateProcess. Even rounds save
    // B and odd ones A, so the first save already changes the file, which the parent filled with
    // A.
    for (int i = 0;; ++i) {
        (void)ReplaceSettingsFile(path, i % 2 ? kContentA : kContentB);
        // Signalled only after one whole save, so the parent's kill falls among the later saves
        // and not in the process's start-up.
        if (i == 0 && started != nullptr) SetEvent(started);
    }
}();

std::string Slurp(const std::string& path) {
    const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    // Any failure to open gives this text, not only an absent file. A test that expects real
    // content fails on it either way.
    if (h == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes(GetFileSize(h, nullptr), '\0');
    DWORD got = 0;
    if (!bytes.empty()) ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
    CloseHandle(h);
    // Cut to what was really read, so a short or failed read shows as shorter content and not as
    // padding zeros.
    bytes.resize(got);
    return bytes;
}

void Spit(const std::string& path, const std::string& bytes) {
    // CREATE_ALWAYS empties a file that is already there.
    const HANDLE h = CreateFileW(Widen(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // A failed ASSERT leaves only this helper: the calling test is marked failed but runs on.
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
        // GetTempPathW ends its path with a backslash, so none is added. The process id and the
        // tick count keep the folder apart from those of other runs; if the name is taken after
        // all, the ASSERT below stops the test.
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
                // DeleteFileW refuses a read-only file, and the read-only test leaves one behind.
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
                // A link to a folder is not entered, or the clean-up would delete what the link
                // points at. The attributes tested are those found by the search, before the line
                // above reset them.
                if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    removeTree(path);
                } else if (!DeleteFileW(path.c_str())) {
                    // DeleteFileW does not remove a link to a folder; RemoveDirectoryW takes away
                    // the link itself and leaves its target.
                    RemoveDirectoryW(path.c_str());
                }
            } while (FindNextFileW(search, &found));
            // Closed before the folder is removed, because an open search keeps a handle on it.
            FindClose(search);
        }
        RemoveDirectoryW(folder.c_str());
    }
    // The search also returns hidden files, so a temporary file left by a save shows here whatever
    // its attributes. The names are sorted because the order of a search is the file system's own;
    // expected lists must be sorted the same way.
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
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string folder_;
    std::string ini_;
};

using Names = std::vector<std::string>;

TEST_F(SettingsFileWin32, ReadsAndReplacesWhole) {
    // The first save below meets no file and the second an existing one, so both ways of putting
    // the file in place are run.
    EXPECT_EQ(ReadSettingsFile(ini_).state, SettingsRead::State::kMissing);
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "[S]\r\nK=1\r\n"));
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "[S]\r\nK=2\r\n"));
    const SettingsRead r = ReadSettingsFile(ini_);
    EXPECT_EQ(r.state, SettingsRead::State::kRead);
    EXPECT_EQ(r.bytes, "[S]\r\nK=2\r\n");
    EXPECT_TRUE(r.complete);
    // Nothing but the file itself: neither save left its temporary file.
    EXPECT_EQ(listing(), Names{"ユーザー.ini"});
}

TEST_F(SettingsFileWin32, AReadOnlyFileIsNeverReplaced) {
    Spit(ini_, "old");
    ASSERT_TRUE(SetFileAttributesW(Widen(ini_).c_str(), FILE_ATTRIBUTE_READONLY));
    const Result saved = ReplaceSettingsFile(ini_, "new");
    EXPECT_FALSE(saved);
    EXPECT_TRUE(Contains(saved.reason, ini_ + " is read-only")) << saved.reason;
    EXPECT_EQ(Slurp(ini_), "old");
    // The refused save must also leave no temporary file beside the old one.
    EXPECT_EQ(listing(), Names{"ユーザー.ini"});
}

TEST_F(SettingsFileWin32, AHiddenFileStaysHidden) {
    Spit(ini_, "old");
    ASSERT_TRUE(SetFileAttributesW(Widen(ini_).c_str(), FILE_ATTRIBUTE_HIDDEN));
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "new"));
    EXPECT_EQ(Slurp(ini_), "new");
    // The file is replaced by a newly written one, which would be visible unless the save carried
    // the old attribute over.
    EXPECT_TRUE(GetFileAttributesW(Widen(ini_).c_str()) & FILE_ATTRIBUTE_HIDDEN);
}

TEST_F(SettingsFileWin32, FailuresComeWithTheirReasons) {
    const std::string folderInPlace = folder_ + "\\folder.ini";
    ASSERT_TRUE(CreateDirectoryW(Widen(folderInPlace).c_str(), nullptr));
    const Result overFolder = ReplaceSettingsFile(folderInPlace, "x");
    EXPECT_FALSE(overFolder);
    EXPECT_TRUE(Contains(overFolder.reason, folderInPlace + " is a folder, not a regular file")) << overFolder.reason;
    EXPECT_TRUE(Contains(ReadSettingsFile(folderInPlace).reason, " is a folder, not a regular file"));
    EXPECT_EQ(ReadSettingsFile(folderInPlace).state, SettingsRead::State::kFailed);

    const Result missing = ReplaceSettingsFile(folder_ + "\\missing\\PWK.ini", "x");
    EXPECT_FALSE(missing);
    // The reason must name the folder that could not take the file, together with the system's own
    // text for the error code.
    EXPECT_TRUE(Contains(missing.reason,
                         "cannot create a file in " + folder_ + "\\missing: " + ErrorText(ERROR_PATH_NOT_FOUND)))
        << missing.reason;
    // Error 5 is access denied. ErrorText has to give the system's words for it and not fall back
    // to the bare number.
    EXPECT_NE(ErrorText(ERROR_ACCESS_DENIED), "error 5");
    EXPECT_EQ(listing(), Names{"folder.ini"});
}

TEST_F(SettingsFileWin32, TheRestOfALongFileIsCopiedUnchanged) {
    std::string file(kReadLimit + 100000, 'f');
    // Every 89th byte gets a letter that depends on its position: 'a' at 0, 'l' at 89 (89 % 26 =
    // 11), 'w' at 178. A tail copied from the wrong offset then differs, which a run of equal
    // letters would hide.
    for (std::size_t i = 0; i < file.size(); i += 89) file[i] = static_cast<char>('a' + i % 26);
    Spit(ini_, file);
    const SettingsRead r = ReadSettingsFile(ini_);
    ASSERT_FALSE(r.complete);
    EXPECT_EQ(r.bytes.size(), kReadLimit);
    // r.bytes holds only the first kReadLimit bytes. Passing r as well tells the replace that
    // 100000 more follow in the old file; without them the save would cut the file short. The
    // result is the old file, 7 bytes longer at the front.
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "[New]\r\n" + r.bytes, &r));
    EXPECT_EQ(Slurp(ini_), "[New]\r\n" + file);
}

TEST_F(SettingsFileWin32, StaleTemporaryFilesAreRemoved) {
    // Process ids are multiples of 4; this one runs nowhere.
    const std::string dead = "99999996";
    const std::string own = std::to_string(GetCurrentProcessId());
    Spit(folder_ + "\\.ユーザー.ini.tmp-" + dead + "-0", "half");
    Spit(folder_ + "\\ユーザー.ini.tmp-" + dead + "-4", "half");
    // Our pid in the earlier form: a process before us had it, for we write our start.
    Spit(folder_ + "\\.ユーザー.ini.tmp-" + own + "-1", "half");
    // These look alike but must stay: a temporary file of another settings file, one whose owner
    // is not a plain number, and the settings file itself.
    const Names kept = {".other.ini.tmp-" + dead + "-0", ".ユーザー.ini.tmp-x" + dead + "-0", "ユーザー.ini"};
    for (const std::string& n : kept) Spit(folder_ + "\\" + n, "keep");
    // Two files of the dead process, one with the leading dot and one without, and the one with
    // our own pid.
    EXPECT_EQ(RemoveStaleTempFiles(ini_), 3);
    Names expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(), expected);
}

TEST_F(SettingsFileWin32, AKillAtAnyMomentLeavesTheOldFileOrTheNew) {
    // A whole file is there before the first child starts, so each kill has an old version to fall
    // back on.
    ASSERT_TRUE(ReplaceSettingsFile(ini_, kContentA));
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // The fixed seed gives the same delays in each run; where in a save the kill lands still
    // depends on the machine.
    std::mt19937 rng(11);
    int leftovers = 0;
    const int trials = 10;
    for (int trial = 0; trial < trials; ++trial) {
        // The pid and the trial number keep the name unique, so a child cannot signal the event of
        // another trial or another run.
        const std::wstring eventName =
            L"Local\\pw-replace-loop-" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(trial);
        // Made before the child starts, since the child only opens it. It is a manual-reset event,
        // not yet set.
        const HANDLE started = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
        // The executable's path and the file's path are quoted because either may contain spaces;
        // the child counts on exactly four arguments. CreateProcessW may write into its command
        // line, so this must be a string of our own and not a literal.
        std::wstring commandLine =
            L"\"" + std::wstring(self) + L"\" --replace-loop \"" + Widen(ini_) + L"\" " + eventName;
        STARTUPINFOW si{};
        si.cb = sizeof si;
        PROCESS_INFORMATION pi{};
        ASSERT_TRUE(CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
        EXPECT_EQ(WaitForSingleObject(started, 30000), WAIT_OBJECT_0);
        // Waits 0 to 39 ms, so the kills fall at different points of a save.
        Sleep(rng() % 40);
        TerminateProcess(pi.hProcess, 9);
        // TerminateProcess returns before the process is gone. Until it is, its handles may still
        // hold the files, and the clean-up below would take its temporary file for that of a
        // running save.
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
        CloseHandle(started);
        const std::string now = Slurp(ini_);
        // Both contents are 7 + 1048576 + 2 = 1048585 bytes long, so the size alone does not prove
        // a whole save. A mix of the two fails the comparison as a short file does.
        ASSERT_TRUE(now == kContentA || now == kContentB) << "trial " << trial << ": " << now.size() << " bytes";
        leftovers += RemoveStaleTempFiles(ini_);
        EXPECT_EQ(listing(), Names{"ユーザー.ini"}) << "trial " << trial;
    }
    // The count of leftovers changes with the timing, so it is printed and not checked.
    std::printf("kill trials: %d, temporary files left by a kill and removed: %d\n", trials, leftovers);
}

TEST_F(SettingsFileWin32, TheUsersOwnLinkIsFollowedAndKept) {
    const std::string real = folder_ + "\\real.ini";
    Spit(real, "[S]\r\nK=1\r\n");
    // NOTE(win32): Wine 8 reports success here and makes nothing.
    const BOOL made = CreateSymbolicLinkW(Widen(ini_).c_str(), Widen(real).c_str(), 0);
    // The attributes decide whether a link was made, as the call's result is not enough. Where
    // links cannot be made, the test is skipped.
    const DWORD attributes = GetFileAttributesW(Widen(ini_).c_str());
    if (!made || attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        GTEST_SKIP() << "no symbolic links here";
    }
    const SettingsRead r = ReadSettingsFile(ini_);
    EXPECT_EQ(r.bytes, "[S]\r\nK=1\r\n");
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "[S]\r\nK=2\r\n"));
    // A save that moved its new file over the link's own path would leave real.ini with K=1 and
    // turn the link into an ordinary file; this line and the next rule out both.
    EXPECT_EQ(Slurp(real), "[S]\r\nK=2\r\n");
    EXPECT_TRUE(GetFileAttributesW(Widen(ini_).c_str()) & FILE_ATTRIBUTE_REPARSE_POINT);
}

TEST_F(SettingsFileWin32, UserFolderUnderAppDataIsMadeOnlyToWriteInto) {
    EXPECT_EQ(UserSettingsFolderIn(folder_), folder_ + "\\Pinewick");
    // A backslash already at the end of the path must not be doubled.
    EXPECT_EQ(UserSettingsFolderIn(folder_ + "\\"), folder_ + "\\Pinewick");
    EXPECT_EQ(listing(), Names{}) << "naming the folder makes nothing";
    std::string reason;
    ASSERT_TRUE(MakeUserSettingsFolder(folder_ + "\\Pinewick", &reason)) << reason;
    EXPECT_TRUE(MakeUserSettingsFolder(folder_ + "\\Pinewick")) << "already there is fine";
    EXPECT_TRUE(GetFileAttributesW(Widen(folder_ + "\\Pinewick").c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    // FolderTakesFiles finds out by trying, so the listing after it checks that the trial file is
    // gone again.
    EXPECT_TRUE(FolderTakesFiles(folder_ + "\\Pinewick"));
    EXPECT_EQ(listing(), Names{"Pinewick"}) << "the probe leaves nothing";
    EXPECT_EQ(UserSettingsFolderIn("", &reason), std::nullopt);
    EXPECT_FALSE(reason.empty());
    EXPECT_FALSE(MakeUserSettingsFolder(folder_ + "\\no\\such", &reason));
    EXPECT_TRUE(Contains(reason, ErrorText(ERROR_PATH_NOT_FOUND))) << reason;
    Spit(folder_ + "\\file", "");
    EXPECT_FALSE(MakeUserSettingsFolder(folder_ + "\\file", &reason));
    EXPECT_TRUE(Contains(reason, "is not a folder")) << reason;
    EXPECT_FALSE(FolderTakesFiles(folder_ + "\\no\\such"));
    // This one reads the APPDATA of the environment the test runs in, so the variable must be set
    // there. The 9 below is the length of the backslash and the eight letters of the name.
    const auto appData = UserSettingsFolder();
    ASSERT_TRUE(appData.has_value());
    EXPECT_TRUE(appData->size() > 9 && appData->substr(appData->size() - 9) == "\\Pinewick") << *appData;
}

TEST_F(SettingsFileWin32, AnInstalledCopyIsMarkedBesideTheProgram) {
    EXPECT_FALSE(InstalledIn(folder_));
    ASSERT_TRUE(CreateDirectoryW(Widen(folder_ + "\\" + kInstalledMarker).c_str(), nullptr));
    EXPECT_FALSE(InstalledIn(folder_)) << "a folder of that name is no marker";
    // The folder has to go first: Spit cannot create a file where a folder of that name stands.
    RemoveDirectoryW(Widen(folder_ + "\\" + kInstalledMarker).c_str());
    Spit(folder_ + "\\" + kInstalledMarker, "");
    EXPECT_TRUE(InstalledIn(folder_));
}

// A process of ours that waits, suspended, so that its pid runs while the test looks.
class Sleeper {
public:
    Sleeper() {
        wchar_t self[MAX_PATH];
        GetModuleFileNameW(nullptr, self, MAX_PATH);
        std::wstring commandLine = L"\"" + std::wstring(self) + L"\" --gtest_list_tests";
        STARTUPINFOW si{};
        si.cb = sizeof si;
        // The process is created suspended and never resumed, so its arguments are never acted on.
        // It exists only to keep a pid and a start time in use until the destructor ends it.
        ok_ = CreateProcessW(self, commandLine.data(), nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr, &si,
                             &pi_);
    }
    ~Sleeper() {
        // If the start failed there is no process and there are no handles, so nothing may be
        // ended or closed.
        if (!ok_) return;
        TerminateProcess(pi_.hProcess, 0);
        // Waits for the real end, so that the pid no longer belongs to a running process once the
        // object is gone.
        WaitForSingleObject(pi_.hProcess, INFINITE);
        CloseHandle(pi_.hThread);
        CloseHandle(pi_.hProcess);
    }
    bool ok() const { return ok_; }
    unsigned long pid() const { return pi_.dwProcessId; }

private:
    bool ok_ = false;
    PROCESS_INFORMATION pi_{};
};

TEST_F(SettingsFileWin32, ADeadSavesFileGoesEvenWhenItsPidRunsAgain) {
    Sleeper other;
    ASSERT_TRUE(other.ok());
    const std::string live = Narrow(TempFileOwner(other.pid()));
    const std::string self = Narrow(TempFileOwner(GetCurrentProcessId()));
    const std::string otherPid = std::to_string(other.pid()), ownPid = std::to_string(GetCurrentProcessId());
    // An owner is the pid, a dash and the process's start. The start tells two processes apart
    // that had the same pid one after the other.
    ASSERT_EQ(live.rfind(otherPid + "-", 0), 0u) << live;
    ASSERT_NE(live, otherPid + "-0") << "the start time is known";
    // Saves of processes that had these pids before, and saves that still run.
    const Names dead = {".ユーザー.ini.tmp-" + otherPid + "-1-0", ".ユーザー.ini.tmp-" + ownPid + "-1-3"};
    // The first two carry the true starts of running processes. The third has the earlier form
    // with a pid alone: that pid runs and no start disproves it, so the file must be left.
    const Names kept = {".ユーザー.ini.tmp-" + live + "-0", ".ユーザー.ini.tmp-" + self + "-2",
                        ".ユーザー.ini.tmp-" + otherPid + "-7", "ユーザー.ini"};
    for (const std::string& n : dead) Spit(folder_ + "\\" + n, "half");
    for (const std::string& n : kept) Spit(folder_ + "\\" + n, "keep");
    // Only the two names whose start is 1 go: their pids do run, but in processes that started at
    // another time.
    EXPECT_EQ(RemoveStaleTempFiles(ini_), 2);
    Names expected = kept;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(listing(), expected);
}

TEST_F(SettingsFileWin32, ASaveNamesItsTemporaryFileWithItsStart) {
    // A save that cannot be moved over a folder shows its temporary file's name.
    const std::string self = Narrow(TempFileOwner(GetCurrentProcessId()));
    EXPECT_NE(self.find('-'), std::string::npos);
    EXPECT_NE(self, std::to_string(GetCurrentProcessId()) + "-0");
    ASSERT_TRUE(ReplaceSettingsFile(ini_, "x"));
    // A save that succeeded has nothing left to clean up, so the removal finds no file.
    EXPECT_EQ(RemoveStaleTempFiles(ini_), 0);
    EXPECT_EQ(listing(), Names{"ユーザー.ini"});
}

TEST_F(SettingsFileWin32, AFileHeldWithoutSharingIsUnreadableNotMissing) {
    Spit(ini_, "[ItemTree]\r\nX=100\r\n");
    // Sharing nothing makes every other open fail with a sharing violation until this handle is
    // closed.
    const HANDLE held = CreateFileW(Widen(ini_).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const SettingsRead r = ReadSettingsFile(ini_);
    // Failed and missing must stay apart: here the settings exist but cannot be seen, and a caller
    // told that they are missing could take the file for a new one.
    EXPECT_EQ(r.state, SettingsRead::State::kFailed);
    EXPECT_TRUE(r.bytes.empty());
    EXPECT_TRUE(Contains(r.reason, "cannot open " + ini_ + ": " + ErrorText(ERROR_SHARING_VIOLATION))) << r.reason;
    CloseHandle(held);
    EXPECT_EQ(ReadSettingsFile(ini_).bytes, "[ItemTree]\r\nX=100\r\n");
}

TEST_F(SettingsFileWin32, OneCopyHoldsTheLock) {
    SettingsLock first = SettingsLock::acquire(ini_);
    ASSERT_TRUE(first.held()) << first.reason();
    // The second try comes from the same process and thread. Windows lets a thread take a mutex it
    // already owns once more, so the lock has to notice that case itself and refuse.
    const SettingsLock second = SettingsLock::acquire(ini_);
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(Contains(second.reason(), "in use by another copy")) << second.reason();
    // Another spelling of the same file is the same lock.
    std::string other = folder_ + "\\sub\\..\\ユーザー.INI";
    // Neither the folder sub nor the file exists in this test, so the match can only come from
    // resolving the path's text and ignoring its case.
    EXPECT_FALSE(SettingsLock::acquire(other).held());
    EXPECT_TRUE(SettingsLock::acquire(folder_ + "\\other.ini").held());
    first.release();
    // Shows that release really gives the lock up, and that the refused tries above left nothing
    // held.
    EXPECT_TRUE(SettingsLock::acquire(ini_).held());
}

TEST_F(SettingsFileWin32, AHardLinkToTheFileMeetsTheSameLock) {
    Spit(ini_, "[S]\r\n");
    const std::string sub = folder_ + "\\sub";
    ASSERT_TRUE(CreateDirectoryW(Widen(sub).c_str(), nullptr));
    const std::string hardLink = sub + "\\linked.ini";
    ASSERT_TRUE(CreateHardLinkW(Widen(hardLink).c_str(), Widen(ini_).c_str(), nullptr));
    SettingsLock first = SettingsLock::acquire(ini_);
    ASSERT_TRUE(first.held()) << first.reason();
    // The two paths have nothing in common that a name made from the path could match. Only the
    // identity of the file behind them can make the locks meet.
    EXPECT_FALSE(SettingsLock::acquire(hardLink).held()) << "a hard link to the file";
    const std::string viaRelative = sub + "\\..\\ユーザー.INI";
    EXPECT_FALSE(SettingsLock::acquire(viaRelative).held());
    first.release();
    SettingsLock again = SettingsLock::acquire(hardLink);
    EXPECT_TRUE(again.held()) << again.reason();
    // The same in the other direction: taken through the link, refused through the first path.
    EXPECT_FALSE(SettingsLock::acquire(ini_).held());
    // Another drive letter for the same folder: the program's end-to-end test, on
    // a drive of the Wine prefix (Wine's DefineDosDevice makes none).
}

TEST_F(SettingsFileWin32, AFileNotYetMadeIsLockedByItsFolderAndName) {
    const std::string sub = folder_ + "\\sub";
    ASSERT_TRUE(CreateDirectoryW(Widen(sub).c_str(), nullptr));
    SettingsLock first = SettingsLock::acquire(ini_);
    ASSERT_TRUE(first.held());
    // With no file there is no identity to lock by, so the lock consists of the name made from the
    // path alone.
    EXPECT_EQ(first.names().size(), 1u) << "no file yet";
    EXPECT_FALSE(SettingsLock::acquire(sub + "\\..\\ユーザー.INI").held());
    // Made by the first save: the file's own lock is taken too, so a hard link made
    // afterwards meets it.
    Spit(ini_, "[S]\r\n");
    // Adds the second name to a lock already held. The path's name stays, so copies that use
    // either way to the file are refused.
    ASSERT_TRUE(first.addFileLock(ini_));
    EXPECT_EQ(first.names().size(), 2u);
    ASSERT_TRUE(CreateHardLinkW(Widen(sub + "\\linked.ini").c_str(), Widen(ini_).c_str(), nullptr));
    EXPECT_FALSE(SettingsLock::acquire(sub + "\\linked.ini").held());
    EXPECT_TRUE(SettingsLock::acquire(folder_ + "\\missing\\x.ini").held()) << "a folder not there: its path";
}

TEST(SettingsLockName, OneNamePerFileAndUser) {
    const std::wstring a = SettingsLock::mutexName("C:\\Pinewick\\pinewick.ini");
    EXPECT_EQ(a.rfind(L"Local\\Pinewick-settings-", 0), 0u);
    // The prefix is 24 characters long, and 16 hex digits follow it, enough for a 64-bit value.
    EXPECT_EQ(a.size(), 24u + 16u);
    EXPECT_EQ(SettingsLock::mutexName("c:\\pinewick\\PINEWICK.INI"), a);
    EXPECT_EQ(SettingsLock::mutexName("C:\\Pinewick\\sub\\..\\pinewick.ini"), a);
    EXPECT_NE(SettingsLock::mutexName("C:\\Pinewick\\other.ini"), a);
    EXPECT_NE(SettingsLock::mutexName("D:\\Pinewick\\pinewick.ini"), a);
    // Not the bare path's hash, which any program can work out from the path alone.
    std::uint64_t hash = 14695981039346656037ull;
    // The path is hashed in capitals because the names above ignore case. Hashing another spelling
    // would differ from the name anyway and prove nothing.
    for (const wchar_t c : std::wstring(L"C:\\PINEWICK\\PINEWICK.INI")) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    // Sixteen digits, padded with zeros, and the terminating null.
    wchar_t hex[17];
    std::swprintf(hex, 17, L"%016llx", static_cast<unsigned long long>(hash));
    EXPECT_NE(a, L"Local\\Pinewick-settings-" + std::wstring(hex));
}

// --- the seam's adapter ------------------------------------------------------------

// The seam with %APPDATA% in the test's folder.
class SettingsSeamWin32 : public SettingsFileWin32 {
protected:
    void SetUp() override {
        // The base makes folder_, which the lines below need.
        SettingsFileWin32::SetUp();
        const DWORD n = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
        if (n > 0) {
            oldAppData_.resize(n);
            // The first call returns the size with the terminating null and this one the length
            // without it, so the outer resize drops the null. If the variable is not set, the
            // string stays empty.
            oldAppData_.resize(GetEnvironmentVariableW(L"APPDATA", oldAppData_.data(), n));
        }
        SetEnvironmentVariableW(L"APPDATA", Widen(folder_).c_str());
        user_ = folder_ + "\\Pinewick";
    }
    void TearDown() override {
        // A null value deletes the variable, so one that was not set before is not left behind as
        // set. It is put back even when the test itself removed it.
        SetEnvironmentVariableW(L"APPDATA", oldAppData_.empty() ? nullptr : oldAppData_.c_str());
        SettingsFileWin32::TearDown();
    }
    bool isFolder(const std::string& path) const {
        const DWORD a = GetFileAttributesW(Widen(path).c_str());
        // INVALID_FILE_ATTRIBUTES has all its bits set, the directory bit too. Without the first
        // test a path that does not exist would pass for a folder.
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
    }
    std::wstring oldAppData_;
    std::string user_;
};

TEST_F(SettingsSeamWin32, ThePerUserFolderIsMadeByTheFirstSaveThere) {
    SettingsSeam seam;
    ASSERT_EQ(SettingsSeam::userFolder(), user_);
    const std::string file = user_ + "\\PWK.ini";
    EXPECT_EQ(seam.read(file).state, SettingsFileRead::State::kMissing);
    // The lock must be possible before its folder exists, since only a save may make that folder.
    EXPECT_TRUE(seam.lock(file));
    EXPECT_FALSE(isFolder(user_)) << "a start made the per-user folder";
    // The folder is known however the path spells it.
    const std::string upper = folder_ + "\\PINEWICK\\PWK.ini";
    const Result saved = seam.replace(upper, "[S]\r\n");
    ASSERT_TRUE(saved.ok) << saved.reason;
    EXPECT_TRUE(isFolder(user_));
    EXPECT_EQ(Slurp(file), "[S]\r\n");
    // A save elsewhere makes no per-user folder.
    ASSERT_TRUE(DeleteFileW(Widen(file).c_str()));
    // RemoveDirectoryW takes only an empty folder, which is why the file was deleted first.
    ASSERT_TRUE(RemoveDirectoryW(Widen(user_).c_str()));
    ASSERT_TRUE(seam.replace(ini_, "[S]\r\n").ok);
    EXPECT_FALSE(isFolder(user_));
    // No APPDATA: no per-user folder, and saves beside the program still go.
    SetEnvironmentVariableW(L"APPDATA", nullptr);
    // The same call gave the folder at the start of the test, so the variable is read at each call
    // and not remembered.
    EXPECT_EQ(SettingsSeam::userFolder(), "");
    EXPECT_TRUE(seam.replace(ini_, "[S]\r\nK=1\r\n").ok);
    EXPECT_EQ(Slurp(ini_), "[S]\r\nK=1\r\n");
}

TEST_F(SettingsSeamWin32, ASecondCopyLearnsWhichLockIsTakenAndTheFirstAnswersForIt) {
    SettingsSeam first, second;
    ASSERT_TRUE(first.lock(ini_));
    EXPECT_TRUE(first.lock(ini_)) << "held already";
    // A tag of 0 stands for no busy lock, which is why LockTag must never return 0 for a real
    // name.
    EXPECT_EQ(second.lastBusy().tag, 0u) << "nothing found busy yet";
    EXPECT_FALSE(second.lock(ini_));
    const SettingsSeam::Busy busy = second.lastBusy();
    EXPECT_EQ(busy.path, ini_);
    EXPECT_EQ(busy.name, SettingsLock::mutexName(ini_));
    EXPECT_EQ(busy.tag, LockTag(busy.name));
    // The refused copy has only the tag to ask with, and the holder recognises its own lock by it.
    // The two checks after this one show that neither the refused copy nor an unrelated file's tag
    // gives a false yes.
    EXPECT_TRUE(first.holdsLockTagged(busy.tag));
    EXPECT_FALSE(second.holdsLockTagged(busy.tag));
    EXPECT_FALSE(first.holdsLockTagged(LockTag(SettingsLock::mutexName(folder_ + "\\other.ini"))));
}

TEST_F(SettingsSeamWin32, OnceSavedTheFileIsLockedByItsOwnIdTooAndAnswersByIt) {
    SettingsSeam first;
    ASSERT_TRUE(first.lock(ini_));
    ASSERT_TRUE(first.replace(ini_, "[S]\r\n").ok) << "the save makes the file";
    const std::string sub = folder_ + "\\sub";
    ASSERT_TRUE(CreateDirectoryW(Widen(sub).c_str(), nullptr));
    ASSERT_TRUE(CreateHardLinkW(Widen(sub + "\\linked.ini").c_str(), Widen(ini_).c_str(), nullptr));
    SettingsSeam second;
    // The link's path is new to the first copy, so this refusal shows that its save also took the
    // lock on the file's identity. The lock taken before the save knew only the path.
    EXPECT_FALSE(second.lock(sub + "\\linked.ini")) << "a hard link made after the save";
    EXPECT_EQ(second.lastBusy().path, sub + "\\linked.ini");
    EXPECT_TRUE(first.holdsLockTagged(second.lastBusy().tag));
    // A save that fails takes no new lock.
    SettingsSeam third;
    const std::string other = folder_ + "\\other.ini";
    ASSERT_TRUE(third.lock(other));
    ASSERT_TRUE(CreateDirectoryW(Widen(other).c_str(), nullptr));
    EXPECT_FALSE(third.replace(other, "[S]\r\n").ok) << "a folder in the file's place";
}

TEST_F(SettingsSeamWin32, AFolderInTheFilesPlaceIsNoFileAndAFileInUseIsOne) {
    SettingsSeam seam;
    ASSERT_TRUE(CreateDirectoryW(Widen(ini_).c_str(), nullptr));
    SettingsFileRead r = seam.read(ini_);
    EXPECT_EQ(r.state, SettingsFileRead::State::kFailed);
    // Both a folder in the way and a file in use give kFailed; notAFile tells them apart. It is
    // true only for the folder, where there are no settings to lose sight of.
    EXPECT_TRUE(r.notAFile);
    EXPECT_FALSE(r.reason.empty());
    ASSERT_TRUE(RemoveDirectoryW(Widen(ini_).c_str()));
    Spit(ini_, "[S]\r\nK=1\r\n");
    r = seam.read(ini_);
    EXPECT_EQ(r.state, SettingsFileRead::State::kRead);
    EXPECT_EQ(r.bytes, "[S]\r\nK=1\r\n");
    EXPECT_TRUE(r.complete);
    const HANDLE held = CreateFileW(Widen(ini_).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    r = seam.read(ini_);
    CloseHandle(held);
    EXPECT_EQ(r.state, SettingsFileRead::State::kFailed);
    EXPECT_FALSE(r.notAFile);
    // An installed copy (the marker beside it) keeps its settings in the per-user folder.
    EXPECT_TRUE(SettingsSeam::besideProgram(folder_));
    // An empty file is enough: its presence alone turns the answer from beside the program to the
    // per-user folder.
    Spit(folder_ + "\\" + kInstalledMarker, "");
    EXPECT_FALSE(SettingsSeam::besideProgram(folder_));
}

TEST(SettingsLockTag, OneWordPerNameAndNeverZero) {
    const std::wstring a = L"Local\\Pinewick-settings-0123456789abcdef";
    EXPECT_EQ(LockTag(a), LockTag(a));
    // The names differ only in the case of the last letter. The tag does not fold case; mutexName
    // has already done that when it makes the name.
    EXPECT_NE(LockTag(a), LockTag(L"Local\\Pinewick-settings-0123456789abcdeF"));
    EXPECT_NE(LockTag(a), 0u);
    // FNV-1a over the UTF-16 units: the empty name is its offset basis.
    EXPECT_EQ(LockTag(L""), 2166136261u);
    // Traced: 2166136261 is 0x811C9DC5; xor with 'a' (0x61) gives 0x811C9DA4, and multiplying by
    // the FNV prime 16777619 modulo 2^32 gives 0xE40C292C.
    EXPECT_EQ(LockTag(L"a"), 0xE40C292Cu);
}

}  // namespace
}  // namespace pw::oswin
