/*
 * Reads, writes and removes the desktop entry that starts the program at login. AutostartEntryPath
 * gives the file's place, AutostartEntry builds its text through AutostartExec, and
 * ReadAutostartEntry parses such text back to tell whether it belongs to this program and is
 * switched on. SetAutostart ties these together: it checks the folder, reads what is there,
 * refuses another program's entry, and only then removes or replaces the file. The file on disk is
 * the only state, so AutostartIsOn reads it afresh at each call.
 */
#include "platform/os/posix/Autostart.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/posix/SettingsFile.h"

namespace pw::posix {

namespace {

// A carriage return is dropped at the end only, so that lines ending in CR LF compare equal to
// plain ones.
std::string Trim(const std::string& s) {
    const std::size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return "";
    const std::size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// The string escapes of a Desktop Entry value (\s \n \t \r \\).
std::string Unescape(const std::string& v) {
    std::string out;
    for (std::size_t i = 0; i < v.size(); ++i) {
        // A backslash that ends the value has nothing to escape and is kept.
        if (v[i] != '\\' || i + 1 == v.size()) {
            out += v[i];
            continue;
        }
        const char c = v[++i];
        // An unlisted escape gives the character itself, which also turns a doubled backslash into
        // one.
        out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
    }
    return out;
}

// The program an Exec command line starts: its first argument, unquoted.
std::string ExecProgram(const std::string& exec) {
    std::string program;
    std::size_t i = 0;
    if (!exec.empty() && exec[0] == '"') {
        for (i = 1; i < exec.size() && exec[i] != '"'; ++i) {
            // The character after a backslash is taken as it is, so an escaped quote does not end
            // the argument.
            if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
            program += exec[i];
        }
        return program;
    }
    while (i < exec.size() && exec[i] != ' ' && exec[i] != '\t') program += exec[i++];
    return program;
}

}  // namespace

std::optional<std::string> AutostartEntryPath(const char* xdgConfigHome, const char* home) {
    // A relative or empty value is passed over for the home folder, and a relative home gives no
    // path.
    if (xdgConfigHome && xdgConfigHome[0] == '/') return std::string(xdgConfigHome) + "/autostart/pinewick.desktop";
    if (home && home[0] == '/') return std::string(home) + "/.config/autostart/pinewick.desktop";
    return std::nullopt;
}

std::optional<std::string> AutostartExec(const std::string& program) {
    // A line break in the path would end the Exec line early and turn the rest into a line of its
    // own.
    if (program.empty() || program.find_first_of("\n\r") != std::string::npos) return std::nullopt;
    // Reserved characters make an argument quoted; inside the quotes ", `, $ and \ take
    // a backslash. The value's own escapes come on top: every backslash doubles.
    const bool quote = program.find_first_of(" \t\"'\\><~|&;$*?#()`") != std::string::npos;
    // Two layers, and their order matters: first the quoting of the argument, then the escapes of
    // the value. For /opt/a$b the first gives "/opt/a\$b" with its quotes, and the second doubles
    // the backslash: "/opt/a\\$b". Reading undoes them the other way round, Unescape before
    // ExecProgram.
    std::string arg;
    for (char c : program) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) arg += '\\';
        arg += c;
    }
    if (quote) arg = '"' + arg + '"';
    std::string value;
    for (char c : arg) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '%')
            value += "%%";  // field codes start with %
        else
            value += c;
    }
    return value;
}

std::optional<std::string> AutostartEntry(const std::string& program) {
    const std::optional<std::string> exec = AutostartExec(program);
    if (!exec) return std::nullopt;
    // TryExec: an entry left behind when the program is gone starts nothing.
    std::string tryExec;
    // TryExec holds a bare path, not a command line: it takes the value's escapes but no quotes
    // and no doubled percent signs.
    for (char c : program) tryExec += c == '\\' ? std::string("\\\\") : std::string(1, c);
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Pinewick\n"
           "Comment=A Christmas tree to decorate on the desktop\n"
           "TryExec=" +
           tryExec +
           "\n"
           "Exec=" +
           *exec +
           "\n"
           "Icon=pinewick\n"
           "Terminal=false\n"
           "X-GNOME-Autostart-enabled=true\n";
}

AutostartState ReadAutostartEntry(const std::string& text) {
    // A key that appears twice counts by its last value, and an entry without a Type line is not
    // taken as an application.
    bool inEntry = false, application = false, hidden = false, disabled = false;
    std::string exec;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Keys of other groups are ignored, so an Exec in an action's group cannot replace the
            // main one.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inEntry || eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq)), value = Trim(line.substr(eq + 1));
        if (key == "Type") application = value == "Application";
        if (key == "Exec") exec = Unescape(value);
        if (key == "Hidden") hidden = value == "true";
        if (key == "X-GNOME-Autostart-enabled") disabled = value == "false";
    }
    std::string program = ExecProgram(exec);
    // Only the file name is compared: /usr/bin/pinewick and /opt/pinewick both count as ours, so
    // an entry survives a move of the program.
    if (const std::size_t slash = program.rfind('/'); slash != std::string::npos) program.erase(0, slash + 1);
    AutostartState state;
    state.ours = application && program == "pinewick";
    state.enabled = state.ours && !hidden && !disabled;
    return state;
}

bool AutostartIsOn(const std::string& path) {
    const SettingsRead read = ReadSettingsFile(path);
    // A missing or unreadable file counts as off.
    return read.state == SettingsRead::State::kRead && ReadAutostartEntry(read.bytes).enabled;
}

bool SetAutostart(const std::string& path, bool on, const std::string& program, std::string* reason) {
    const auto fail = [&](const std::string& why) {
        if (reason != nullptr) *reason = why;
        return false;
    };
    const std::size_t slash = path.rfind('/');
    // A slash at position 0 is refused too, because the folder name cut out below would be empty.
    if (slash == std::string::npos || slash == 0) return fail(path + " is not in a folder");
    const std::string folder = path.substr(0, slash);
    std::string why;
    if (!FolderIsTrusted(folder, &why)) return fail(why);
    const SettingsRead read = ReadSettingsFile(path);
    // A failed read stops here, since whose entry it is cannot be told. A missing file goes on.
    if (read.state == SettingsRead::State::kFailed) return fail(read.reason);
    const bool there = read.state == SettingsRead::State::kRead;
    // Tested before both branches, so that switching off does not delete a foreign entry and
    // switching on does not overwrite one.
    if (there && !ReadAutostartEntry(read.bytes).ours) return fail(path + " is another program's entry");
    if (!on) {
        // Nothing to remove is success, also when the file vanishes between the read and the
        // unlink.
        if (!there || ::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
        return fail("cannot remove " + path + ": " + std::strerror(errno));
    }
    // The text is built before the folder is made, so a path that cannot be written leaves no new
    // folder behind.
    const std::optional<std::string> entry = AutostartEntry(program);
    if (!entry) return fail("the program's path " + program + " cannot be written in an entry");
    if (!MakeUserFolder(folder, &why)) return fail(why);
    const Result saved = ReplaceSettingsFile(path, *entry);
    return saved.ok || fail(saved.reason);
}

}  // namespace pw::posix
