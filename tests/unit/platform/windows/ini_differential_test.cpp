// The settings document against the system's own profile functions: the same table of
// files goes to IniDocument and to GetPrivateProfileStringW (and, for writes, to
// WritePrivateProfileStringW, each side's result read again by both), and every
// answer must agree. Run under Wine, whose profile functions are the reference here.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "runtime/IniDocument.h"
#include "tests/support/IniCases.h"

namespace {

using pw::ini::IniDocument;
namespace cases = pw::test::ini_cases;
using cases::Text;

// UTF-8, or WTF-8 (a lone surrogate as its own three bytes), to UTF-16.
std::wstring FromUtf8(const std::string& s) {
    std::wstring out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The length comes from the lead byte alone and nothing checks it, so the input has to be
        // well formed. The bytes ED A0 80 count as an ordinary three-byte sequence and give the
        // single unit 0xD800, which is how a lone surrogate gets through.
        const int len = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
        std::uint32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        // The bound on i + k keeps a sequence cut short by the end of the string from reading past
        // it; the step by len below then ends the loop.
        for (int k = 1; k < len && i + k < s.size(); ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        // wchar_t has 16 bits on Windows, so a code point past U+FFFF becomes a surrogate pair.
        // For U+1F384 the remainder is 0xF384: its upper bits, 0x3C, give 0xD83C and its lower
        // ten, 0x384, give 0xDF84.
        if (c >= 0x10000) {
            out += static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<wchar_t>(c);
        }
        i += static_cast<std::size_t>(len);
    }
    return out;
}

// A case's names and values as the W functions take them.
std::wstring Wide(const std::string& s, Text text) {
    if (text == Text::kUtf8) return FromUtf8(s);
    // MultiByteToWideChar fails on a length of zero, so the empty string is answered before it.
    if (s.empty()) return {};
    // Text not marked UTF-8 is read in the process's ANSI code page. The first call only measures,
    // and because the length is passed, no terminator is counted or written.
    const int n = MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_ACP, 0, s.data(), static_cast<int>(s.size()), out.data(), n);
    return out;
}

std::string Narrow(const std::wstring& w) {
    if (w.empty()) return {};
    const int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), out.data(), n, nullptr, nullptr);
    return out;
}

class IniDifferential : public ::testing::Test {
protected:
    void SetUp() override {
        wchar_t temp[MAX_PATH];
        GetTempPathW(MAX_PATH, temp);
        folder_ = std::wstring(temp) + L"pinewick-ini-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                  std::to_wstring(GetTickCount64());
        // Creation also fails when the folder already exists, so no test starts among leftover
        // files. A failure here skips the test body, but TearDown still runs.
        ASSERT_TRUE(CreateDirectoryW(folder_.c_str(), nullptr));
    }
    void TearDown() override {
        // RemoveDirectoryW takes only an empty folder, so the files go first. A path handed out
        // but never written just makes DeleteFileW fail, which is ignored.
        for (const std::wstring& f : files_) DeleteFileW(f.c_str());
        RemoveDirectoryW(folder_.c_str());
    }
    // A path of its own for every file, so that no cached profile is reused.
    std::wstring newPath() {
        // The number is the count before the push, so the first file is case0.ini. The path must
        // be a full one: the profile functions look for a bare name in the Windows directory.
        files_.push_back(folder_ + L"\\case" + std::to_wstring(files_.size()) + L".ini");
        return files_.back();
    }
    static void put(const std::wstring& path, const std::string& bytes) {
        const HANDLE h =
            CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        // ASSERT needs a function returning void and leaves only this one; the calling test goes
        // on after a failure.
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        if (!bytes.empty()) WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
        // Opened with no sharing, the file can't be read by the profile functions until this
        // handle is closed.
        CloseHandle(h);
        ASSERT_EQ(written, bytes.size());
    }
    static std::string get(const std::wstring& path) {
        const HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        // A missing file reads as no bytes, which then parse as an empty document.
        if (h == INVALID_HANDLE_VALUE) return {};
        std::string bytes(GetFileSize(h, nullptr), '\0');
        DWORD got = 0;
        if (!bytes.empty()) ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
        CloseHandle(h);
        bytes.resize(got);
        return bytes;
    }
    // What the program does: a 512-character buffer of spaces, 511 of them offered.
    static std::wstring systemRead(const std::wstring& path, const cases::Query& q, Text text) {
        std::wstring buffer(512, L' ');
        // With 511 offered, at most 510 characters and a terminator come back. The count leaves
        // the terminator out, so the substring drops it and the remaining spaces. The null default
        // makes a missing key read as empty.
        const DWORD n = GetPrivateProfileStringW(Wide(q.section, text).c_str(), Wide(q.key, text).c_str(), nullptr,
                                                 buffer.data(), 511, path.c_str());
        return buffer.substr(0, n);
    }
    static std::wstring documentRead(const IniDocument& doc, const cases::Query& q, Text text) {
        // The system's answer can't tell a missing key from an empty value, so both become empty
        // here too.
        return Wide(doc.value(q.section, q.key).value_or(""), text);
    }

    std::wstring folder_;
    std::vector<std::wstring> files_;
};

TEST_F(IniDifferential, EveryReadAgrees) {
    int answers = 0, agree = 0, files = 0;
    for (const cases::ReadCase& c : cases::ReadCases()) {
        const std::wstring path = newPath();
        put(path, c.file);
        ++files;
        const IniDocument doc = IniDocument::parse(c.file);
        for (const cases::Query& q : c.queries) {
            const std::wstring system = systemRead(path, q, c.text);
            const std::wstring document = documentRead(doc, q, c.text);
            ++answers;
            agree += system == document;
            EXPECT_EQ(Narrow(document), Narrow(system)) << c.name << ": [" << q.section << "] " << q.key;
            // The table is a third opinion: if this fails while the line above passes, both
            // readers agree against the table.
            EXPECT_EQ(Wide(q.expected, c.text), system) << c.name << ": the table, [" << q.section << "] " << q.key;
        }
    }
    std::printf("ini differential: %d files, %d of %d reads agree\n", files, agree, answers);
    // A floor on the table's size, so that a table that came up short can't pass by comparing
    // little.
    EXPECT_GE(files, 30);
}

TEST_F(IniDifferential, EveryWriteAgrees) {
    int answers = 0, agree = 0, writes = 0;
    for (const cases::WriteCase& c : cases::WriteCases()) {
        // The system writes its file...
        const std::wstring systemPath = newPath();
        // Without a starting file, the first WritePrivateProfileStringW creates it.
        if (!c.file.empty()) put(systemPath, c.file);
        for (const cases::Put& p : c.puts) {
            EXPECT_TRUE(WritePrivateProfileStringW(Wide(p.section, c.text).c_str(), Wide(p.key, c.text).c_str(),
                                                   Wide(p.value, c.text).c_str(), systemPath.c_str()))
                << c.name;
        }
        const IniDocument ofSystem = IniDocument::parse(get(systemPath));
        // ...and the document its own, which the system then reads.
        IniDocument doc = IniDocument::parse(c.file);
        for (const cases::Put& p : c.puts) {
            EXPECT_NE(doc.set(p.section, p.key, p.value), IniDocument::SetResult::kRefused) << c.name;
            ++writes;
        }
        const std::wstring documentPath = newPath();
        const std::string written = doc.serialize();
        put(documentPath, written);
        if (!c.file.empty() && IniDocument::parse(c.file).encoding() != pw::ini::TextEncoding::kAnsi) {
            EXPECT_EQ(written.substr(0, 2), c.file.substr(0, 2)) << c.name << ": the file keeps its encoding";
        }

        for (const cases::Query& q : c.queries) {
            const std::wstring expected = Wide(q.expected, c.text);
            const std::wstring systemOwn = systemRead(systemPath, q, c.text);
            const std::wstring systemOfDocument = systemRead(documentPath, q, c.text);
            const std::wstring documentOwn = documentRead(doc, q, c.text);
            const std::wstring documentOfSystem = documentRead(ofSystem, q, c.text);
            ++answers;
            // The system's reading of its own file is the pivot, so three comparisons cover all
            // four pairings of reader and file.
            agree += systemOwn == documentOwn && systemOwn == systemOfDocument && systemOwn == documentOfSystem;
            const std::string where = std::string(c.name) + ": [" + q.section + "] " + q.key;
            // documentOwn is read from memory, not from the written bytes. If it agrees and the
            // next check fails, look at serialize; if only the third fails, look at how the
            // system's file is parsed.
            EXPECT_EQ(Narrow(documentOwn), Narrow(systemOwn)) << where << " (each its own file)";
            EXPECT_EQ(Narrow(systemOfDocument), Narrow(systemOwn))
                << where << " (the system reads the document's file)";
            EXPECT_EQ(Narrow(documentOfSystem), Narrow(systemOwn))
                << where << " (the document reads the system's file)";
            EXPECT_EQ(Narrow(expected), Narrow(systemOwn)) << where << " (the table)";
        }
    }
    std::printf("ini differential: %zu write cases, %d writes, %d of %d reads after them agree\n",
                cases::WriteCases().size(), writes, agree, answers);
}

// The one difference by design: what lies past the read cap is damage to us, while
// the system reads the whole file.
TEST_F(IniDifferential, PastTheCapOnlyTheSystemReads) {
    std::string file = "[A]\r\nK=1\r\n";
    // Each line is 1024 bytes and a comment, so it adds length but no key. The loop ends only once
    // the size exceeds the cap, which puts all of [B] past it.
    const std::string line = "; " + std::string(1020, 'f') + "\r\n";
    while (file.size() <= IniDocument::kReadCap) file += line;
    file += "[B]\r\nK=2\r\n";
    const std::wstring path = newPath();
    put(path, file);
    const IniDocument doc = IniDocument::parse(file);
    EXPECT_EQ(systemRead(path, {"A", "K", ""}, Text::kAnsi), L"1");
    EXPECT_EQ(doc.value("A", "K"), "1");
    EXPECT_EQ(systemRead(path, {"B", "K", ""}, Text::kAnsi), L"2");
    // Asked directly, not through documentRead, which would turn a missing key into an empty
    // string.
    EXPECT_EQ(doc.value("B", "K"), std::nullopt);
}

}  // namespace
