#pragma once
// The seam on Linux: plain Xlib, the Shape extension, Xft and fontconfig.
#include <memory>
#include <stdexcept>
#include <string>

#include "runtime/Platform.h"

namespace pw {

class X11Platform final : public Platform {
public:
    // Opens $DISPLAY; throws NoDisplay when it cannot.
    X11Platform(int argc, char** argv);
    ~X11Platform() override;

    struct NoDisplay : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    void setClient(PlatformClient* client) override;

    WindowId createWindow(const std::string& formName, WindowKind kind) override;
    void destroyWindow(WindowId window) override;
    void setWindowRect(WindowId window, int x, int y, int width, int height) override;
    void setWindowVisible(WindowId window, bool visible) override;
    void makeTopmost(WindowId window) override;
    bool setWindowShape(WindowId window, const Region* shape) override;
    void presentImage(WindowId window, const Surface& image) override;

    Point cursorPos() override;
    Point dragWindow(WindowId window) override;

    int popupMenu(WindowId owner, const MenuModel& menu, Point at) override;
    MessageAnswer messageBox(const std::string& text, const std::string& title,
                             MessageButtons buttons) override;
    void showDialog(const DialogModel& dialog) override;

    TimerId createTimer() override;
    void setTimer(TimerId timer, int intervalMs, bool enabled) override;
    void destroyTimer(TimerId timer) override;
    void doEvents() override;
    void sleep(int ms) override;
    void run() override;
    double secondsSinceMidnight() override;
    std::string todayMMDD() override;
    std::string commandLine() override;

    int screenWidth() override;
    int screenHeight() override;
    int workAreaHeight() override;
    int twipsPerPixelX() override;
    int twipsPerPixelY() override;

    std::string exeFolder() override;
    std::string exeName() override;
    [[noreturn]] void endProgram() override;

    std::string settingsFolder() override;
    char pathSeparator() override { return '/'; }
    std::string readProfileString(const std::string& path, const std::string& section,
                                  const std::string& key) override;
    bool writeProfileString(const std::string& path, const std::string& section,
                            const std::string& key, const std::string& value) override;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace pw
