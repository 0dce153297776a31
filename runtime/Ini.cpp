#include "runtime/Ini.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <unistd.h>
#endif

namespace pw::ini {

namespace {

// A settings file is a few kilobytes; anything past this is damage and is treated
// as absent (but kept byte for byte when the file is rewritten).
constexpr std::size_t kReadCap = 16u * 1024u * 1024u;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

enum class LineKind { kOther, kSection, kKey };

struct Line {
  std::string_view text;  // without its line ending
  LineKind kind = LineKind::kOther;
  std::string_view name;   // section or key name, trimmed
  std::string_view value;  // key lines: the text after the first '=', trimmed
};

Line ParseLine(std::string_view text) {
  Line line;
  line.text = text;
  const std::string_view body = Trim(text);
  if (!body.empty() && body.front() == '[') {
    const std::size_t close = body.find(']');
    if (close != std::string_view::npos) {
      line.kind = LineKind::kSection;
      line.name = Trim(body.substr(1, close - 1));
      return line;
    }
  }
  const std::size_t eq = body.find('=');
  if (eq == std::string_view::npos) return line;
  line.kind = LineKind::kKey;
  line.name = Trim(body.substr(0, eq));
  line.value = Trim(body.substr(eq + 1));
  return line;
}

// The readable part of a file: whole lines within the first kReadCap bytes (or
// the whole file when it is smaller).
struct FileHead {
  std::string bytes;       // what was read, up to kReadCap + 1 bytes
  std::size_t headLength = 0;  // bytes[0, headLength) are the lines we parse
  bool crlf = false;
  std::vector<Line> lines;
};

enum class LoadResult { kOk, kMissing, kError };

LoadResult LoadHead(std::FILE* f, FileHead& head) {
  // Grow as the file goes: the usual file is a few kilobytes.
  std::size_t got = 0;
  for (std::size_t chunk = 16 * 1024; got <= kReadCap; chunk *= 2) {
    head.bytes.resize(std::min(got + chunk, kReadCap + 1));
    const std::size_t n = std::fread(head.bytes.data() + got, 1, head.bytes.size() - got, f);
    got += n;
    if (got < head.bytes.size()) break;
  }
  if (std::ferror(f)) return LoadResult::kError;
  head.bytes.resize(got);
  head.headLength = got;
  if (got > kReadCap) {
    // Cut at the last line break inside the cap; the partial line after it is
    // part of the unread rest.
    const std::size_t lastBreak = std::string_view(head.bytes).substr(0, kReadCap).rfind('\n');
    head.headLength = (lastBreak == std::string_view::npos) ? 0 : lastBreak + 1;
  }
  const std::string_view all = std::string_view(head.bytes).substr(0, head.headLength);
  const std::size_t firstBreak = all.find('\n');
  head.crlf = firstBreak != std::string_view::npos && firstBreak > 0 && all[firstBreak - 1] == '\r';

  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\n', start);
    const std::size_t next = (end == std::string_view::npos) ? all.size() : end + 1;
    if (end == std::string_view::npos) end = all.size();
    std::string_view text = all.substr(start, end - start);
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    // A UTF-8 byte order mark (Notepad) must not hide the first header; it is
    // kept when the line is written back.
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    const bool bom = start == 0 && text.substr(0, kBom.size()) == kBom;
    Line line = ParseLine(bom ? text.substr(kBom.size()) : text);
    line.text = text;
    head.lines.push_back(line);
    start = next;
  }
  return LoadResult::kOk;
}

// Index range [begin, end) of the first section called `section`: begin is the
// header line; end the next header or the end of the lines. begin == npos when
// there is no such section.
struct SectionRange {
  std::size_t begin = std::string::npos;
  std::size_t end = 0;
};

SectionRange FindSection(const std::vector<Line>& lines, std::string_view section) {
  SectionRange range;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::kSection) continue;
    if (range.begin != std::string::npos) {
      range.end = i;
      return range;
    }
    if (EqualsIgnoreAsciiCase(lines[i].name, section)) range.begin = i;
  }
  range.end = lines.size();
  return range;
}

std::size_t FindKey(const std::vector<Line>& lines, SectionRange range, std::string_view key) {
  for (std::size_t i = range.begin + 1; i < range.end; ++i) {
    if (lines[i].kind == LineKind::kKey && EqualsIgnoreAsciiCase(lines[i].name, key)) return i;
  }
  return std::string::npos;
}

bool HasAny(std::string_view s, std::string_view chars) {
  return s.find_first_of(chars) != std::string_view::npos;
}

std::FILE* OpenRead(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

// Creates a new file exclusively, so two writers never share a temporary file.
std::FILE* CreateExclusive(const std::string& path) {
#ifdef _WIN32
  const int fd = _open(path.c_str(), _O_CREAT | _O_EXCL | _O_WRONLY | _O_BINARY,
                       _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  std::FILE* f = _fdopen(fd, "wb");
  if (f == nullptr) _close(fd);
#else
  const int fd = ::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "wb");
  if (f == nullptr) ::close(fd);
#endif
  return f;
}

long ProcessId() {
#ifdef _WIN32
  return static_cast<long>(_getpid());
#else
  return static_cast<long>(::getpid());
#endif
}

std::atomic<unsigned> tempCounter{0};

bool WriteAll(std::FILE* f, std::string_view s) {
  return s.empty() || std::fwrite(s.data(), 1, s.size(), f) == s.size();
}

// Follows a symbolic link so that a linked settings file is updated, not replaced.
std::string RealTarget(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_symlink(path, ec)) return path;
  const auto target = std::filesystem::canonical(path, ec);
  return ec ? path : target.string();
}

}  // namespace

std::string ReadProfileString(const std::string& path, const std::string& section,
                              const std::string& key) {
  std::FILE* f = OpenRead(path);
  if (f == nullptr) return "";
  FileHead head;
  const LoadResult loaded = LoadHead(f, head);
  std::fclose(f);
  if (loaded != LoadResult::kOk) return "";

  const SectionRange range = FindSection(head.lines, Trim(section));
  if (range.begin == std::string::npos) return "";
  const std::size_t at = FindKey(head.lines, range, Trim(key));
  if (at == std::string::npos) return "";
  // The value is a C string to the callers, as on Windows: it ends at a NUL.
  std::string_view value = head.lines[at].value;
  value = value.substr(0, value.find('\0'));
  return std::string(Trim(value));
}

bool WriteProfileString(const std::string& path, const std::string& section,
                        const std::string& key, const std::string& value) {
  // Names and values that cannot be stored on one line would corrupt the file.
  const std::string_view sectionName = Trim(section);
  const std::string_view keyName = Trim(key);
  using namespace std::string_view_literals;
  if (HasAny(sectionName, "]\r\n\0"sv) || keyName.empty() || HasAny(keyName, "=\r\n\0"sv) ||
      keyName.front() == '[' || HasAny(value, "\r\n\0"sv)) {
    return false;
  }

  const std::string target = RealTarget(path);
  FileHead head;
  std::FILE* in = OpenRead(target);
  if (in == nullptr) {
    // Only a file that is not there may be created; any other failure (no
    // permission, ...) must not replace what is there.
    if (errno != ENOENT) return false;
  } else if (LoadHead(in, head) != LoadResult::kOk) {
    std::fclose(in);
    return false;
  }
  const std::string_view eol = head.crlf ? "\r\n"sv : "\n"sv;
  const std::string newLine = std::string(keyName) + "=" + value;

  // Where the change goes: replace line `replaceAt`, insert after line
  // `insertAfter`, or add a new section after the parsed lines.
  std::size_t replaceAt = std::string::npos;
  std::size_t insertAfter = std::string::npos;
  bool newSection = false;
  std::string replacement;
  const SectionRange range = FindSection(head.lines, sectionName);
  if (range.begin == std::string::npos) {
    newSection = true;
  } else if (const std::size_t at = FindKey(head.lines, range, keyName); at != std::string::npos) {
    replaceAt = at;
    // Keep the file's own spelling of the key.
    replacement = std::string(head.lines[at].name) + "=" + value;
  } else {
    insertAfter = range.begin;
    for (std::size_t i = range.begin + 1; i < range.end; ++i) {
      if (head.lines[i].kind == LineKind::kKey) insertAfter = i;
    }
  }

  std::string text;
  text.reserve(head.headLength + newLine.size() + sectionName.size() + 16);
  for (std::size_t i = 0; i < head.lines.size(); ++i) {
    text += (i == replaceAt) ? std::string_view(replacement) : head.lines[i].text;
    text += eol;
    if (i == insertAfter) {
      text += newLine;
      text += eol;
    }
  }
  if (newSection) {
    // Before any unread rest of an oversized file, so the new key stays readable.
    text += "[";
    text += sectionName;
    text += "]";
    text += eol;
    text += newLine;
    text += eol;
  }

  std::string temp;
  std::FILE* out = nullptr;
  for (int attempt = 0; attempt < 100 && out == nullptr; ++attempt) {
    temp = target + ".tmp-" + std::to_string(ProcessId()) + "-" + std::to_string(tempCounter++);
    out = CreateExclusive(temp);
    if (out == nullptr && errno != EEXIST) break;
  }
  if (out == nullptr) {
    if (in != nullptr) std::fclose(in);
    return false;
  }

  bool ok = WriteAll(out, text);
  if (in != nullptr) {
    // The unread rest of an oversized file, copied unchanged.
    ok = ok && WriteAll(out, std::string_view(head.bytes).substr(head.headLength));
    std::vector<char> chunk(64 * 1024);
    while (ok) {
      const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), in);
      if (got == 0) {
        ok = !std::ferror(in);
        break;
      }
      ok = WriteAll(out, std::string_view(chunk.data(), got));
    }
#ifndef _WIN32
    // Keep the old file's permissions (and owner, where we may).
    struct stat st {};
    if (ok && ::fstat(::fileno(in), &st) == 0) {
      ::fchmod(::fileno(out), st.st_mode & 07777);
      if (::fchown(::fileno(out), st.st_uid, st.st_gid) != 0) {
        // Not permitted for ordinary users; the file is theirs anyway.
      }
    }
#endif
    std::fclose(in);
  }
  ok = (std::fflush(out) == 0) && ok;
  ok = (std::fclose(out) == 0) && ok;

  std::error_code ec;
  if (ok) std::filesystem::rename(temp, target, ec);
  if (!ok || ec) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

std::string PosixSettingsFolder(const std::string& exeFolder, const std::string& exeName,
                                const char* xdgConfigHome, const char* home) {
#ifdef _WIN32
  (void)exeName;
  (void)xdgConfigHome;
  (void)home;
  return exeFolder;
#else
  const auto join = [](const std::string& folder, const std::string& name) {
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
  };
  if (!exeFolder.empty()) {
    // Creating the temporary file needs write and search permission.
    if (::access(exeFolder.c_str(), W_OK | X_OK) == 0) return exeFolder;
    if (::access(join(exeFolder, exeName + ".ini").c_str(), F_OK) == 0) return exeFolder;
  }

  // mkdir -p, private to the user.
  const auto makeFolders = [](const std::string& folder) {
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
      const std::string part = folder.substr(0, slash);
      if (!part.empty() && ::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
      if (slash == std::string::npos) break;
    }
    struct stat st {};
    return ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
           ::access(folder.c_str(), W_OK | X_OK) == 0;
  };

  std::vector<std::string> candidates;
  if (xdgConfigHome != nullptr && xdgConfigHome[0] == '/') {
    candidates.push_back(join(xdgConfigHome, "pinewick"));
  }
  if (home != nullptr && home[0] == '/') {
    candidates.push_back(join(join(home, ".config"), "pinewick"));
  }
  for (const std::string& folder : candidates) {
    if (makeFolders(folder)) return folder;
  }
  return exeFolder;
#endif
}

}  // namespace pw::ini
