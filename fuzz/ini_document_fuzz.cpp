// Fuzzes the settings document: any bytes parse, serialise back to themselves, and
// take a write that reads back while every other key reads as before.
//
// Input: four control bytes (which names, which value), then the file.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/IniDocument.h"

namespace {

using pw::ini::IniDocument;
using pw::ini::TextEncoding;

void Check(bool ok) {
    if (!ok) std::abort();
}

// Names worth asking for: a few fixed ones and the ones the file itself spells.
std::vector<std::string> NamesOf(std::string_view file) {
    std::vector<std::string> names = {"ItemTree", "Item1", "TYPE", "X", "S", "K", "s", "", " "};
    std::size_t start = 0;
    while (start < file.size() && names.size() < 16) {
        std::size_t end = file.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = file.size();
        std::string_view line = file.substr(start, end - start);
        if (!line.empty() && line.front() == '[') {
            const std::size_t close = line.rfind(']');
            if (close != std::string_view::npos) names.emplace_back(line.substr(1, close - 1));
        } else if (const std::size_t eq = line.find('='); eq != std::string_view::npos) {
            names.emplace_back(line.substr(0, eq));
        }
        start = end + 1;
    }
    return names;
}

// A fresh document of the same encoding, to tell what a value written there reads as.
IniDocument EmptyLike(const IniDocument& doc) {
    switch (doc.encoding()) {
        case TextEncoding::kUtf8Bom:
            return IniDocument::parse("\xEF\xBB\xBF");
        case TextEncoding::kUtf16Le:
            return IniDocument::parse("\xFF\xFE");
        case TextEncoding::kUtf16Be:
            return IniDocument::parse("\xFE\xFF");
        case TextEncoding::kAnsi:
            break;
    }
    return IniDocument();
}

std::string_view Trimmed(std::string_view s) {
    s = s.substr(0, s.find('\0'));
    const auto blank = [](char c) { return (c >= 0x09 && c <= 0x0D) || c == 0x1A || c == ' '; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool HasHighBytes(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    }
    return false;
}

// Whether two names may find the same line: equal once trimmed, without regard to
// ASCII case; in a Unicode file also any two with bytes past ASCII (which may decode
// alike, as U+FFFD).
bool SameQuery(const IniDocument& doc, std::string_view a, std::string_view b) {
    a = Trimmed(a);
    b = Trimmed(b);
    if (doc.encoding() != TextEncoding::kAnsi && HasHighBytes(a) && HasHighBytes(b)) return true;
    return IniDocument::namesMatch(a, b);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    const std::string file(reinterpret_cast<const char*>(data) + 4, size - 4);
    IniDocument doc = IniDocument::parse(file);
    Check(doc.serialize() == file);

    const std::vector<std::string> names = NamesOf(file);
    std::vector<std::optional<std::string>> before;
    for (const std::string& s : names) {
        for (const std::string& k : names) {
            before.push_back(doc.value(s, k));
            if (before.back()) Check(before.back()->find_first_of("\r\n") == std::string::npos);
        }
        for (const IniDocument::Entry& e : doc.entries(s)) Check(!e.name.empty() || e.hasValue);
    }

    const std::string& section = names[data[0] % names.size()];
    const std::string& key = names[data[1] % names.size()];
    std::string value = file.substr(std::min<std::size_t>(data[2], file.size()), data[3] % 64);
    if (!(data[3] & 0x80)) {
        for (char& c : value) {
            if (c == '\r' || c == '\n' || c == '\0') c = 'v';
        }
    }
    const IniDocument::SetResult result = doc.set(section, key, value);
    if (result == IniDocument::SetResult::kRefused) {
        Check(!IniDocument::canStore(section, key, value));
        Check(doc.serialize() == file);
        return 0;
    }
    Check(IniDocument::canStore(section, key, value));
    const std::string written = doc.serialize();
    Check(written.size() >= doc.tail().size() &&
          written.compare(written.size() - doc.tail().size(), std::string::npos, doc.tail()) == 0);
    const IniDocument reread = IniDocument::parse(written);
    Check(reread.serialize() == written);
    Check(reread.encoding() == doc.encoding());

    // The value reads as it would in a file of its own...
    IniDocument alone = EmptyLike(doc);
    Check(alone.set(section, key, value) == IniDocument::SetResult::kChanged);
    Check(reread.value(section, key) == alone.value(section, key));
    Check(doc.value(section, key) == alone.value(section, key));
    // ...and nothing else reads differently.
    std::size_t i = 0;
    for (const std::string& s : names) {
        for (const std::string& k : names) {
            const std::optional<std::string>& was = before[i++];
            if (SameQuery(doc, s, section) && SameQuery(doc, k, key)) continue;
            Check(reread.value(s, k) == was);
        }
    }
    return 0;
}
