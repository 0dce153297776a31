/*
 * Looks up one integer in a packed settings property. Reader walks the bytes with a single
 * position that moves only forward, and each of its reads returns false when too few bytes are
 * left. XSettingsInteger steps through the records in order, since a record's length is known only
 * once its type and string lengths are read, and gives up at the first failed read.
 * XSettingsReduceMotion inverts one such setting.
 */
#include "platform/common/XSettings.h"

namespace pw::common {

namespace {

// The property's bytes in its own byte order, each read checked against the end.
class Reader {
public:
    Reader(std::string_view bytes, bool bigEndian) : bytes_(bytes), big_(bigEndian) {}
    bool skip(std::size_t n) {
        // Compared by subtraction: at_ never passes the size, so this cannot wrap, while at_ + n
        // could for a huge n.
        if (n > bytes_.size() - at_) return false;
        at_ += n;
        return true;
    }
    bool number(std::size_t size, std::uint32_t& out) {
        if (size > bytes_.size() - at_) return false;
        out = 0;
        for (std::size_t i = 0; i < size; ++i) {
            // Takes the most significant byte first in either order: bytes 01 02 read as 0x0102
            // when big-endian and 0x0201 when little-endian.
            const std::uint32_t b = static_cast<unsigned char>(bytes_[at_ + (big_ ? i : size - 1 - i)]);
            out = out << 8 | b;
        }
        at_ += size;
        return true;
    }
    bool text(std::size_t n, std::string_view& out) {
        if (n > bytes_.size() - at_) return false;
        out = bytes_.substr(at_, n);
        at_ += n;
        // Strings are padded to a multiple of four: 5 bytes skip 3 more, 8 skip none. Missing
        // padding fails the read.
        return skip((4 - n % 4) % 4);
    }

private:
    std::string_view bytes_;
    std::size_t at_ = 0;
    bool big_;
};

}  // namespace

std::optional<std::int32_t> XSettingsInteger(std::string_view property, std::string_view name) {
    if (property.size() < 12 || static_cast<unsigned char>(property[0]) > 1) return std::nullopt;
    Reader in(property, property[0] == 1);  // MSBFirst
    std::uint32_t serial = 0, count = 0;
    if (!in.skip(4) || !in.number(4, serial) || !in.number(4, count)) return std::nullopt;
    // A false count cannot run on for long: each round consumes bytes or returns.
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t type = 0, length = 0, changed = 0;
        std::string_view key;
        if (!in.number(1, type) || !in.skip(1) || !in.number(2, length) || !in.text(length, key) ||
            !in.number(4, changed))
            return std::nullopt;
        std::uint32_t value = 0;
        switch (type) {
            case 0:  // integer
                if (!in.number(4, value)) return std::nullopt;
                if (key == name) return static_cast<std::int32_t>(value);
                break;
            case 1: {  // string
                std::string_view ignored;
                // For a string, value is its length, and the text must be stepped over to reach
                // the next record.
                if (!in.number(4, value) || !in.text(value, ignored)) return std::nullopt;
                break;
            }
            case 2:  // colour: four 16-bit channels
                if (!in.skip(8)) return std::nullopt;
                break;
            default:
                return std::nullopt;  // a type we cannot step over
        }
    }
    return std::nullopt;
}

std::optional<bool> XSettingsReduceMotion(std::string_view property) {
    const std::optional<std::int32_t> animations = XSettingsInteger(property, "Gtk/EnableAnimations");
    if (!animations) return std::nullopt;
    // Animations switched off means reduced motion, so 0 gives true and other values give false.
    return *animations == 0;
}

}  // namespace pw::common
