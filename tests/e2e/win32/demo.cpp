// pwdemo: a small driver of the Win32 backend alone, without the program, to look
// at under Wine and for the backend's end-to-end test. It prints what happens,
// one line per event, on standard output.
//   a T-shaped canvas "frmDemo" at (100, 100), 200 x 150, blue outside its picture;
//   a 4 x 4 white flake "frmSNOW" that moves 2 pixels right on every 100 ms tick;
//   300 ms after the start the canvas's square (60, 20)-(70, 30) turns yellow, handed
//   over as a changed rectangle ("patched");
//   right press: the pop-up menu (check marks, a submenu, separators); left press:
//   the caption drag; middle press: the Yes/No question.
//   Menu ids: 1 question, 2..4 check items, 5 the program's version dialog, 6 exit.
#include <cstdio>
#include <string>
#include <utility>

#include "platform/win32/Win32Platform.h"
#include "scene/Version.h"

using namespace pw;

namespace {

class Demo final : public PlatformClient {
public:
    // `args`: its arguments, joined by single spaces.
    Demo(Platform& p, std::string args) : p_(p), args_(std::move(args)) {}

    void start() {
        p_.setClient(this);
        std::printf("screen %d %d work %d tpp %d %d\n", p_.screenWidth(), p_.screenHeight(), p_.workAreaHeight(),
                    p_.twipsPerPixelX(), p_.twipsPerPixelY());
        std::printf("exe %s | %s | args %s\n", p_.exeFolder().c_str(), p_.exeName().c_str(), args_.c_str());
        menuOwner_ = p_.createWindow("frmMenu", WindowKind::Hidden);
        canvas_ = p_.createWindow("frmDemo", WindowKind::Canvas);
        p_.setWindowRect(canvas_, 100, 100, 200, 150);
        const Rect t[] = {{0, 0, 200, 50}, {50, 50, 150, 150}};
        shape_ = Region::fromRects(t);
        std::printf("shape %d\n", p_.setWindowShape(canvas_, &shape_) ? 1 : 0);
        image_ = Surface(200, 150, 0x0000FF);
        for (int y = 0; y < 150; ++y)
            for (int x = 20; x < 180; ++x) image_.setPixel(x, y, y < 50 ? 0xFF0000 : 0x00C000);
        p_.presentImage(canvas_, image_);
        p_.makeTopmost(canvas_);
        flake_ = p_.createWindow("frmSNOW", WindowKind::Flake);
        p_.setWindowRect(flake_, 10, 10, 4, 4);
        p_.presentImage(flake_, Surface(4, 4, 0xFFFFFF));
        p_.setWindowVisible(flake_, true);
        p_.makeTopmost(flake_);
        timer_ = p_.createTimer();
        p_.setTimer(timer_, 100, true);
        patchTimer_ = p_.createTimer();
        p_.setTimer(patchTimer_, 300, true);
        hidden_ = p_.createWindow("frmHidden", WindowKind::Hidden);
        p_.setWindowVisible(hidden_, true);  // a hidden-kind window is never shown
        p_.makeTopmost(hidden_);
        std::printf("ready\n");
        std::fflush(stdout);
    }

    void mouseDown(WindowId window, int button, Point at) override {
        std::printf("press %s %d %d %d\n", window == canvas_ ? "frmDemo" : "other", button, at.x, at.y);
        std::fflush(stdout);  // before a modal loop starts, so a test can wait for it
        if (button == kLeftButton && window == canvas_ && at.y - top_ >= 50) {
            lift(at);
        } else if (button == kLeftButton) {
            const Point end = p_.dragWindow(window);
            top_ = end.y;
            std::printf("drag %d %d\n", end.x, end.y);
        } else if (button == kMiddleButton) {
            question();
        } else if (button == kRightButton) {
            menu(p_.cursorPos());
        }
        std::fflush(stdout);
    }

    void timerTick(TimerId timer) override {
        if (timer == patchTimer_) {
            p_.setTimer(patchTimer_, 300, false);
            // Inside the content box, which starts 20 pixels in from the window's left.
            for (int y = 20; y < 30; ++y)
                for (int x = 60; x < 70; ++x) image_.setPixel(x, y, 0xFFFF00);
            p_.presentChanged(canvas_, image_, Rect{60, 20, 70, 30});
            std::printf("patched\n");
            std::fflush(stdout);
            return;
        }
        ++ticks_;
        if (inTick_) std::printf("reentered\n");  // must never happen
        inTick_ = true;
        flakeX_ += 2;
        p_.setWindowRect(flake_, flakeX_ % 600, 10, 4, 4);
        p_.doEvents();  // as a flake step does; its own timer must not run in here
        p_.sleep(1);
        inTick_ = false;
    }

    void closeRequested() override {
        std::printf("close\n");
        std::fflush(stdout);
        p_.endProgram();
    }
    void flush() override { ++flushes_; }

private:
    // As the ornament drag does: a backdrop shows what the window showed, the window
    // becomes a small shape under the pointer, then the caption drag carries it.
    void lift(Point at) {
        const std::string steps = args_.find("lift=") == 0 ? args_.substr(5) : "bsem";
        const auto has = [&](char c) { return steps.find(c) != std::string::npos; };
        if (has('b')) {
            if (!backdrop_) backdrop_ = p_.createWindow("frmDemoBack", WindowKind::Canvas);
            p_.setWindowRect(backdrop_, 0, 0, p_.screenWidth(), p_.screenHeight());
            Region back = shape_;
            back.offset(at.x - 150, top_);
            p_.setWindowShape(backdrop_, &back);
            p_.presentImage(backdrop_, Surface(p_.screenWidth(), p_.screenHeight(), 0x808080));
            p_.setWindowVisible(backdrop_, true);
        }
        if (has('s')) {
            p_.setWindowRect(canvas_, 0, 0, 20, 20);
            const Rect small[] = {{0, 0, 20, 10}, {5, 10, 15, 20}};
            const Region liftShape = Region::fromRects(small);
            p_.setWindowShape(canvas_, &liftShape);
            p_.presentImage(canvas_, Surface(20, 20, 0xFFFF00));
        }
        if (has('e')) p_.doEvents();
        if (has('m')) {
            const Point now = p_.cursorPos();
            p_.setWindowRect(canvas_, now.x - 10, now.y - 5, 20, 20);
        }
        const Point end = p_.dragWindow(canvas_);
        std::printf("lifted %d %d\n", end.x, end.y);
        if (backdrop_) p_.setWindowVisible(backdrop_, false);
    }

    void question() {
        const MessageAnswer a = p_.messageBox("ツリーにある飾りを全て箱に戻しますか？", "PWK", MessageButtons::YesNo);
        std::printf("answer %s\n", a == MessageAnswer::Yes ? "yes" : "no");
    }

    void menu(Point at) {
        MenuModel m;
        m.name = "mpop";
        MenuItemModel sep;
        sep.separator = true;
        const auto item = [](int id, const char* caption, bool checked = false) {
            MenuItemModel i;
            i.id = id;
            i.caption = caption;
            i.checked = checked;
            return i;
        };
        m.items.push_back(item(1, "飾り付け"));
        m.items.push_back(item(2, "配置Ｆｒｅｅ", free_));
        MenuItemModel kind = item(-1, "種類");
        kind.children.push_back(item(3, "ツリー", !wreath_));
        kind.children.push_back(item(4, "リース", wreath_));
        m.items.push_back(kind);
        m.items.push_back(sep);
        m.items.push_back(item(5, "バージョン情報"));
        m.items.push_back(sep);
        m.items.push_back(item(6, "終了"));
        const int chosen = p_.popupMenu(menuOwner_, m, at);
        std::printf("menu %d ticks %d\n", chosen, ticks_);
        std::fflush(stdout);
        // The command runs after the menu has returned, as the program's do.
        switch (chosen) {
            case 1:
                question();
                break;
            case 2:
                free_ = !free_;
                break;
            case 3:
                wreath_ = false;
                break;
            case 4:
                wreath_ = true;
                break;
            case 5:
                dialog();
                break;
            case 6:
                std::printf("exit\n");
                std::fflush(stdout);
                p_.endProgram();
            default:
                break;
        }
    }

    void dialog() {
        p_.showDialog(VersionDialog());
        std::printf("dialog closed\n");
    }

    Platform& p_;
    const std::string args_;
    Region shape_;
    Surface image_;
    WindowId canvas_ = 0, flake_ = 0, menuOwner_ = 0, hidden_ = 0, backdrop_ = 0;
    int top_ = 100;
    TimerId timer_ = 0, patchTimer_ = 0;
    int ticks_ = 0, flakeX_ = 10, flushes_ = 0;
    bool inTick_ = false, free_ = true, wreath_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    std::string args;
    for (int i = 1; i < argc; ++i) args += (i > 1 ? " " : "") + std::string(argv[i]);
    auto platform = win32::CreatePlatform();
    Demo demo(*platform, args);
    demo.start();
    platform->run();
    return 0;
}
