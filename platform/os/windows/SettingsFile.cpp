#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include "platform/os/windows/SettingsFile.h"

#include <algorithm>
#include <vector>

#include "platform/os/windows/Utf16.h"

namespace pw::oswin {

namespace {

class Handle {
public:
    explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
    ~Handle() { reset(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return h_; }
    bool ok() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
    void reset(HANDLE h = INVALID_HANDLE_VALUE) {
        if (ok()) CloseHandle(h_);
        h_ = h;
    }

private:
    HANDLE h_;
};

std::string Because(const std::string& what, DWORD error) { return what + ": " + ErrorText(error); }

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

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

std::wstring Join(const std::wstring& folder, const std::wstring& name) {
    if (folder.empty() || IsSeparator(folder.back())) return folder + name;
    return folder + L"\\" + name;
}

bool Missing(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

// The user's SIDs that own what the user makes: the user, and the token's default
// owner (the Administrators group for an elevated administrator).
bool OwnedByUser(PSID owner) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    Handle token(raw);
    for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
        DWORD size = 0;
        GetTokenInformation(token.get(), kind, nullptr, 0, &size);
        std::vector<unsigned char> info(size);
        if (size == 0 || !GetTokenInformation(token.get(), kind, info.data(), size, &size)) continue;
        const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid
                                           : reinterpret_cast<TOKEN_OWNER*>(info.data())->Owner;
        if (EqualSid(owner, sid)) return true;
    }
    return false;
}

// Where a save of `path` goes: the file itself, or the final target of a link that
// the user owns.
struct Resolved {
    bool ok = false;
    std::wstring path;
    std::string reason;
};

Resolved Resolve(const std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return {true, path, ""};
    Handle link(CreateFileW(path.c_str(), READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!link.ok()) return {false, path, Because("cannot look at " + Narrow(path), GetLastError())};
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    const DWORD got = GetSecurityInfo(link.get(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                                      nullptr, &descriptor);
    const bool own = got == ERROR_SUCCESS && owner != nullptr && OwnedByUser(owner);
    if (descriptor != nullptr) LocalFree(descriptor);
    // A link planted by someone else would make us write where they choose.
    if (!own) return {false, path, Narrow(path) + " is a symbolic link owned by another user; it is not followed"};

    Handle target(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.ok()) {
        const DWORD error = GetLastError();
        return {false, path, Because("cannot follow the link " + Narrow(path), error)};
    }
    std::wstring final(MAX_PATH, L'\0');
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
    if (final.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        final = L"\\\\" + final.substr(8);
    } else if (final.rfind(L"\\\\?\\", 0) == 0) {
        final = final.substr(4);
    }
    return {true, final, ""};
}

bool WriteAll(HANDLE h, std::string_view s) {
    while (!s.empty()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(s.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(h, s.data(), chunk, &written, nullptr) || written == 0) return false;
        s.remove_prefix(written);
    }
    return true;
}

// What follows a temporary file's prefix: "<pid>-<start>-<n>", or "<pid>-<n>" as
// earlier versions wrote it (start 0 then); pid 0 when it is neither.
struct TempName {
    unsigned long pid = 0;
    std::uint64_t start = 0;
};

TempName ParseTempName(std::wstring_view name, std::wstring_view prefix) {
    if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) return {};
    name.remove_prefix(prefix.size());
    std::vector<std::uint64_t> fields;
    while (fields.size() < 4) {
        const std::size_t dash = name.find(L'-');
        const std::wstring_view digits = name.substr(0, dash);
        if (digits.empty() || digits.size() > 20) return {};
        std::uint64_t v = 0;
        for (const wchar_t c : digits) {
            if (c < L'0' || c > L'9') return {};
            const std::uint64_t d = static_cast<unsigned>(c - L'0');
            if (v > (~std::uint64_t{0} - d) / 10) return {};
            v = v * 10 + d;
        }
        fields.push_back(v);
        if (dash == std::wstring_view::npos) break;
        name.remove_prefix(dash + 1);
    }
    if ((fields.size() != 2 && fields.size() != 3) || fields[0] == 0 || fields[0] > 0xFFFFFFFFull) return {};
    return {static_cast<unsigned long>(fields[0]), fields.size() == 3 ? fields[1] : 0};
}

// A process's creation time (100 ns since 1601): 0 when it cannot be asked.
std::uint64_t StartOf(HANDLE process) {
    FILETIME created{}, exited{}, kernel{}, user{};
    if (!GetProcessTimes(process, &created, &exited, &kernel, &user)) return 0;
    return (static_cast<std::uint64_t>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
}

std::uint64_t OwnStart() {
    static const std::uint64_t start = StartOf(GetCurrentProcess());
    return start;
}

// Whether the save that made a temporary file may still be running. A pid alone
// cannot tell: Windows reuses them, and Wine gives a fresh server's first program
// the same one every time. So the start time in the name must be the running
// process's too.
bool SaveMayRun(const TempName& t) {
    // Ours only with our start: this process never writes the earlier form.
    if (t.pid == GetCurrentProcessId()) return t.start == OwnStart();
    Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, t.pid));
    if (!process.ok()) return GetLastError() == ERROR_ACCESS_DENIED;  // there, but not ours to look at
    DWORD code = 0;
    if (!GetExitCodeProcess(process.get(), &code) || code != STILL_ACTIVE) return false;
    if (t.start == 0) return true;  // an earlier version's name: the pid is all there is
    const std::uint64_t start = StartOf(process.get());
    return start == 0 || start == t.start;
}

}  // namespace

std::string ErrorText(unsigned long error) {
    wchar_t* text = nullptr;
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring message = n > 0 && text != nullptr ? std::wstring(text, n) : L"";
    if (text != nullptr) LocalFree(text);
    while (!message.empty() && (message.back() == L'\r' || message.back() == L'\n' || message.back() == L' ')) {
        message.pop_back();
    }
    if (message.empty()) return "error " + std::to_string(error);
    return Narrow(message);
}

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
                       ? r.path + " is a folder, not a regular file"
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
    r.identity = {info.dwVolumeSerialNumber,
                  (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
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
        if (n == 0) break;
        got += n;
    }
    r.bytes.resize(got);
    r.complete = size <= got;
    r.state = SettingsRead::State::kRead;
    return r;
}

Result ReplaceSettingsFile(const std::string& path, std::string_view bytes, const SettingsRead* read) {
    const Resolved resolved = Resolve(Widen(path));
    if (!resolved.ok) return {false, resolved.reason};
    const std::wstring& target = resolved.path;
    const std::string targetText = Narrow(target);

    const DWORD attributes = GetFileAttributesW(target.c_str());
    const bool exists = attributes != INVALID_FILE_ATTRIBUTES;
    if (!exists && !Missing(GetLastError())) return {false, Because("cannot look at " + targetText, GetLastError())};
    if (exists && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return {false, targetText + " is a folder, not a regular file"};
    if (exists && (attributes & FILE_ATTRIBUTE_READONLY)) return {false, targetText + " is read-only"};

    const std::wstring folder = FolderOf(target);
    const std::wstring prefix = L"." + NameOf(target) + L".tmp-" + TempFileOwner(GetCurrentProcessId()) + L"-";
    static unsigned counter = 0;
    std::wstring temp;
    Handle out;
    for (int attempt = 0; attempt < 100 && !out.ok(); ++attempt) {
        temp = Join(folder, prefix + std::to_wstring(counter++));
        out.reset(CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!out.ok() && GetLastError() != ERROR_FILE_EXISTS) {
            return {false, Because("cannot create a file in " + Narrow(folder), GetLastError())};
        }
    }
    if (!out.ok()) return {false, Because("cannot create a file in " + Narrow(folder), ERROR_FILE_EXISTS)};

    const auto fail = [&](const std::string& what, DWORD error) {
        out.reset();
        DeleteFileW(temp.c_str());
        return Result{false, Because(what, error)};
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
        if (now != read->identity) {
            out.reset();
            DeleteFileW(temp.c_str());
            return {false, targetText + " was replaced by another program while it was being saved"};
        }
        LARGE_INTEGER offset{};
        offset.QuadPart = static_cast<LONGLONG>(read->bytes.size());
        if (!SetFilePointerEx(old.get(), offset, nullptr, FILE_BEGIN))
            return fail("cannot read " + targetText, GetLastError());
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
            const TempName owner = ParseTempName(found.cFileName, prefix);
            if (owner.pid == 0 || SaveMayRun(owner)) continue;
            const std::wstring file = Join(folder, found.cFileName);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) continue;
            if (DeleteFileW(file.c_str())) ++removed;
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
    return removed;
}

std::wstring TempFileOwner(unsigned long pid) {
    std::uint64_t start = 0;
    if (pid == GetCurrentProcessId()) {
        start = OwnStart();
    } else {
        Handle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
        if (process.ok()) start = StartOf(process.get());
    }
    return std::to_wstring(pid) + L"-" + std::to_wstring(start);
}

std::optional<std::string> UserSettingsFolderIn(const std::string& appData, std::string* reason) {
    if (appData.empty()) {
        if (reason != nullptr) *reason = "APPDATA names no folder";
        return std::nullopt;
    }
    return Narrow(Join(Widen(appData), L"Pinewick"));
}

bool MakeUserSettingsFolder(const std::string& folder, std::string* reason) {
    const std::wstring wide = Widen(folder);
    if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
        if (reason != nullptr) *reason = Because("cannot make the folder " + folder, GetLastError());
        return false;
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        if (reason != nullptr) *reason = folder + " is not a folder";
        return false;
    }
    return true;
}

bool InstalledIn(const std::string& exeFolder) {
    const DWORD attributes = GetFileAttributesW(Join(Widen(exeFolder), Widen(kInstalledMarker)).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::optional<std::string> UserSettingsFolder(std::string* reason) {
    const DWORD n = GetEnvironmentVariableW(L"APPDATA", nullptr, 0);
    std::wstring value(n, L'\0');
    if (n == 0 || GetEnvironmentVariableW(L"APPDATA", value.data(), n) != n - 1) {
        return UserSettingsFolderIn("", reason);
    }
    value.resize(n - 1);
    return UserSettingsFolderIn(Narrow(value), reason);
}

bool FolderTakesFiles(const std::string& folder) {
    const std::wstring probe = Join(Widen(folder), L".pinewick-probe-" + std::to_wstring(GetCurrentProcessId()));
    Handle file(CreateFileW(probe.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    return file.ok();
}

// --- the one-writer lock -------------------------------------------------------------

namespace {

// The user's SID as text: one user's copies never meet another user's in a session.
std::wstring UserSid() {
    static const std::wstring sid = [] {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return std::wstring();
        Handle token(raw);
        DWORD size = 0;
        GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> info(size);
        if (size == 0 || !GetTokenInformation(token.get(), TokenUser, info.data(), size, &size)) return std::wstring();
        wchar_t* text = nullptr;
        if (!ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(info.data())->User.Sid, &text)) return std::wstring();
        std::wstring out(text);
        LocalFree(text);
        return out;
    }();
    return sid;
}

std::wstring FullPath(const std::wstring& path) {
    std::wstring full(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
        if (n == 0) return path;
        if (n < full.size()) {
            full.resize(n);
            return full;
        }
        full.resize(n + 1);
    }
}

std::wstring Upper(std::wstring s) {
    if (!s.empty()) CharUpperBuffW(s.data(), static_cast<DWORD>(s.size()));
    return s;
}

// The file ID of what `path` names (a folder too), without following a last link.
std::optional<FileIdentity> IdentityOf(const std::wstring& path) {
    Handle h(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!h.ok() || !GetFileInformationByHandle(h.get(), &info)) return std::nullopt;
    return FileIdentity{info.dwVolumeSerialNumber,
                        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

std::wstring IdentityText(const FileIdentity& id) {
    return std::to_wstring(id.volume) + L":" + std::to_wstring(id.index);
}

// FNV-1a: a mutex name is short and may not hold every character of a path.
std::wstring NameFor(const std::wstring& key) {
    std::uint64_t hash = 14695981039346656037ull;
    for (const wchar_t c : key) {
        hash ^= static_cast<std::uint16_t>(c);
        hash *= 1099511628211ull;
    }
    wchar_t hex[17];
    for (int i = 15; i >= 0; --i) {
        hex[i] = L"0123456789abcdef"[hash & 0xF];
        hash >>= 4;
    }
    hex[16] = L'\0';
    return L"Local\\Pinewick-settings-" + std::wstring(hex);
}

}  // namespace

SettingsLock::SettingsLock(SettingsLock&& other) noexcept { *this = std::move(other); }

SettingsLock& SettingsLock::operator=(SettingsLock&& other) noexcept {
    if (this != &other) {
        release();
        handles_ = std::move(other.handles_);
        names_ = std::move(other.names_);
        busy_ = other.busy_;
        busyName_ = std::move(other.busyName_);
        reason_ = std::move(other.reason_);
        other.handles_.clear();
        other.names_.clear();
    }
    return *this;
}

SettingsLock::~SettingsLock() { release(); }

void SettingsLock::release() {
    for (void* h : handles_) {
        ReleaseMutex(h);
        CloseHandle(h);
    }
    handles_.clear();
    names_.clear();
}

std::vector<std::wstring> SettingsLock::mutexNames(const std::string& settingsPath) {
    // The file a link of the user's leads to, named from its folder: every way to it
    // (another drive letter, a relative path, "..", letter case) gives the same names.
    const std::wstring path = FullPath(Resolve(Widen(settingsPath)).path);
    const std::wstring user = UserSid() + L"|";
    std::vector<std::wstring> names;
    if (const auto folder = IdentityOf(FolderOf(path))) {
        names.push_back(NameFor(user + L"folder|" + IdentityText(*folder) + L"|" + Upper(NameOf(path))));
    } else {
        names.push_back(NameFor(user + L"path|" + Upper(path)));
    }
    if (const auto file = IdentityOf(path)) names.push_back(NameFor(user + L"file|" + IdentityText(*file)));
    return names;
}

bool SettingsLock::take(const std::wstring& name, const std::string& settingsPath) {
    for (const std::wstring& n : names_)
        if (n == name) return true;
    const HANDLE mutex = CreateMutexW(nullptr, TRUE, name.c_str());
    const DWORD error = GetLastError();
    if (mutex != nullptr && error != ERROR_ALREADY_EXISTS) {
        handles_.push_back(mutex);
        names_.push_back(name);
        return true;
    }
    if (mutex != nullptr) CloseHandle(mutex);
    // ERROR_ACCESS_DENIED: the name is taken by a mutex this user may not open.
    busy_ = mutex != nullptr || error == ERROR_ACCESS_DENIED;
    busyName_ = name;
    reason_ = busy_ ? settingsPath + " is in use by another copy of the program"
                    : Because("cannot lock " + settingsPath, error);
    return false;
}

SettingsLock SettingsLock::acquire(const std::string& settingsPath) {
    SettingsLock lock;
    for (const std::wstring& name : mutexNames(settingsPath)) {
        if (!lock.take(name, settingsPath)) {
            lock.release();
            return lock;
        }
    }
    return lock;
}

bool SettingsLock::addFileLock(const std::string& settingsPath) {
    if (!held()) return false;
    const std::vector<std::wstring> names = mutexNames(settingsPath);
    for (const std::wstring& name : names)
        if (!take(name, settingsPath)) return false;
    return true;
}

}  // namespace pw::oswin
