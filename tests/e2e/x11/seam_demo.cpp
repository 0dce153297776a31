// A small program on the X11 backend alone, to look at what the backend draws: a
// shaped canvas with a test image, a drifting flake, the pop-up menu (right press
// on the canvas), the question box and the program's version dialog (from the menu).
// A left press drags the canvas. Prints what happens on stdout, one line per event.
//   seam_demo [menu|message|dialog]   opens that at once (for screenshots)
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/x11/X11Platform.h"
#include "scene/Version.h"

namespace {

using namespace pw;

// Ids start at 1, so none of them equals 0; kDisabled has no case in runCommand and would do
// nothing there.
enum : int { kMessage = 1, kDialog, kCheck, kTree, kWreath, kDisabled, kExit };

MenuItemModel Item(int id, const std::string& caption, bool checked = false, bool enabled = true) {
    MenuItemModel item;
    item.id = id;
    item.caption = caption;
    item.checked = checked;
    item.enabled = enabled;
    return item;
}

MenuItemModel Separator() {
    MenuItemModel item;
    item.caption = "-";
    item.separator = true;
    return item;
}

// Holds the platform by reference and hands it a pointer to itself in start, so the platform must
// outlive the calls made here. Presses, timer ticks and close requests arrive through the
// PlatformClient overrides; menu choices and start modes both end in runCommand.
class Demo final : public PlatformClient {
public:
    explicit Demo(Platform& p) : p_(p) {}

    // An unknown or empty mode is printed and opens nothing.
    void start(const std::string& mode) {
        p_.setClient(this);
        canvas_ = p_.createWindow("frmDemo", WindowKind::Canvas);
        p_.setWindowRect(canvas_, 100, 100, 240, 160);
        image_ = Surface(240, 160, 0xFF00FF);
        for (int y = 10; y < 150; ++y) {
            for (int x = 10; x < 230; ++x) {
                // Red grows with x and green with y over a constant blue: at (120, 80) both come
                // to 127, giving 0x7F7F60. The 10-pixel margin keeps the fill colour.
                image_.setPixel(x, y,
                                static_cast<std::uint32_t>(((x * 255 / 240) << 16) | ((y * 255 / 160) << 8) | 0x60));
            }
        }
        // An ellipse of one-pixel bands, with a hole: clicks there reach what lies below.
        std::vector<Rect> rects;
        // Right and bottom edges are exclusive. Row 80 has half = 120 and spans 0 to 240; row 60
        // has half = 116 and is split into 4-100 and 140-236, so the hole covers x 100-139, y
        // 60-99.
        for (int y = 0; y < 160; ++y) {
            const double dy = (y - 80) / 80.0;
            // The max keeps the square root's argument from going negative. Row 0 gives dy = -1
            // and half = 0, a rectangle without width.
            const int half = static_cast<int>(120 * std::sqrt(std::max(0.0, 1 - dy * dy)));
            if (y >= 60 && y < 100) {
                rects.push_back({120 - half, y, 100, y + 1});
                rects.push_back({140, y, 120 + half, y + 1});
            } else {
                rects.push_back({120 - half, y, 120 + half, y + 1});
            }
        }
        shape_ = Region::fromRects(rects);
        p_.setWindowShape(canvas_, &shape_);
        p_.presentImage(canvas_, image_);
        p_.makeTopmost(canvas_);

        flake_ = p_.createWindow("frmSNOW", WindowKind::Flake);
        p_.setWindowRect(flake_, 420, 100, 3, 3);
        p_.presentImage(flake_, Surface(3, 3, 0xFFFFFF));
        p_.makeTopmost(flake_);
        timer_ = p_.createTimer();
        p_.setTimer(timer_, 100, true);

        menuOwner_ = p_.createWindow("frmMenu", WindowKind::Hidden);

        std::printf("screen %dx%d workarea %d twips %d folder %s name %s settings %s mode '%s'\n", p_.screenWidth(),
                    p_.screenHeight(), p_.workAreaHeight(), p_.twipsPerPixelX(), p_.exeFolder().c_str(),
                    p_.exeName().c_str(), p_.userSettingsFolder().c_str(), mode.c_str());
        std::fflush(stdout);
        // Comes last because the menu needs menuOwner_. The choice is handled before start
        // returns, thus before main calls run.
        if (mode == "menu") openMenu(Point{300, 300});
        if (mode == "message") runCommand(kMessage);
        if (mode == "dialog") runCommand(kDialog);
    }

    void mouseDown(WindowId window, int button, Point at) override {
        std::printf("mouseDown %u button %d at %d,%d\n", window, button, at.x, at.y);
        std::fflush(stdout);
        // Presses on other windows, such as the flake, are printed but start nothing.
        if (window != canvas_) return;
        if (button == kRightButton) openMenu(at);
        if (button == kLeftButton) {
            const Point end = p_.dragWindow(canvas_);
            std::printf("dragged to %d,%d\n", end.x, end.y);
        }
        if (button == kMiddleButton) runCommand(kMessage);
        std::fflush(stdout);
    }

    void timerTick(TimerId) override {
        // Moves 2 down per tick from 100 to 602, then jumps back to 100.
        flakeY_ = flakeY_ > 600 ? 100 : flakeY_ + 2;
        // The sway is 0 to 4 pixels and changes every 7 pixels of fall: y = 102 gives x = 424, y =
        // 106 gives x = 420.
        p_.setWindowRect(flake_, 420 + (flakeY_ / 7) % 5, flakeY_, 3, 3);
    }
    void closeRequested() override {
        std::printf("closeRequested\n");
        std::fflush(stdout);
        p_.endProgram();
    }
    void flush() override {}

private:
    // Builds the model afresh on each opening, so the check marks show the current checked_ and
    // tree_.
    void openMenu(Point at) {
        MenuModel menu;
        menu.name = "mdemo";
        menu.items.push_back(Item(kMessage, "かたづける（質問）"));
        menu.items.push_back(Item(kCheck, "配置Ｆｒｅｅ", checked_));
        // The parent item's id, -1, matches no command.
        MenuItemModel kinds = Item(-1, "種類");
        kinds.children.push_back(Item(kTree, "ツリー", tree_));
        kinds.children.push_back(Item(kWreath, "リース", !tree_));
        menu.items.push_back(kinds);
        menu.items.push_back(Separator());
        menu.items.push_back(Item(kDialog, "バージョン情報"));
        menu.items.push_back(Item(kDisabled, "使えない項目", false, false));
        menu.items.push_back(Separator());
        menu.items.push_back(Item(kExit, "終了"));
        const int chosen = p_.popupMenu(menuOwner_, menu, at);
        std::printf("menu chose %d\n", chosen);
        std::fflush(stdout);
        // A result that matches no case falls to the default and changes nothing.
        runCommand(chosen);
    }

    void runCommand(int id) {
        switch (id) {
            case kMessage: {
                const MessageAnswer a =
                    p_.messageBox("ツリーにある飾りを全て箱に戻しますか？", "PWK", MessageButtons::YesNo);
                // Any answer other than Yes or No is printed as "ok".
                std::printf("answer %s\n", a == MessageAnswer::Yes ? "yes" : a == MessageAnswer::No ? "no" : "ok");
                break;
            }
            case kDialog:
                p_.showDialog(VersionDialog());
                std::printf("dialog closed\n");
                break;
            case kCheck:
                checked_ = !checked_;
                break;
            case kTree:
                tree_ = true;
                break;
            case kWreath:
                tree_ = false;
                break;
            case kExit:
                std::printf("exit\n");
                // Flushed here so that the line is out before endProgram is called.
                std::fflush(stdout);
                p_.endProgram();
            default:
                break;
        }
        std::fflush(stdout);
    }

    Platform& p_;
    WindowId canvas_ = 0, flake_ = 0, menuOwner_ = 0;
    TimerId timer_ = 0;
    Surface image_;
    Region shape_;
    // Matches the y at which start places the flake.
    int flakeY_ = 100;
    // tree_ alone drives two menu items, so exactly one of them is checked.
    bool checked_ = true, tree_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    try {
        const auto platform = x11::CreatePlatform(argc > 0 ? argv[0] : "seam_demo");
        // Declared after the platform, so it is destroyed first and its reference stays valid
        // throughout its life.
        Demo demo(*platform);
        demo.start(argc > 1 ? argv[1] : "");
        platform->run();
    } catch (const x11::NoDisplay& e) {
        std::fprintf(stderr, "seam_demo: %s\n", e.what());
        return 1;
    }
}
