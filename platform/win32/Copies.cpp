// Other copies of the program in this session: a second start on settings another copy
// holds brings that copy's scene up, --quit asks every copy to save and end. Each
// copy's hidden window frmMenu is its mailbox; the messages are registered ones, and
// the lock's tag (platform/os/windows) says which settings file they are about.
#include "platform/win32/Backend.h"

#include "runtime/Texts.h"

namespace pw::win32 {

UINT Win32Platform::WakeMessage() {
    static const UINT message = RegisterWindowMessageW(L"Pinewick.WakeRunningCopy");
    return message;
}

UINT Win32Platform::QuitMessage() {
    static const UINT message = RegisterWindowMessageW(L"Pinewick.QuitRunningCopy");
    return message;
}

namespace {

constexpr wchar_t kMenuClass[] = L"frmMenu";  // the program's hidden window owns its menus

// Every hidden menu window of a running copy in this session, other than ours.
std::vector<HWND> RunningCopies() {
    struct Found {
        std::vector<HWND> list;
    } found;
    EnumWindows(
        [](HWND hwnd, LPARAM lp) -> BOOL {
            wchar_t cls[16] = {};
            DWORD pid = 0;
            GetWindowThreadProcessId(hwnd, &pid);
            if (pid != GetCurrentProcessId() && GetClassNameW(hwnd, cls, 16) && lstrcmpW(cls, kMenuClass) == 0)
                reinterpret_cast<Found*>(lp)->list.push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found.list;
}

// The running copy that answers for the lock tagged `tag`; null when none does.
HWND HolderOf(WPARAM tag) {
    for (HWND hwnd : RunningCopies()) {
        DWORD_PTR answer = 0;
        if (SendMessageTimeoutW(hwnd, Win32Platform::WakeMessage(), tag, Win32Platform::kAskHolder,
                                SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &answer) &&
            answer == static_cast<DWORD_PTR>(Win32Platform::kHolderAnswer))
            return hwnd;
    }
    return nullptr;
}

// What a redirection reads (false when there is none); a second start from Explorer
// stays quiet.
bool TellRedirected(const std::string& text) {
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0, written = 0;
    if (!err || err == INVALID_HANDLE_VALUE || GetFileType(err) == FILE_TYPE_UNKNOWN || GetConsoleMode(err, &mode))
        return false;
    return WriteFile(err, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) != 0;
}

}  // namespace

void Win32Platform::wakeRunningCopy() {
    const oswin::SettingsSeam::Busy busy = settingsFile_.lastBusy();
    if (!busy.tag || !WakeMessage()) return;
    // A copy that has just taken the lock may not have made its windows yet.
    HWND holder = nullptr;
    for (const DWORD until = GetTickCount() + 5000;;) {
        holder = HolderOf(busy.tag);
        if (holder || static_cast<LONG>(GetTickCount() - until) >= 0) break;
        Sleep(100);
    }
    if (!holder) {
        // Any process of the session may create a mutex of that name: no copy of ours
        // answers for it, so starting would mean a second writer, and ending quietly
        // would look like success.
        const std::string lock = Narrow(busy.name);
        if (!TellRedirected("pinewick: " + busy.path + " is locked (" + lock +
                            ") by a program that is not a running copy of Pinewick; this one does not start.\n")) {
            messageBox(std::string(Text(TextId::LockHeldByStranger)) + "\n\n" + busy.path + "\n(" + lock + ")\n\n" +
                           Text(TextId::ThisCopyDoesNotStart),
                       "PWK", MessageButtons::Ok);
        }
        ExitProcess(kExitLockedOut);
    }
    // The copy that is woken may then bring its windows to the front.
    AllowSetForegroundWindow(ASFW_ANY);
    PostMessageW(holder, WakeMessage(), busy.tag, 0);
    TellRedirected("pinewick: another copy runs on " + busy.path + "; its scene was brought up.\n");
}

QuitResult QuitRunningCopies(int waitMs) {
    QuitResult result;
    const UINT message = Win32Platform::QuitMessage();
    if (!message) return result;
    std::vector<HANDLE> processes;
    for (HWND hwnd : RunningCopies()) {
        DWORD pid = 0;
        GetWindowThreadProcessId(hwnd, &pid);
        if (!PostMessageW(hwnd, message, 0, 0)) continue;
        ++result.asked;
        if (HANDLE p = OpenProcess(SYNCHRONIZE, FALSE, pid)) processes.push_back(p);
    }
    // Done when they have saved and gone, so that a script can go on with the file.
    const DWORD end = GetTickCount() + static_cast<DWORD>(waitMs < 0 ? 0 : waitMs);
    for (HANDLE p : processes) {
        const DWORD now = GetTickCount();
        if (WaitForSingleObject(p, static_cast<LONG>(end - now) > 0 ? end - now : 0) != WAIT_OBJECT_0) ++result.left;
        CloseHandle(p);
    }
    return result;
}

}  // namespace pw::win32
