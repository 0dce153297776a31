/*
 * Reads and replaces the settings file whole, clears up what dead copies left behind, and keeps
 * two copies of the program off one file. Reading, replacing, clean-up and the lock's name all
 * pass through Resolve first, so a link and its target count as the same file. A save goes to a
 * new file in the target's folder, is flushed, and is then moved over the old one, so a failed
 * write leaves the old settings as they were. A read stopped at the size limit hands its bytes and
 * file identity to the next save, which copies the unread rest behind the new text. Failures come
 * back as text for the user, not as exceptions.
 */
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>

#include "platform/win32/SettingsFile.h"

#include <algorithm>
#include <vector>

#include "platform/win32/Win32Platform.h"

namespace pw::win32 {

namespace {

// Owns one kernel handle and closes it once. Copying is deleted because two owners would close the
// same handle twice.
class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    // Both values mean "none": CreateFileW fails with INVALID_HANDLE_VALUE, OpenProcess with null.
    bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    // CloseHandle runs only when a handle is held, so resetting an empty Handle leaves the
    // thread's last error as the call in the argument set it. The save loop relies on that.
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (ok()) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_;
};

std::string Because(const std::string& what, DWORD error) { return what + ": " + ErrorText(error); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Roots keep their separator: "\a.ini" gives "\" and "C:\a.ini" gives "C:\", since a bare "C:"
// means the drive's current folder. "C:\d\a.ini" gives "C:\d", and a plain "a.ini" gives ".".
std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    if (slash == 0 || (slash == 2 && path[1] == L':')) return path.substr(0, slash + 1);  // "\" or "C:\"
    return path.substr(0, slash);
}

std::wstring NameOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A root from FolderOf already ends in a separator, so none is added: "C:\" and "a" make "C:\a",
// while "C:\d" and "a" make "C:\d\a".
std::wstring Join(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || IsSeparator(folder.back())) return folder + name;
    return folder + L"\\" + name;
}

// A folder that does not exist counts as a missing file too, not as a failure to look.
bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The user's SIDs that own what the user makes: the user, and the token's default
// owner (the Administrators group for an elevated administrator).
bool OwnedByUser(PSID owner) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    Handle token(raw);
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        // The first call only asks for the size. A kind whose size or data cannot be had is passed
        // over, and the other one may still match.
        GetTokenInformation(token.get(), kind, nullptr, 0, &size);
        std::vector<unsigned char> info(size);
        if (size == 0 || !GetTokenInformation(token.get(), kind, info.data(), size, &size)) continue;
        // The SID lies inside info, so it must be compared before the buffer goes at the end of
        // this round.
        const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                           : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
        if (EqualSid(owner, sid)) return true;
    }
    return false;
}

// Where a save of `path` goes: the file itself, or the final target of a link that
// the user owns.
struct Resolved {
    // On failure path still holds the name that was asked for. The lock's name and the clean-up
    // use it without looking at ok.
    bool ok = false;
    std::wstring path;
    std::string reason;
};

// Only an existing reparse point is followed. A plain file, or a path whose attributes cannot be
// read, comes back unchanged with ok set, and the caller's own open then reports what is wrong.
Resolved Resolve(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {true, path, ""};
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link itself, so the owner read below is the link's
    // and not its target's. The backup flag lets a link to a folder open as well.
    Handle link(CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!link.ok()) return {false, path, Because("cannot look at " + Narrow(path), GetLastError())};
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got = GetSecurityInfo(link.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                      nullptr, &descriptor);
    const bool own = got == ERROR_SUCCESS && owner != nullptr && OwnedByUser(owner);
    // The owner points into the descriptor, so the descriptor is freed only after OwnedByUser has
    // compared it.
    if (descriptor != nullptr) LocalFree(descriptor);
    // A link planted by someone else would make us write where they choose.
    if (!own) return {false, path, Narrow(path) + " is a symbolic link owned by another user; it is not followed"};

    // Without the reparse flag this open goes through the link to its target. No access rights are
    // needed to ask for a name. A link whose target is gone fails here, so it is reported as an
    // error and not as a missing file.
    Handle target(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.ok()) {
        const DWORD error = GetLastError();
        return {false, path, Because("cannot follow the link " + Narrow(path), error)};
    }
    std::wstring final(MAX_PATH, L'\0');
    // When the buffer is too small the call returns the size it needs with the terminator,
    // otherwise the length without it. A path of 300 characters returns 301 for the first 260, the
    // buffer grows to 302, and the second round returns 300 and ends.
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleW(target.get(), final.data(), static_cast<DWORD>(final.size()),
                                                  FILE_NAME_NORMALIZED);
        if (n == 0) return {false, path, Because("cannot follow the link " + Narrow(path), GetLastError())};
        if (n < final.size()) {
            final.resize(n);
            break;
        }
        final.resize(n + 1);
    }
    // The UNC form is tested first because it also begins with the shorter prefix.
    // "\\?\UNC\server\share\a.ini" becomes "\\server\share\a.ini", and "\\?\C:\a.ini" becomes
    // "C:\a.ini".
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        final = L"\\\\" + final.substr(8);
    } else if (final.rfind(L"\\\\?\\", 0) == 0) {
        final = final.substr(4);
    }
    return {true, final, ""};
}

// WriteFile takes a 32-bit length, so the text goes out in pieces of at most 1 GiB, and a short
// write goes on from where it stopped. A write of zero bytes counts as failure, or the loop would
// never end.
bool WriteAll(HANDLE h, std::string_view s) {
    while (!s.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(s.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, s.data(), chunk, &written, nullptr) || written == 0) return false;
        s.remove_prefix(written);
    }
    return true;
}

// "<pid>-<n>" after a temporary file's prefix: the pid, or 0 when it is not that form.
unsigned long TempFilePid(std::wstring_view name, std::wstring_view prefix) {
    // The prefix is checked again although the search pattern held it, because a wildcard search
    // can also match a file by its short name.
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return 0;
    name.remove_prefix(prefix.size());
    const std::size_t dash = name.find(L'-');
    // Both numbers must be there, and the pid has at most ten digits, enough for any 32-bit value
    // and too few to overflow the 64-bit sum below. After the prefix, "1234-0" gives 1234, while
    // "-0", "1234-" and "12-3-4" give 0.
    if (dash == 0 || dash == std::wstring_view::npos || dash + 1 == name.size() || dash > 10) return 0;
    unsigned long long pid = 0;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (i == dash) continue;
        if (name[i] < L'0' || name[i] > L'9') return 0;
        if (i < dash) pid = pid * 10 + static_cast<unsigned>(name[i] - L'0');
    }
    return pid > 0xFFFFFFFFull ? 0 : static_cast<unsigned long>(pid);
}

// Errs towards "running": a pid since given to another process keeps the stale file for a later
// clean-up.
bool ProcessRuns(unsigned long pid) {
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!process.ok()) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to look at
    DWORD code = 0;
    // A process that has ended can still be opened while someone holds a handle to it, so its exit
    // code decides.
    return GetExitCodeProcess(process.get(), &code) && code == STILL_ACTIVE;
}

}  // namespace

// Windows allocates the text, which is why the address of the pointer is passed and LocalFree
// follows. System messages end in a line break, stripped here so that the text can stand inside a
// sentence. A code without a message, say 12345, gives "error 12345".
std::string ErrorText(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : L"";
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) return "error " + std::to_string(error);
    return Narrow(message);
}

// Three outcomes: read, missing, or failed with a reason. Sharing is wide open, delete included,
// so that reading does not stop another program from writing or replacing the file.
SettingsRead ReadSettingsFile(const std::string& path) {
    SettingsRead r;
    const Resolved target = Resolve(Widen(path));
    r.path = Narrow(target.path);
    if (!target.ok) {
        r.state = SettingsRead::State::kFailed;
        r.reason = target.reason;
        return r;
    }
    Handle file(CreateFileW(target.path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.ok()) {
        const DWORD error = GetLastError();
        if (Missing(error)) return r;
        r.state = SettingsRead::State::kFailed;
        // A folder in place of the file cannot be opened as one.
        const DWORD attributes = GetFileAttributesW(target.path.c_str());
        r.reason = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)
                       ? r.path + " is not a regular file"
                       : Because("cannot open " + r.path, error);
        return r;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
        r.state = SettingsRead::State::kFailed;
        r.reason = r.path + " is not a regular file";
        return r;
    }
    // Volume serial number and file index together tell one file from another under the same name.
    // ReplaceSettingsFile compares them before it joins old bytes to new ones.
    r.identity = {info.dwVolumeSerialNumber, (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    const std::uint64_t size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    r.bytes.resize(static_cast<std::size_t>(std::min<std::uint64_t>(size, kReadLimit)));
    std::size_t got = 0;
    while (got < r.bytes.size()) {
        DWORD n = 0;
        if (!ReadFile(file.get(), r.bytes.data() + got, static_cast<DWORD>(r.bytes.size() - got), &n, nullptr)) {
            r.state = SettingsRead::State::kFailed;
            r.reason = Because("cannot read " + r.path, GetLastError());
            r.bytes.clear();
            return r;
        }
        // The file may have become shorter since its size was taken; the buffer is then cut to
        // what came.
        if (n == 0) break;
        got += n;
    }
    r.bytes.resize(got);
    // The size is the one taken before reading. With 1500 bytes in the file and a limit of 1000,
    // got is 1000 and the read is incomplete; a file within the limit and read to its end is
    // complete.
    r.complete = size <= got;
    r.state = SettingsRead::State::kRead;
    return r;
}

// The new bytes stand for the part that was read. If read is given and incomplete, the rest of the
// old file is appended; with null or a complete read, bytes become the whole file.
SaveResult ReplaceSettingsFile(const std::string& path, std::string_view bytes, const SettingsRead* read) {
    const Resolved resolved = Resolve(Widen(path));
    if (!resolved.ok) return {false, resolved.reason};
    const std::wstring& target = resolved.path;
    const std::string targetText = Narrow(target);

    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    // Only a missing file may be created. Any other error stops the save before a temporary file
    // is made.
    if (!exists && !Missing(GetLastError())) return {false, Because("cannot look at " + targetText, GetLastError())};
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return {false, targetText + " is not a regular file"};
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) return {false, targetText + " is read-only"};

    const std::wstring folder = FolderOf(target);
    // The pid in the name lets RemoveStaleTempFiles tell a dead copy's leftovers from a save in
    // progress, so this form and TempFilePid must change together. The file sits in the target's
    // own folder because the final move does not copy between volumes.
    const std::wstring prefix = L"." + NameOf(target) + L".tmp-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    static unsigned counter = 0;
    std::wstring temp;
    Handle out;
    for (int attempt = 0; attempt < 100 && !out.ok(); ++attempt) {
        temp = Join(folder, prefix + std::to_wstring(counter++));
        // CREATE_NEW never opens a file that is already there; a taken name leads to the next
        // counter value, and any other error ends the save at once.
        out.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out.ok() && GetLastError() != ERROR_FILE_EXISTS) {
            return {false, Because("cannot create a file in " + Narrow(folder), GetLastError())};
        }
    }
    if (!out.ok()) return {false, Because("cannot create a file in " + Narrow(folder), ERROR_FILE_EXISTS)};

    // The handle is closed first, since a file opened without sharing cannot be deleted while it
    // is open. The error comes in as a value because these calls may change the last error.
    const auto fail = [&](const std::string& what, DWORD error) {
        out.reset();
        DeleteFileW(temp.c_str());
        return SaveResult{false, Because(what, error)};
    };
    if (!WriteAll(out.get(), bytes)) return fail("cannot write " + Narrow(temp), GetLastError());
    if (read != nullptr && !read->complete) {
        Handle old(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        BY_HANDLE_FILE_INFORMATION info{};
        if (!old.ok() || !GetFileInformationByHandle(old.get(), &info)) {
            return fail("cannot read " + targetText, GetLastError());
        }
        const FileIdentity now{info.dwVolumeSerialNumber,
                               (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
        // If the name now leads to a different file, its tail does not belong to the head that was
        // read, and joining them would mix two files. There is no system error to quote, so fail
        // is not used.
        if (now != read->identity) {
            out.reset();
            DeleteFileW(temp.c_str());
            return {false, targetText + " was replaced by another program while it was being saved"};
        }
        LARGE_INTEGER offset{};
        // With 1000 bytes read earlier, copying starts at offset 1000 and runs to the file's
        // present end, so text appended since the read is kept as well.
        offset.QuadPart = static_cast<LONGLONG>(read->bytes.size());
        if (!SetFilePointerEx(old.get(), offset, nullptr, FILE_BEGIN)) return fail("cannot read " + targetText, GetLastError());
        std::vector<char> chunk(256 * 1024);
        for (;;) {
            DWORD n = 0;
            if (!ReadFile(old.get(), chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr)) {
                return fail("cannot read " + targetText, GetLastError());
            }
            if (n == 0) break;
            if (!WriteAll(out.get(), std::string_view(chunk.data(), n))) {
                return fail("cannot write " + Narrow(temp), GetLastError());
            }
        }
    }
    // The data must reach the disk before the move gives it the settings file's name, or a power
    // cut could leave that name on an incomplete file. Closing follows because an unshared open
    // file cannot be moved.
    if (!FlushFileBuffers(out.get())) return fail("cannot write " + Narrow(temp), GetLastError());
    out.reset();
    if (exists) {
        // The attributes a user may have given the file (hidden, say) carry over.
        const DWORD keep = attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                         FILE_ATTRIBUTE_NOT_CONTENT_INDEXED);
        if (keep != 0) SetFileAttributesW(temp.c_str(), keep);
    }
    if (!MoveFileExW(temp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        const DWORD error = GetLastError();
        SetFileAttributesW(temp.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileW(temp.c_str());
        return {false, Because("cannot replace " + targetText, error)};
    }
    return {true, ""};
}

// Returns how many files were deleted. Failures are passed over, so a file that cannot be removed
// now simply stays.
int RemoveStaleTempFiles(const std::string& path) {
    const Resolved resolved = Resolve(Widen(path));
    const std::wstring folder = FolderOf(resolved.path);
    const std::wstring name = NameOf(resolved.path);
    // Ours, and those of the earlier versions that wrote "<name>.tmp-<pid>-<n>".
    const std::wstring prefixes[] = {L"." + name + L".tmp-", name + L".tmp-"};
    int removed = 0;
    for (const std::wstring& prefix : prefixes) {
        WIN32_FIND_DATAW found{};
        const HANDLE search = FindFirstFileW(Join(folder, prefix + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        do {
            if (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) continue;
            const unsigned long pid = TempFilePid(found.cFileName, prefix);
            // A name without a valid pid is not taken for ours. This process's own files are left
            // too, as one of them may belong to a save under way.
            if (pid == 0 || pid == GetCurrentProcessId() || ProcessRuns(pid)) continue;
            const std::wstring file = Join(folder, found.cFileName);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) continue;
            if (DeleteFileW(file.c_str())) ++removed;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return removed;
}

// Makes only the last folder, so appData itself must exist. On failure the result is empty and the
// cause goes to reason, which may be null.
std::optional<std::string> UserSettingsFolderIn(const std::string& appData, std::string* reason) {
    const auto failed = [&](const std::string& why) -> std::optional<std::string> {
        if (reason != nullptr) *reason = why;
        return std::nullopt;
    };
    if (appData.empty()) return failed("APPDATA names no folder");
    const std::wstring folder = Join(Widen(appData), L"Pinewick");
    if (!CreateDirectoryW(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        return failed(Because("cannot make the folder " + Narrow(folder), GetLastError()));
    }
    // ERROR_ALREADY_EXISTS is also what a plain file of that name gives, so what stands there is
    // checked.
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return failed(Narrow(folder) + " is not a folder");
    }
    return Narrow(folder);
}

std::optional<std::string> UserSettingsFolder(std::string* reason) {
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    std::wstring value(n, L'\0');
    // The first call counts the terminator and the second does not: for "C:\A" they return 5 and
    // 4. Any other second value means the variable changed in between, and it is then treated as
    // unset.
    if (n == 0 || GetEnvironmentVariableW(L"APPDATA", value.data(), n) != n - 1) {
        return UserSettingsFolderIn("", reason);
    }
    value.resize(n - 1);
    return UserSettingsFolderIn(Narrow(value), reason);
}

// Finds out by trying, which takes in access rights, a missing folder and a read-only disk alike.
// The probe file is deleted by the system when the handle closes on return.
bool FolderTakesFiles(const std::string& folder) {
    const std::wstring probe = Join(Widen(folder), L".pinewick-probe-" + std::to_wstring(GetCurrentProcessId()));
    Handle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file.ok();
}

// --- the one-writer lock -------------------------------------------------------------

SettingsLock::SettingsLock(SettingsLock&& other) noexcept { *this = std::move(other); }

// Lets go of its own lock before taking the other's. The source's handle is cleared so that its
// destructor does not release the mutex that now belongs here.
SettingsLock& SettingsLock::operator=(SettingsLock&& other) noexcept {
    if (this != &other) {
        release();
        handle_ = other.handle_;
        busy_ = other.busy_;
        reason_ = std::move(other.reason_);
        other.handle_ = nullptr;
    }
    return *this;
}

SettingsLock::~SettingsLock() { release(); }

// Can be called again without effect, since the handle is cleared. A mutex is released by the
// thread that owns it, so a lock should end on the thread that acquired it.
void SettingsLock::release() {
    if (handle_ != nullptr) {
        ReleaseMutex(handle_);
        CloseHandle(handle_);
    }
    handle_ = nullptr;
}

std::wstring SettingsLock::mutexName(const std::string& settingsPath) {
    // One file, one name: its final path when it exists (a link and its target), its
    // full path otherwise, in upper case as the file system compares names.
    std::wstring path = Resolve(Widen(settingsPath)).path;
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        // A relative path is completed from the current folder. If that fails, the path is hashed
        // as it stands, so there is still a name to lock.
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) {
            full = path;
            break;
        }
        if (n < full.size()) {
            full.resize(n);
            break;
        }
        full.resize(n + 1);
    }
    // "c:\d\a.ini" and "C:\D\A.INI" must give one name, or two copies could each hold a lock on
    // the same file.
    if (!full.empty()) CharUpperBuffW(full.data(), static_cast<DWORD>(full.size()));
    // FNV-1a: a mutex name is short and may not hold every character of a path.
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : full) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    wchar_t hex[17];
    // Filled from the right, lowest four bits first: a hash ending in 1f puts "f" at index 15 and
    // "1" at 14. Leading zeros stay, so there are sixteen digits whatever the value.
    for (int i = 15; i >= 0; --i) {
        hex[i] = L"0123456789abcdef"[hash & 0xF];
        hash >>= 4;
    }
    hex[16] = L'\0';
    // "Local\" keeps the name within the user's session. LockTag hashes this same name for the
    // wake message, so running copies must agree on how it is built.
    return L"Local\\Pinewick-settings-" + std::wstring(hex);
}

// The mutex's existence is the lock; nobody waits on it. The system drops the name with its last
// handle, so a copy that crashes does not leave the file locked.
SettingsLock SettingsLock::acquire(const std::string& settingsPath) {
    SettingsLock lock;
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, mutexName(settingsPath).c_str());
    const DWORD error = GetLastError();
    if (mutex != nullptr && error != ERROR_ALREADY_EXISTS) {
        lock.handle_ = mutex;
        return lock;
    }
    // Keeping this handle would hold the name alive after the other copy has ended.
    if (mutex != nullptr) CloseHandle(mutex);
    // Busy means another holder. Any other failure leaves the lock neither held nor busy, and
    // lockSettingsFile then lets the program go on without it.
    lock.busy_ = mutex != nullptr || error == ERROR_ACCESS_DENIED;
    // ERROR_ACCESS_DENIED: the name is taken by a mutex this user may not open.
    lock.reason_ = mutex != nullptr || error == ERROR_ACCESS_DENIED
                       ? settingsPath + " is in use by another copy of the program"
                       : Because("cannot lock " + settingsPath, error);
    return lock;
}

}  // namespace pw::win32
