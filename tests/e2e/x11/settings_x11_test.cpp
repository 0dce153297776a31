// The real program's settings file as a user meets it: an older file's ornaments
// through one run, and files it must leave as they are (unreadable as it started,
// longer than it reads), with the exit status of a run whose settings were not saved.
// GoogleTest and our headers first: Xlib's macros (Complex, None, Bool) would break them.
#include <gtest/gtest.h>

#include "runtime/Ini.h"
#include "tests/e2e/x11/E2eSupport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

namespace pw::e2e {
namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

class SettingsOnX11 : public ProgramOnX11 {
protected:
    // The program from its own folder, as nobody when `unprivileged` (permissions bind it).
    std::unique_ptr<Child> launch(const std::vector<std::string>& args, const std::string& log,
                                  bool unprivileged = false) const {
        return ProgramOnX11::launch(
            args, log, {},
            unprivileged ? std::vector<std::string>{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"}
                         : std::vector<std::string>{});
    }
    // Starts on a day without snow and waits until the tree is shown.
    void start(bool unprivileged = false) {
        fs::remove(logPath());
        program_ = launch({"0601"}, logPath(), unprivileged);
        waitUntilUp([&] {
            const auto tree = WindowNamed(dpy(), "frmTree", false);
            return tree && tree->mapped && !ScreenShape(*tree).empty() && WindowNamed(dpy(), "frmBOX", false) &&
                   WindowNamed(dpy(), "frmDummy", false);
        });
    }
    // Every pixel of the picture's shape, drawn with its corner at (x, y), is on the screen.
    bool screenShows(int picture, int x, int y) const {
        const Region shape = PictureRegion(picture, x, y);
        const Rect box = shape.bounds();
        const Surface shot = GrabScreen(dpy(), box.left, box.top, box.right - box.left, box.bottom - box.top);
        for (int py = box.top; py < box.bottom; ++py)
            for (int px = box.left; px < box.right; ++px)
                if (shape.contains(px, py) &&
                    shot.pixel(px - box.left, py - box.top) != PicturePixel(picture, px - x, py - y))
                    return false;
        return true;
    }
};

TEST_F(SettingsOnX11, AnOlderFilesOrnamentsStayOnTheTreeAfterARun) {
    // Screen positions of two ornaments on the tree at its default place, and no tree place.
    const int on[2][2] = {{10, 30}, {22, 48}};  // pixels from the tree's corner
    std::string legacy = "[ItemTree]\nFREE=OFF\n";
    for (int i = 0; i < 2; ++i) {
        legacy += "[Item" + std::to_string(i + 1) + "]\nINBOX=False\nType=" + std::to_string(i) +
                  "\nX=" + std::to_string((kTreeX + on[i][0]) * 15) +
                  "\nY=" + std::to_string((kTreeY + on[i][1]) * 15) + "\n";
    }
    const struct {
        const char* name;
        std::function<void()> end;
    } ends[] = {
        {"close request", [&] { SendDeleteWindow(dpy(), window("frmTree").id); }},
        {"--quit",
         [&] {
             auto quit = launch({"--quit"}, dir_.path() + "/quit.log");
             EXPECT_EQ(quit->wait(15000), std::optional<int>(0));
         }},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        test::WriteFile(iniPath(), legacy);
        start();
        for (int i = 0; i < 2; ++i)
            ASSERT_TRUE(WaitUntil([&] { return screenShows(i, kTreeX + on[i][0], kTreeY + on[i][1]); }, 5000)) << i;
        e.end();
        ASSERT_EQ(program_->wait(15000), std::optional<int>(0)) << ReadFile(logPath());
        EXPECT_EQ(ini::ReadProfileString(iniPath(), "ItemTree", "X"), std::to_string(kTreeX * 15));
        for (int i = 0; i < 2; ++i) {  // the same save turned them into offsets
            const std::string section = "Item" + std::to_string(i + 1);
            EXPECT_EQ(ini::ReadProfileString(iniPath(), section, "X"), std::to_string(on[i][0] * 15)) << section;
            EXPECT_EQ(ini::ReadProfileString(iniPath(), section, "Y"), std::to_string(on[i][1] * 15)) << section;
        }
        start();  // the next start draws them where they were
        for (int i = 0; i < 2; ++i)
            EXPECT_TRUE(WaitUntil([&] { return screenShows(i, kTreeX + on[i][0], kTreeY + on[i][1]); }, 5000))
                << "slot " << i << " is not on the tree";
        SendDeleteWindow(dpy(), window("frmTree").id);
        EXPECT_EQ(program_->wait(15000), std::optional<int>(0));
    }
}

TEST_F(SettingsOnX11, AFolderInPlaceOfTheFileSendsTheSaveToThePerUserFolder) {
    fs::create_directory(iniPath());  // holds no settings, and takes no file
    start();
    SendDeleteWindow(dpy(), window("frmTree").id);
    ASSERT_EQ(program_->wait(15000), std::optional<int>(0)) << ReadFile(logPath());
    const std::string userFile = dir_.path() + "/config/pinewick/pinewick.ini";
    EXPECT_EQ(ini::ReadProfileString(userFile, "ItemTree", "X"), std::to_string(kTreeX * 15));
    EXPECT_TRUE(fs::is_directory(iniPath()));
}

// A decorated tree of the user's, in a place of their own.
std::string UsersFile() {
    return "[ItemTree]\nTYPE=Tree\nX=3000\nY=" + std::to_string(kTreeY * 15) +
           "\nFREE=OFF\n[Item1]\nINBOX=False\nType=0\nX=150\nY=450\n";
}

TEST_F(SettingsOnX11, AFileItCouldNotReadWholeIsLeftAsItIsAndTheEndIsNoSuccess) {
    std::string big = UsersFile() + "[Other]\n";
    while (big.size() < ini::IniDocument::kReadCap + 1024 * 1024) big += "k=a line of someone else's, again\n";
    big += "[Last]\nTail=kept\n";
    const struct {
        const char* name;
        std::string file;
        bool unprivileged;
    } cases[] = {{"unreadable as it started", UsersFile(), true}, {"longer than it reads", big, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::WriteFile(iniPath(), c.file);
        if (c.unprivileged) {
            // Mode 000 for a moment, as the user's own file: readable again once the tree is up.
            for (const std::string& p : {dir_.path(), exe(), iniPath()})
                ASSERT_EQ(chown(p.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(chmod(iniPath().c_str(), 0), 0);
        }
        start(c.unprivileged);
        if (c.unprivileged) ASSERT_EQ(chmod(iniPath().c_str(), 0600), 0);
        SendDeleteWindow(dpy(), window("frmTree").id);
        const auto told = WaitUntil([&] { return isMapped("MsgBox"); });
        ASSERT_TRUE(told) << "no message that the settings were not saved; log: " << ReadFile(logPath());
        ASSERT_TRUE(xdo({"key", "Return"}));
        EXPECT_EQ(program_->wait(15000), std::optional<int>(1));
        EXPECT_TRUE(ReadFile(iniPath()) == c.file) << "the file changed";
        EXPECT_FALSE(fs::exists(dir_.path() + "/config/pinewick/pinewick.ini"));  // nor copied
    }
}

}  // namespace
}  // namespace pw::e2e
