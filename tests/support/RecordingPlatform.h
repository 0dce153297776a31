#pragma once
// A platform that passes every call on to a simulated one and keeps a log of what
// the program asked of the window system, with the virtual time of each request.
// Scenario tests read from it the order of redraws, the steps of a glide, and what
// the screen showed in the middle of a modal move or while a menu was open.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/sim/SimPlatform.h"

namespace pw::test {

struct PlatformEvent {
    enum class Kind { Rect, Visible, Shape, Image, MenuOpen, MenuClosed, DragStart, DragEnd, Message, Dialog };
    Kind kind;
    std::string window;  // the form's name ("" when the call names no window)
    Rect rect{};         // Rect: the new rectangle, screen pixels
    bool visible = false;
    std::uint64_t at = 0;  // virtual milliseconds
};

class RecordingPlatform final : public Platform {
public:
    explicit RecordingPlatform(sim::SimPlatform& sim) : sim_(sim) {}

    std::vector<PlatformEvent> events;
    // Called as a modal move starts, before the pointer moves: the window is lifted.
    std::function<void(const std::string& window)> whileDragging;
    // Called as a pop-up menu opens, before the scripted user answers it.
    std::function<void(const MenuModel&)> whileMenuOpen;
    // Called as each event is logged; a window request has been carried out by then.
    std::function<void(const PlatformEvent&)> afterEach;

    std::size_t mark() const { return events.size(); }
    // The events from `from` on, of one kind, optionally of one window.
    std::vector<PlatformEvent> since(std::size_t from, PlatformEvent::Kind kind, const std::string& window = "") const;
    // The index of the first event of `kind` from `from` on (events.size() when none).
    std::size_t find(std::size_t from, PlatformEvent::Kind kind) const;

    // --- Platform ---
    void setClient(PlatformClient* client) override { sim_.setClient(client); }
    WindowId createWindow(const std::string& formName, WindowKind kind) override;
    void destroyWindow(WindowId window) override { sim_.destroyWindow(window); }
    void setWindowRect(WindowId window, int x, int y, int width, int height) override;
    void setWindowVisible(WindowId window, bool visible) override;
    void makeTopmost(WindowId window) override;
    bool setWindowShape(WindowId window, const Region* shape) override;
    void presentImage(WindowId window, const Surface& image) override;
    void presentChanged(WindowId window, const Surface& image, const Rect& changed) override;
    Point cursorPos() override { return sim_.cursorPos(); }
    Point dragWindow(WindowId window) override;
    int popupMenu(WindowId owner, const MenuModel& menu, Point at) override;
    MessageAnswer messageBox(const std::string& text, const std::string& title, MessageButtons buttons) override;
    void showDialog(const DialogModel& dialog) override;
    TimerId createTimer() override { return sim_.createTimer(); }
    void setTimer(TimerId timer, int intervalMs, bool enabled) override { sim_.setTimer(timer, intervalMs, enabled); }
    void destroyTimer(TimerId timer) override { sim_.destroyTimer(timer); }
    void doEvents() override { sim_.doEvents(); }
    void sleep(int ms) override { sim_.sleep(ms); }
    void run() override { sim_.run(); }
    double secondsSinceMidnight() override { return sim_.secondsSinceMidnight(); }
    std::uint64_t monotonicMs() override { return sim_.monotonicMs(); }
    std::string todayMMDD() override { return sim_.todayMMDD(); }
    std::string commandLine() override { return sim_.commandLine(); }
    std::string userLanguage() override { return sim_.userLanguage(); }
    int screenWidth() override { return sim_.screenWidth(); }
    int screenHeight() override { return sim_.screenHeight(); }
    int workAreaHeight() override { return sim_.workAreaHeight(); }
    int twipsPerPixelX() override { return sim_.twipsPerPixelX(); }
    int twipsPerPixelY() override { return sim_.twipsPerPixelY(); }
    std::vector<Monitor> monitors() override { return sim_.monitors(); }
    void setScale(int scale) override { sim_.setScale(scale); }
    std::vector<Rect> fullScreenAreas() override { return sim_.fullScreenAreas(); }
    std::optional<bool> desktopReducesMotion() override { return sim_.desktopReducesMotion(); }
    bool sessionHidden() override { return sim_.sessionHidden(); }
    bool showTrayIcon(bool shown) override { return sim_.showTrayIcon(shown); }
    bool trayIconByDefault() override { return sim_.trayIconByDefault(); }
    std::string exeFolder() override { return sim_.exeFolder(); }
    std::string exeName() override { return sim_.exeName(); }
    [[noreturn]] void endProgram(int status = 0) override { sim_.endProgram(status); }
    std::string userSettingsFolder() override { return sim_.userSettingsFolder(); }
    bool settingsBesideProgram() override { return sim_.settingsBesideProgram(); }
    char pathSeparator() override { return sim_.pathSeparator(); }
    SettingsFileRead readSettingsFile(const std::string& path) override { return sim_.readSettingsFile(path); }
    Result replaceSettingsFile(const std::string& path, const std::string& bytes) override {
        return sim_.replaceSettingsFile(path, bytes);
    }
    bool lockSettingsFile(const std::string& path) override { return sim_.lockSettingsFile(path); }
    void removeStaleTempFiles(const std::string& path) override { sim_.removeStaleTempFiles(path); }
    void wakeRunningCopy() override { sim_.wakeRunningCopy(); }
    bool startsWithDesktop() override { return sim_.startsWithDesktop(); }
    Result setStartWithDesktop(bool on) override { return sim_.setStartWithDesktop(on); }

private:
    std::string nameOf(WindowId window) const;
    void log(PlatformEvent::Kind kind, WindowId window, Rect rect = {}, bool visible = false);
    sim::SimPlatform& sim_;
};

}  // namespace pw::test
