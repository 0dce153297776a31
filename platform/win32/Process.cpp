// The process: start-up (the host window, the icons, common controls), the screen,
// the executable's path and command line, ending at once, and the settings file
// through the wide profile functions.
#include "platform/win32/Backend.h"

#include <commctrl.h>
#include <shellapi.h>

#include "platform/win32/Resource.h"

namespace pw::win32 {

std::wstring Widen(const std::string& utf8) {
    if (utf8.empty()) return {};
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& utf16) {
    if (utf16.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, utf16.data(), static_cast<int>(utf16.size()), out.data(), n, nullptr,
                        nullptr);
    return out;
}

std::string Win32Platform::userLanguage() {
    switch (PRIMARYLANGID(GetUserDefaultUILanguage())) {
        case LANG_ENGLISH: return "en";
        case LANG_JAPANESE: return "ja";
        default: return "";
    }
}

std::string ArgumentsText(const wchar_t* commandLine) {
    if (!commandLine || !*commandLine) return {};
    int argc = 0;
    LPWSTR* argv = CommandLineToArgvW(commandLine, &argc);
    if (!argv) return {};
    std::wstring joined;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) joined += L' ';
        joined += argv[i];
    }
    LocalFree(argv);
    return Narrow(joined);
}

ModulePath SplitModulePath(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    std::wstring folder = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash);
    std::wstring file = slash == std::wstring::npos ? path : path.substr(slash + 1);
    // A drive's root keeps its backslash: "C:\", never "C:".
    if (folder.size() == 2 && folder[1] == L':') folder += L'\\';
    const std::size_t dot = file.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0) file.resize(dot);
    return {Narrow(folder), Narrow(file)};
}

namespace {

constexpr wchar_t kHostClass[] = L"PinewickHost";

}  // namespace

std::unique_ptr<Platform> CreatePlatform() { return std::make_unique<Win32Platform>(); }

Win32Platform::Win32Platform() : instance_(GetModuleHandleW(nullptr)) {
    // Common controls 6 (the manifest asks for them) give the dialog's button its style.
    INITCOMMONCONTROLSEX icc{sizeof(icc), ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    // The icon is in the program's resources; test executables may have none.
    icon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_PINEWICK), IMAGE_ICON,
                                          GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), LR_SHARED));
    smallIcon_ = static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_PINEWICK), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON),
                                               LR_SHARED));
    tppX_ = TwipsPerPixel(LOGPIXELSX);
    tppY_ = TwipsPerPixel(LOGPIXELSY);
    registerClass(kHostClass);
    // Topmost, so that what it owns (the question, the dialog) is topmost too and
    // never opens under the always-on-top scene.
    host_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kHostClass, L"Pinewick", WS_POPUP, 0, 0, 0, 0,
                            nullptr, nullptr, instance_, this);
}

Win32Platform::~Win32Platform() {
    for (auto& [id, w] : windows_) {
        DestroyWindow(w.hwnd);
        w.image.release();
    }
    if (host_) DestroyWindow(host_);
}

// --- screen and process -------------------------------------------------------------

int Win32Platform::workAreaHeight() {
    // NOTE(win32): SM_CYFULLSCREEN + SM_CYCAPTION is meant to be the work area's
    // height but overshoots under Wine (798 on a 768-pixel screen), which sinks the
    // tree below the screen's edge; the work area's own bottom is the value meant.
    RECT work{};
    if (SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0) && work.bottom > 0) return work.bottom;
    return GetSystemMetrics(SM_CYSCREEN);
}

int Win32Platform::TwipsPerPixel(int index) {
    HDC dc = GetDC(nullptr);
    const int dpi = dc ? GetDeviceCaps(dc, index) : 96;
    if (dc) ReleaseDC(nullptr, dc);
    return dpi > 0 ? (1440 + dpi / 2) / dpi : 15;
}

std::wstring Win32Platform::ModuleFileName() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

// --- the settings file ----------------------------------------------------------------

SettingsFileRead Win32Platform::readSettingsFile(const std::string& path) {
    SettingsRead r = ReadSettingsFile(path);
    SettingsFileRead out;
    out.state = r.state == SettingsRead::State::kRead      ? SettingsFileRead::State::kRead
                : r.state == SettingsRead::State::kMissing ? SettingsFileRead::State::kMissing
                                                           : SettingsFileRead::State::kFailed;
    out.bytes = r.bytes;
    out.complete = r.complete;
    out.reason = r.reason;
    if (r.complete) r.bytes.clear();  // only an incomplete read is needed again
    lastReads_[path] = std::move(r);
    return out;
}

std::string Win32Platform::replaceSettingsFile(const std::string& path, const std::string& bytes, bool keepRest) {
    const auto it = lastReads_.find(path);
    const SettingsRead* read = keepRest && it != lastReads_.end() && !it->second.complete ? &it->second : nullptr;
    const SaveResult result = ReplaceSettingsFile(path, bytes, read);
    return result.ok ? std::string() : result.reason;
}

bool Win32Platform::lockSettingsFile(const std::string& path) {
    if (locks_.count(path)) return true;
    SettingsLock lock = SettingsLock::acquire(path);
    if (lock.busy()) return false;
    locks_.emplace(path, std::move(lock));
    return true;
}

}  // namespace pw::win32
