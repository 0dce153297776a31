// The real program in every language it has a table for: each caption of its menus,
// the tidy question and the version dialog is drawn with glyphs of its own, not with
// the font's box for a missing character (notdef). One picture of the menu per
// language is kept in test-shots/ for a person to read.
// GoogleTest and our headers first: Xlib's macros (Complex, None, Bool) would break them.
#include <gtest/gtest.h>

#include "runtime/Texts.h"
#include "platform/x11/Text.h"
#include "tests/e2e/x11/E2eSupport.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <filesystem>
#include <map>

namespace pw::e2e {
namespace {

namespace fs = std::filesystem;

// Which pixels are ink: nearer the text's colour than the commonest one (the
// background), so that the same glyph gives the same mask on any face colour.
struct Mask {
    int width = 0, height = 0;
    std::vector<char> ink;
    bool at(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height && ink[y * width + x]; }
};

int Luma(std::uint32_t rgb) { return int((rgb >> 16) & 0xFF) * 3 + int((rgb >> 8) & 0xFF) * 6 + int(rgb & 0xFF); }

// `ink` is the text's colour as luma; by default the darkest there (where many glyphs
// are drawn, some pixel has it in full).
Mask InkMask(const Surface& s, std::optional<int> ink = std::nullopt) {
    std::map<std::uint32_t, int> counts;
    int darkest = 10 * 255;
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) {
            ++counts[s.pixel(x, y)];
            darkest = std::min(darkest, Luma(s.pixel(x, y)));
        }
    }
    if (ink) darkest = *ink;
    const auto common = std::max_element(counts.begin(), counts.end(),
                                         [](const auto& a, const auto& b) { return a.second < b.second; });
    const int background = common == counts.end() ? 0 : Luma(common->first);
    Mask m{s.width(), s.height(), std::vector<char>(static_cast<std::size_t>(s.width() * s.height()), 0)};
    if (background - darkest < 200) return m;  // nothing drawn
    for (int y = 0; y < s.height(); ++y) {
        for (int x = 0; x < s.width(); ++x) m.ink[y * m.width + x] = Luma(s.pixel(x, y)) * 2 < background + darkest;
    }
    return m;
}

// The inked part of a mask with one blank pixel around it.
Mask Cropped(const Mask& m) {
    int left = m.width, top = m.height, right = -1, bottom = -1;
    for (int y = 0; y < m.height; ++y) {
        for (int x = 0; x < m.width; ++x) {
            if (!m.at(x, y)) continue;
            left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
        }
    }
    Mask out;
    if (right < 0) return out;
    out.width = right - left + 3;
    out.height = bottom - top + 3;
    out.ink.assign(static_cast<std::size_t>(out.width * out.height), 0);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) out.ink[y * out.width + x] = m.at(left + x - 1, top + y - 1);
    }
    return out;
}

bool SameMask(const Mask& a, const Mask& b) { return a.width == b.width && a.height == b.height && a.ink == b.ink; }

// Where the pattern (a cropped mask, blank border included) stands in `m`, if anywhere.
std::optional<Point> Find(const Mask& m, const Mask& pattern) {
    if (pattern.width == 0) return std::nullopt;
    for (int y = -1; y + pattern.height <= m.height + 1; ++y) {
        for (int x = -1; x + pattern.width <= m.width + 1; ++x) {
            bool same = true;
            for (int py = 0; same && py < pattern.height; ++py) {
                for (int px = 0; same && px < pattern.width; ++px) same = m.at(x + px, y + py) == pattern.at(px, py);
            }
            if (same) return Point{x, y};
        }
    }
    return std::nullopt;
}

// Draws with the program's own text code, black on white, off the screen.
class Scratch {
public:
    explicit Scratch(Display* dpy) {
        x_.dpy = dpy;
        x_.screen = DefaultScreen(dpy);
        x_.root = DefaultRootWindow(dpy);
        x_.visual = DefaultVisual(dpy, x_.screen);
        x_.colormap = DefaultColormap(dpy, x_.screen);
        x_.depth = DefaultDepth(dpy, x_.screen);
    }
    const x11::XContext& x() const { return x_; }

    // `draw` paints on a white w x h pixmap; the pixels it left.
    Surface render(int w, int h, const std::function<void(XftDraw*, const XftColor*)>& draw) const {
        Display* dpy = x_.dpy;
        const Pixmap pixmap = XCreatePixmap(dpy, x_.root, static_cast<unsigned>(w), static_cast<unsigned>(h),
                                            static_cast<unsigned>(x_.depth));
        const GC gc = XCreateGC(dpy, pixmap, 0, nullptr);
        XSetForeground(dpy, gc, WhitePixel(dpy, x_.screen));
        XFillRectangle(dpy, pixmap, gc, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h));
        XftDraw* xd = XftDrawCreate(dpy, pixmap, x_.visual, x_.colormap);
        const x11::Colour black(x_, 0x000000);
        draw(xd, black.xft());
        XftDrawDestroy(xd);
        XImage* image =
            XGetImage(dpy, pixmap, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h), AllPlanes, ZPixmap);
        Surface s(w, h, 0xFFFFFF);
        for (int y = 0; y < h; ++y) {
            for (int xx = 0; xx < w; ++xx) {
                const unsigned long p = XGetPixel(image, xx, y);
                s.setPixel(xx, y, static_cast<std::uint32_t>(p & 0xFFFFFF));  // the TrueColor screen of Xvfb
            }
        }
        XDestroyImage(image);
        XFreeGC(dpy, gc);
        XFreePixmap(dpy, pixmap);
        return s;
    }
    Mask text(const x11::Font& font, const std::string& utf8) const {
        const int w = std::max(8, font.textWidth(utf8) + 8), h = font.height() + 8;
        return Cropped(InkMask(
            render(w, h, [&](XftDraw* d, const XftColor* c) { font.draw(d, c, 4, 4 + font.ascent(), utf8); }), 0));
    }
    // The font's box for a character it lacks: glyph 0.
    Mask notdef(const x11::Font& font) const {
        const int size = font.height() * 2 + 8;
        return Cropped(InkMask(render(size, size,
                                      [&](XftDraw* d, const XftColor* c) {
                                          const FT_UInt glyph = 0;
                                          XftDrawGlyphs(d, c, font.xft(), 4, 4 + font.ascent(), &glyph, 1);
                                      }),
                               0));
    }

private:
    x11::XContext x_;
};

struct Language {
    const char* code;
    const char* environment;  // LANGUAGE as such a user has it
};

class LanguagesOnX11 : public ProgramOnX11, public ::testing::WithParamInterface<Language> {
protected:
    void SetUp() override {
        ProgramOnX11::SetUp();
        SetLanguage(GetParam().environment);
        ASSERT_EQ(pw::Language(), GetParam().code);
    }
    void TearDown() override { SetLanguage(""); }

    void start() {
        startProgram({"1224"}, {std::string("LANGUAGE=") + GetParam().environment, "LC_ALL=", "LC_MESSAGES="});
    }
    const MenuItemInfo* item(const std::vector<MenuItemInfo>& items, TextId id) const {
        for (const MenuItemInfo& i : items) {
            if (i.caption == Text(id)) return &i;
        }
        ADD_FAILURE() << "no item " << Text(id);
        return nullptr;
    }
    bool hover(const MenuItemInfo& i) const {
        return xdo({"mousemove", std::to_string(i.centreX()), std::to_string(i.centreY())});
    }
    bool click(const MenuItemInfo& i) const {
        return xdo({"mousemove", std::to_string(i.centreX()), std::to_string(i.centreY()), "click", "1"});
    }
    // The window's pixels once something is drawn in it.
    Surface painted(const TopWindow& w) const {
        Surface shot;
        EXPECT_TRUE(WaitUntil([&] {
            shot = GrabScreen(dpy(), w.x, w.y, w.width, w.height);
            return Cropped(InkMask(shot)).width > 0;
        })) << w.name
            << " was never painted";
        return shot;
    }
    // The captions of an open menu, its separators left out.
    std::vector<std::string> captions(const std::vector<MenuItemInfo>& items) const {
        std::vector<std::string> out;
        for (const MenuItemInfo& i : items) {
            if (i.kind != "separator") out.push_back(i.caption);
        }
        return out;
    }
    // No notdef box of `font` anywhere in what the window shows.
    void expectNoNotdef(const Surface& shot, const Mask& box, const std::string& what) const {
        const auto at = Find(InkMask(shot), box);
        EXPECT_FALSE(at) << what << " shows the missing-glyph box at " << at->x << "," << at->y;
    }
};

TEST_P(LanguagesOnX11, EveryCaptionIsDrawnWithGlyphsOfItsOwn) {
    const std::string code = GetParam().code;
    Scratch scratch(dpy());
    const auto ui = x11::OpenUiFont(scratch.x(), 9.75);
    // The version dialog's notice: its own label face, 9 points.
    x11::FontRequest noticeRequest;
    noticeRequest.families = x11::FamiliesForFace("", false);
    noticeRequest.pixelSize = 9 * scratch.x().dpi / 72.0;
    noticeRequest.needs = x11::CodepointsOf(Text(TextId::AboutNotice));
    const x11::Font notice(scratch.x(), noticeRequest);
    // Short enough for its one line: the label is 2775 twips wide, at 15 twips a pixel.
    EXPECT_LE(notice.textWidth(Text(TextId::AboutNotice)), 2775 / 15)
        << notice.family() << ": " << Text(TextId::AboutNotice);

    // Each character of each text, drawn alone, is a glyph and not the box.
    for (const x11::Font* font : {static_cast<const x11::Font*>(ui.get()), &notice}) {
        const Mask box = scratch.notdef(*font);
        ASSERT_GT(box.width, 0) << font->family() << " draws no box for a missing glyph";
        // The box is what a character the font lacks looks like: the search finds it.
        const Surface lackingShot = scratch.render(200, 60, [&](XftDraw* d, const XftColor* c) {
            font->draw(d, c, 4, 40, "A \xCD\xB8 B");  // U+0378 is no character
        });
        const Mask lacking = InkMask(lackingShot, 0);
        if (!Find(lacking, box)) SaveShot(lackingShot, "x11-language-" + code + "-lacking");
        ASSERT_TRUE(Find(lacking, box)) << "the box of " << font->family() << " is not found where it is drawn";
        for (int id = 0; id < int(TextId::HelpUsage); ++id) {
            if (font == &notice && TextId(id) != TextId::AboutNotice) continue;  // the label's face writes only it
            const std::string text = Text(TextId(id));
            for (std::size_t i = 0; i < text.size();) {
                const std::size_t from = i;
                const std::uint32_t cp = x11::NextCodepoint(text, i);
                if (cp == ' ' || cp == 0xA0) continue;
                const std::string one = text.substr(from, i - from);
                EXPECT_TRUE(font->covers(cp)) << font->family() << " lacks U+" << std::hex << cp << " of " << text;
                EXPECT_FALSE(SameMask(scratch.text(*font, one), box))
                    << font->family() << " draws U+" << std::hex << cp << " as its box, in " << text;
            }
        }
    }
    const Mask box = scratch.notdef(*ui);

    start();
    // The tree's menu, with the options and size submenus open: the picture for a person.
    ASSERT_TRUE(openTreeMenu("mpop"));
    const TopWindow menu = *mapped("mpop");
    const std::vector<MenuItemInfo> items = MenuItems(dpy(), menu);
    EXPECT_EQ(captions(items),
              (std::vector<std::string>{Text(TextId::Decorate), Text(TextId::FreePlacement), Text(TextId::SceneType),
                                        Text(TextId::Options), Text(TextId::About), Text(TextId::Exit)}));
    const Surface menuShot = painted(menu);
    expectNoNotdef(menuShot, box, "the menu");

    const MenuItemInfo* kind = item(items, TextId::SceneType);
    ASSERT_TRUE(kind && hover(*kind));
    const auto kinds = waitMapped("mpop.1");
    ASSERT_TRUE(kinds);
    EXPECT_EQ(captions(MenuItems(dpy(), *kinds)), (std::vector<std::string>{Text(TextId::Tree), Text(TextId::Wreath)}));
    const Surface kindsShot = painted(*kinds);
    expectNoNotdef(kindsShot, box, "the scene submenu");

    const MenuItemInfo* options = item(items, TextId::Options);
    ASSERT_TRUE(options && hover(*options));
    std::optional<TopWindow> optionsMenu;
    ASSERT_TRUE(WaitUntil([&] {
        optionsMenu = mapped("mpop.1");
        return optionsMenu && MenuItems(dpy(), *optionsMenu).size() >= 3 &&
               MenuItems(dpy(), *optionsMenu)[0].caption == Text(TextId::Size);
    })) << "the options submenu did not open";
    const std::vector<MenuItemInfo> optionItems = MenuItems(dpy(), *optionsMenu);
    EXPECT_EQ(captions(optionItems), (std::vector<std::string>{Text(TextId::Size), Text(TextId::HideInFullScreen),
                                                               Text(TextId::StartWithDesktop),
                                                               Text(TextId::ReduceMotion), Text(TextId::TrayIcon)}));
    expectNoNotdef(painted(*optionsMenu), box, "the options submenu");
    const MenuItemInfo* size = item(optionItems, TextId::Size);
    ASSERT_TRUE(size && hover(*size));
    const auto sizes = waitMapped("mpop.2");
    ASSERT_TRUE(sizes);
    EXPECT_EQ(captions(MenuItems(dpy(), *sizes)),
              (std::vector<std::string>{Text(TextId::SizeAuto), Text(TextId::Size1), Text(TextId::Size2),
                                        Text(TextId::Size3), Text(TextId::Size4)}));
    expectNoNotdef(painted(*sizes), box, "the size submenu");
    {
        // The menu and its three submenus side by side, none hiding another.
        const std::vector<Surface> parts{menuShot, kindsShot, painted(*optionsMenu), painted(*sizes)};
        int width = 0, height = 0;
        for (const Surface& p : parts) width += p.width() + 8, height = std::max(height, p.height());
        Surface picture(width - 8, height, 0x000000);
        int left = 0;
        for (const Surface& p : parts) {
            for (int y = 0; y < p.height(); ++y) {
                for (int x = 0; x < p.width(); ++x) picture.setPixel(left + x, y, p.pixel(x, y));
            }
            left += p.width() + 8;
        }
        SaveShot(picture, "x11-language-" + code + "-menu");
    }
    ASSERT_TRUE(xdo({"key", "--delay", "60", "Escape", "Escape", "Escape"}));
    ASSERT_TRUE(WaitUntil([&] { return !isMapped("mpop"); }));

    // The version dialog: its notice in the label's face, its button in the menus' face.
    ASSERT_TRUE(openTreeMenu("mpop"));
    const MenuItemInfo* about = item(MenuItems(dpy(), *mapped("mpop")), TextId::About);
    ASSERT_TRUE(about && click(*about));
    const auto dialog = waitMapped("frm_Version");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->title, Text(TextId::AboutTitle));
    const Surface dialogShot = painted(*dialog);
    expectNoNotdef(dialogShot, box, "the version dialog");
    expectNoNotdef(dialogShot, scratch.notdef(notice), "the version dialog's notice");
    SaveShot(dialogShot, "x11-language-" + code + "-about");
    ASSERT_TRUE(xdo({"key", "Return"}));
    ASSERT_TRUE(WaitUntil([&] { return !isMapped("frm_Version"); }));

    // The toolbox's menu and the tidy question with its buttons.
    ASSERT_TRUE(openTreeMenu("mpop"));
    ASSERT_EQ(MenuItems(dpy(), *mapped("mpop")).front().caption, Text(TextId::Decorate));
    ASSERT_TRUE(xdo({"key", "--delay", "60", "Down", "Return"}));
    ASSERT_TRUE(waitMapped("frmBOX"));
    ASSERT_TRUE(openTreeMenu("mpop2"));
    const TopWindow boxMenu = *mapped("mpop2");
    const std::vector<MenuItemInfo> boxItems = MenuItems(dpy(), boxMenu);
    EXPECT_EQ(captions(boxItems), (std::vector<std::string>{Text(TextId::Tidy), Text(TextId::CloseToolbox)}));
    expectNoNotdef(painted(boxMenu), box, "the toolbox's menu");
    const MenuItemInfo* tidy = item(boxItems, TextId::Tidy);
    ASSERT_TRUE(tidy && click(*tidy));
    const auto question = waitMapped("MsgBox");
    ASSERT_TRUE(question);
    const Surface questionShot = painted(*question);
    expectNoNotdef(questionShot, box, "the tidy question");
    SaveShot(questionShot, "x11-language-" + code + "-question");
    ASSERT_TRUE(xdo({"key", "Escape"}));
    EXPECT_TRUE(WaitUntil([&] { return !isMapped("MsgBox"); }));
    EXPECT_TRUE(program_->running());
}

INSTANTIATE_TEST_SUITE_P(, LanguagesOnX11,
                         ::testing::Values(Language{"ja", "ja_JP.UTF-8"}, Language{"en", "en_US.UTF-8"},
                                           Language{"de", "de_DE.UTF-8"}, Language{"fr", "fr_FR.UTF-8"},
                                           Language{"es", "es_ES.UTF-8"}, Language{"it", "it_IT.UTF-8"},
                                           Language{"pt-BR", "pt_BR.UTF-8"}, Language{"nl", "nl_NL.UTF-8"},
                                           Language{"pl", "pl_PL.UTF-8"}, Language{"ru", "ru_RU.UTF-8"},
                                           Language{"uk", "uk_UA.UTF-8"}, Language{"zh-CN", "zh_CN.UTF-8"},
                                           Language{"zh-TW", "zh_TW.UTF-8"}, Language{"ko", "ko_KR.UTF-8"}),
                         [](const auto& info) {
                             std::string name = info.param.code;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
}  // namespace pw::e2e
