// Writes surfaces as PNG (uncompressed deflate blocks, so no zlib is needed) or PPM.
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/sim/SimPlatform.h"

namespace pw::sim {
namespace {

// Table-driven CRC-32, as PNG chunks need. The inversion on entry undoes the one on return, so
// passing an earlier result as `crc` carries on from it.
std::uint32_t Crc32(const std::uint8_t* data, std::size_t n, std::uint32_t crc = 0) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < n; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

// High byte first, the order PNG uses: 0x01020304 goes out as 01 02 03 04.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
}

void Chunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data) {
    // The length counts the data alone, while the CRC covers the four type letters too.
    Put32(out, std::uint32_t(data.size()));
    std::vector<std::uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    out.insert(out.end(), body.begin(), body.end());
    Put32(out, Crc32(body.data(), body.size()));
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that the file is closed after a short write too; buffered bytes that
    // fail to go out at closing also make the result false.
    return std::fclose(f) == 0 && ok;
}

std::vector<std::uint8_t> RgbRows(const Surface& s, bool filterBytes) {
    std::vector<std::uint8_t> raw;
    raw.reserve(std::size_t(s.height()) * (std::size_t(s.width()) * 3 + 1));
    for (int y = 0; y < s.height(); ++y) {
        // PNG wants a filter type before each row, and 0 leaves the row as it is: a 2 by 2 surface
        // gives 2 * (2 * 3 + 1) = 14 bytes.
        if (filterBytes) raw.push_back(0);
        for (int x = 0; x < s.width(); ++x) {
            const std::uint32_t p = s.pixel(x, y);
            raw.push_back(std::uint8_t(p >> 16));
            raw.push_back(std::uint8_t(p >> 8));
            raw.push_back(std::uint8_t(p));
        }
    }
    return raw;
}

}  // namespace

bool SavePng(const Surface& surface, const std::string& path) {
    const std::vector<std::uint8_t> raw = RgbRows(surface, true);
    std::vector<std::uint8_t> z{0x78, 0x01};
    std::size_t pos = 0;
    // A stored block holds at most 65535 bytes, so 70000 go out as 65535 with flag 0, then 4465
    // with flag 1 for the last. Testing at the end writes that last block even when raw is empty.
    do {
        const std::size_t n = std::min<std::size_t>(65535, raw.size() - pos);
        z.push_back(pos + n == raw.size() ? 1 : 0);
        z.push_back(std::uint8_t(n));
        z.push_back(std::uint8_t(n >> 8));
        // The length's complement follows it, low byte first as well: 4465 gives 71 11, then 8E
        // EE.
        z.push_back(std::uint8_t(~n));
        z.push_back(std::uint8_t(~n >> 8));
        z.insert(z.end(), raw.begin() + std::ptrdiff_t(pos), raw.begin() + std::ptrdiff_t(pos + n));
        pos += n;
    } while (pos < raw.size());
    // Adler-32 of the rows without the block headers, closing the zlib stream: bytes 0 and 255
    // give a = 256 and b = 257, written as 01 01 01 00.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t c : raw) a = (a + c) % 65521, b = (b + a) % 65521;
    Put32(z, (b << 16) | a);

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> ihdr;
    Put32(ihdr, std::uint32_t(surface.width()));
    Put32(ihdr, std::uint32_t(surface.height()));
    ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
    Chunk(out, "IHDR", ihdr);
    Chunk(out, "IDAT", z);
    Chunk(out, "IEND", {});
    return WriteFile(path, out);
}

bool SavePpm(const Surface& surface, const std::string& path) {
    const std::string header =
        "P6\n" + std::to_string(surface.width()) + " " + std::to_string(surface.height()) + "\n255\n";
    std::vector<std::uint8_t> out(header.begin(), header.end());
    const std::vector<std::uint8_t> raw = RgbRows(surface, false);
    out.insert(out.end(), raw.begin(), raw.end());
    return WriteFile(path, out);
}

}  // namespace pw::sim
