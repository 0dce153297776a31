// The process: start-up (the host window, the icons, common controls), the executable's
// path and command line, telling the user where a GUI program has no console, and the
// session's end.
#include "platform/win32/Backend.h"

#include <commctrl.h>
#include <shellapi.h>

#include "platform/win32/Resource.h"

namespace pw::win32 {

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

namespace {

bool Blank(wchar_t c) { return c == L' ' || c == L'\t'; }

// Where the program's name ends, as CommandLineToArgvW reads it: up to the closing
// quote when it begins with one (no escapes in the name), else up to a blank.
const wchar_t* AfterProgramName(const wchar_t* p) {
    if (*p == L'"') {
        ++p;
        while (*p && *p != L'"') ++p;
        if (*p) ++p;
    } else {
        while (*p && !Blank(*p)) ++p;
    }
    while (Blank(*p)) ++p;
    return p;
}

// One argument's own text from `p`, by the rules of CommandLineToArgvW: blanks end it
// outside quotes; 2n backslashes and a quote are n backslashes and a quote that
// opens or closes, 2n + 1 and a quote a literal quote; "" inside quotes a literal one.
const wchar_t* EndOfArgument(const wchar_t* p) {
    bool quoted = false;
    while (*p && (quoted || !Blank(*p))) {
        if (*p == L'\\') {
            std::size_t n = 0;
            while (*p == L'\\') ++p, ++n;
            if (*p == L'"') {
                if (n % 2 == 0) quoted = !quoted;
                ++p;
            }
            continue;
        }
        if (*p == L'"') {
            if (quoted && p[1] == L'"') {
                p += 2;
                continue;
            }
            quoted = !quoted;
        }
        ++p;
    }
    return p;
}

// The value CommandLineToArgvW gives one argument's text.
std::wstring ArgumentValue(const std::wstring& text) {
    int argc = 0;
    const std::wstring line = L"x " + text;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &argc);
    std::wstring value = argv && argc > 1 ? argv[1] : L"";
    if (argv) LocalFree(argv);
    return value;
}

}  // namespace

std::string DateText(const wchar_t* commandLine) {
    if (!commandLine || !*commandLine) return {};
    const wchar_t* rest = AfterProgramName(commandLine);
    // Each argument's text and whether it is an option, or the file after --settings.
    struct Argument {
        std::wstring text;
        bool option;
    };
    std::vector<Argument> arguments;
    bool options = true, anyOption = false, settingsFile = false;
    for (const wchar_t* p = rest; *p;) {
        const wchar_t* end = EndOfArgument(p);
        std::wstring text(p, end);
        const std::wstring value = ArgumentValue(text);
        bool option = false;
        if (settingsFile) {
            option = true;
            settingsFile = false;
        } else if (options && !value.empty() && value[0] == L'-') {
            option = true;
            if (value == L"--") options = false;
            if (value == L"--settings") settingsFile = true;
        }
        anyOption = anyOption || option;
        arguments.push_back({std::move(text), option});
        for (p = end; Blank(*p); ++p) {}
    }
    // Without options the date is the text as it stands, quotes and spacing kept.
    if (!anyOption) return Narrow(rest);
    std::wstring date;
    for (const Argument& a : arguments) {
        if (a.option) continue;
        if (!date.empty()) date += L' ';
        date += a.text;
    }
    return Narrow(date);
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
