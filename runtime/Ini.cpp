#include "runtime/Ini.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string_view>
#include <system_error>
#include <vector>

#include "runtime/IniDocument.h"

namespace pw::ini {

namespace {

namespace fs = std::filesystem;

// The cap and a little more, so that a line break split by the cap is seen whole.
constexpr std::size_t kReadLimit = IniDocument::kReadCap + 4;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

bool HasAny(std::string_view s, std::string_view chars) { return s.find_first_of(chars) != std::string_view::npos; }

// The first kReadLimit bytes of the file (all of it when smaller); false on an error.
bool ReadHead(std::FILE* f, std::string& bytes) {
    // Grow as the file goes: the usual file is a few kilobytes.
    std::size_t got = 0;
    for (std::size_t chunk = 16 * 1024; got < kReadLimit; chunk *= 2) {
        bytes.resize(std::min(got + chunk, kReadLimit));
        got += std::fread(bytes.data() + got, 1, bytes.size() - got, f);
        if (got < bytes.size()) break;
    }
    bytes.resize(got);
    return !std::ferror(f);
}

bool WriteAll(std::FILE* f, std::string_view s) {
    return s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

// Follows a symbolic link so that a linked settings file is updated, not replaced.
fs::path RealTarget(const std::string& path) {
    std::error_code ec;
    if (!fs::is_symlink(path, ec)) return path;
    const fs::path target = fs::canonical(path, ec);
    return ec ? fs::path(path) : target;
}

// ".<name>.tmp-<token>-<n>" beside the file: the token tells this process's files
// from another's, the counter this process's from each other.
fs::path TempPath(const fs::path& target) {
    static const unsigned token = std::random_device{}() % 1000000000u;
    static std::atomic<unsigned> counter{0};
    const std::string name =
        "." + target.filename().string() + ".tmp-" + std::to_string(token) + "-" + std::to_string(counter++);
    return target.parent_path() / name;
}

}  // namespace

std::string ReadProfileString(const std::string& path, const std::string& section, const std::string& key) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return "";
    std::string bytes;
    const bool ok = ReadHead(f, bytes);
    std::fclose(f);
    if (!ok) return "";
    const IniDocument doc = IniDocument::parse(std::move(bytes));
    for (const IniDocument::Entry& e : doc.entries(section)) {
        if (!e.hasValue || !IniDocument::namesMatch(e.name, key)) continue;
        // The value is a C string to the callers, as on Windows: it ends at a NUL.
        const std::string_view value = e.value;
        return std::string(Trim(value.substr(0, value.find('\0'))));
    }
    return "";
}

bool WriteProfileString(const std::string& path, const std::string& section, const std::string& key,
                        const std::string& value) {
    // Names and values that cannot be stored on one line would corrupt the file.
    const std::string_view sectionName = Trim(section);
    const std::string_view keyName = Trim(key);
    using namespace std::string_view_literals;
    if (HasAny(sectionName, "]\r\n\0"sv) || keyName.empty() || HasAny(keyName, "=\r\n\0"sv) || keyName.front() == '[' ||
        HasAny(value, "\r\n\0"sv) || !IniDocument::canStore(section, key, value)) {
        return false;
    }

    const fs::path target = RealTarget(path);
    std::error_code ec;
    const fs::file_status status = fs::status(target, ec);
    const bool exists = status.type() != fs::file_type::not_found;
    if (exists && status.type() != fs::file_type::regular) return false;

    std::string bytes;
    std::FILE* in = nullptr;
    if (exists) {
        // A file that is there but cannot be read must not be replaced.
        in = std::fopen(target.string().c_str(), "rb");
        if (in == nullptr) return false;
        if (!ReadHead(in, bytes)) {
            std::fclose(in);
            return false;
        }
    }
    IniDocument doc = IniDocument::parse(std::move(bytes));
    const IniDocument::SetResult result = doc.set(section, key, value);
    if (result != IniDocument::SetResult::kChanged) {
        if (in != nullptr) std::fclose(in);
        return result == IniDocument::SetResult::kUnchanged;
    }

    fs::path temp;
    std::FILE* out = nullptr;
    for (int attempt = 0; attempt < 100 && out == nullptr; ++attempt) {
        temp = TempPath(target);
        if (fs::exists(temp, ec)) continue;
        out = std::fopen(temp.string().c_str(), "wb");
        if (out == nullptr) break;
    }
    if (out == nullptr) {
        if (in != nullptr) std::fclose(in);
        return false;
    }

    bool ok = WriteAll(out, doc.serialize());
    if (in != nullptr) {
        // The rest of a file longer than what was read, copied unchanged.
        std::vector<char> chunk(64 * 1024);
        while (ok) {
            const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
            if (got == 0) {
                ok = !std::ferror(in);
                break;
            }
            ok = WriteAll(out, std::string_view(chunk.data(), got));
        }
        std::fclose(in);
    }
    ok = (std::fflush(out) == 0) && ok;
    ok = (std::fclose(out) == 0) && ok;
    // The old file's permissions carry over.
    if (ok && exists) fs::permissions(temp, status.permissions(), ec);
    if (ok) {
        fs::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) fs::remove(temp, ec);
    return ok;
}

}  // namespace pw::ini
