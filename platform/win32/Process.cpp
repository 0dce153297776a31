// The process: start-up (the host window, the icons, common controls), the executable's
// path, telling the user where a GUI program has no console, and the
// session's end.
#include "platform/win32/Backend.h"

#include <commctrl.h>
#include <shellapi.h>

#include "platform/win32/Resource.h"

namespace pw::win32 {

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
    smallIcon_ =
        static_cast<HICON>(LoadImageW(instance_, MAKEINTRESOURCEW(IDI_PINEWICK), IMAGE_ICON,
                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    k_ = displayScale();
    origin_ = gridOrigin(k_);
    registerClass(kHostClass);
    // Topmost, so that what it owns (the question, the dialog) is topmost too and
    // never opens under the always-on-top scene.
    host_ = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kHostClass, L"Pinewick", WS_POPUP, 0, 0, 0, 0, nullptr,
                            nullptr, instance_, this);
}

Win32Platform::~Win32Platform() {
    removeTrayIcon();
    unwatchSession();
    unwatchFullScreen();
    for (auto& [id, w] : windows_) {
        DestroyWindow(w.hwnd);
        w.image.release();
        if (w.brush) DeleteObject(w.brush);
    }
    if (host_) DestroyWindow(host_);
}

void Win32Platform::setClient(PlatformClient* client) {
    client_ = client;
    if (!client_) return;
    watchFullScreen();
    watchSession();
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

void Win32Platform::endRequested() {
    if (ending_ || !client_) return;
    ending_ = true;
    client_->closeRequested();  // saves and ends; returns only if the program stays
    ending_ = false;
}

bool Tell(const std::string& text, bool error) {
    const std::wstring wide = Widen(text);
    HANDLE out = GetStdHandle(error ? STD_ERROR_HANDLE : STD_OUTPUT_HANDLE);
    DWORD mode = 0, written = 0;
    if (out && out != INVALID_HANDLE_VALUE && GetFileType(out) != FILE_TYPE_UNKNOWN) {
        if (GetConsoleMode(out, &mode))
            return WriteConsoleW(out, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr) &&
                   written == wide.size();
        return WriteFile(out, text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
               written == text.size();
    }
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, 0, nullptr);
        if (console != INVALID_HANDLE_VALUE) {
            // The prompt is already back: start on a line of our own.
            WriteConsoleW(console, L"\r\n", 2, &written, nullptr);
            const bool told = WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
            CloseHandle(console);
            FreeConsole();
            return told;
        }
        FreeConsole();
    }
    return MessageBoxW(nullptr, wide.c_str(), L"Pinewick", MB_OK | (error ? MB_ICONERROR : MB_ICONINFORMATION)) != 0;
}

}  // namespace pw::win32
