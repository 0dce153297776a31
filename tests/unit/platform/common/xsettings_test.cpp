// The desktop's XSETTINGS read from the bytes another program publishes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/common/XSettings.h"

namespace {

using pw::common::XSettingsInteger;
using pw::common::XSettingsReduceMotion;

// An _XSETTINGS_SETTINGS property as a settings daemon writes it.
class Property {
public:
    // The first byte states the byte order, 1 for most significant first, and three unused bytes
    // follow. The serial and the count are left out here, as the count is known only at the end.
    explicit Property(bool big) : big_(big) { bytes_ = {char(big ? 1 : 0), 0, 0, 0}; }
    Property& integer(const std::string& name, std::int32_t value) {
        header(0, name);
        word(std::uint32_t(value));
        ++count_;
        return *this;
    }
    // The length written is that of the text itself; the padding after it is not counted, so a
    // reader has to round up to reach the next setting.
    Property& text(const std::string& name, const std::string& value) {
        header(1, name);
        word(std::uint32_t(value.size()));
        bytes_ += value;
        pad();
        ++count_;
        return *this;
    }
    Property& colour(const std::string& name) {
        header(2, name);
        // The eight bytes are filler: a colour is here to be stepped over by its fixed size.
        bytes_.append(8, '\x7f');
        ++count_;
        return *this;
    }
    // Works on a copy and slips the serial and the count in at offset 4. These are eight bytes, a
    // multiple of four, so the padding worked out without them still holds.
    std::string str(std::uint32_t serial = 7) const {
        std::string out = bytes_;
        std::string head;
        put(head, serial, 4);
        put(head, count_, 4);
        return out.insert(4, head);
    }

private:
    void header(int type, const std::string& name) {
        bytes_ += char(type);
        bytes_ += '\0';
        put(bytes_, std::uint32_t(name.size()), 2);
        bytes_ += name;
        pad();
        word(3);  // last-change serial
    }
    void word(std::uint32_t v) { put(bytes_, v, 4); }
    // The outer % 4 keeps an already aligned string as it is: size 28 adds nothing, size 29 adds
    // three.
    void pad() { bytes_.append((4 - bytes_.size() % 4) % 4, '\0'); }
    void put(std::string& to, std::uint32_t v, int size) const {
        for (int i = 0; i < size; ++i) {
            // For four bytes the shifts run 24, 16, 8, 0 when big and 0, 8, 16, 24 otherwise.
            const int shift = 8 * (big_ ? size - 1 - i : i);
            to += char((v >> shift) & 0xFF);
        }
    }
    bool big_;
    std::string bytes_;
    std::uint32_t count_ = 0;
};

TEST(XSettings, TheAnimationsSettingAmongOthersInEitherByteOrder) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "MSB first" : "LSB first");
        for (std::int32_t animations : {0, 1, 2, -1}) {
            const std::string p = Property(big)
                                      .text("Net/ThemeName", "Adwaita")
                                      .colour("Gtk/Colour")
                                      .integer("Xft/DPI", 98304)
                                      .integer("Gtk/EnableAnimations", animations)
                                      .text("Gtk/FontName", "Cantarell 11")
                                      .str();
            EXPECT_EQ(XSettingsInteger(p, "Gtk/EnableAnimations"), animations);
            EXPECT_EQ(XSettingsInteger(p, "Xft/DPI"), 98304);
            // Just 0 asks for reduced motion. 2 and -1 come back unchanged as integers and count
            // as animations on.
            EXPECT_EQ(XSettingsReduceMotion(p), animations == 0);
        }
    }
}

TEST(XSettings, WhatDoesNotSayItIsNoSetting) {
    const std::string good = Property(false).integer("Gtk/EnableAnimations", 0).str();
    struct Case {
        const char* what;
        // The edits below rely on fixed offsets: the byte order at 0, the count at 8, and the
        // first setting's type at 12 and name length at 14.
        std::string property;
    } cases[] = {
        {"empty", ""},
        {"not published", Property(false).integer("Xft/DPI", 98304).text("Net/ThemeName", "x").str()},
        {"a string by that name", Property(true).text("Gtk/EnableAnimations", "0").str()},
        {"a byte order that is neither", std::string(1, '\x02') + good.substr(1)},
        {"more settings counted than written", Property(false).integer("Xft/DPI", 1).str().replace(8, 1, "\x05")},
        {"an unknown type before it",
         Property(false).integer("A", 1).integer("Gtk/EnableAnimations", 0).str().replace(12, 1, "\x09")},
        {"a name longer than the property",
         Property(false).integer("Gtk/EnableAnimations", 0).str().replace(14, 2, "\xff\xff")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // nullopt and not false, so that a caller can tell "not said" from "animations on".
        EXPECT_EQ(XSettingsReduceMotion(c.property), std::nullopt);
    }
    // Cut anywhere, the property never reads past its end; only whole enough says it.
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_EQ(XSettingsReduceMotion(good.substr(0, n)), std::nullopt) << n;
    // The whole 44 bytes do answer, so the failures above come from the cut: even at 43 the value
    // lacks its last byte.
    EXPECT_EQ(XSettingsReduceMotion(good), true);
}

}  // namespace
