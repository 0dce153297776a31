#pragma once
// The portable form facility Pinewick is written against: forms with positions in
// twips, a persistent image, a per-window shape, named picture-box controls,
// timers, menus with check marks, the screen, the application, message boxes and
// the event yield. It talks to the operating system only through Platform.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runtime/DirtyRects.h"
#include "runtime/Platform.h"
#include "runtime/Region.h"
#include "runtime/RunState.h"
#include "runtime/SettingsStore.h"
#include "runtime/Surface.h"

namespace pw {

class Form;

// Something that keeps a persistent image and can be painted on: a form or a
// picture box. Coordinates in pixels; the engine converts from twips.
class Drawable {
public:
    virtual ~Drawable() = default;
    Surface& image() { return image_; }
    const Surface& image() const { return image_; }
    std::uint32_t BackColor() const { return image_.background(); }
    void SetBackColor(std::uint32_t rgb);
    void Cls();
    // SelectClipRgn: later paints are limited to the region (a copy is kept); nullptr lifts it.
    void SelectClipRgn(const Region* clip);
    // PaintPicture with SRCCOPY at (x, y) pixels, at the picture's own size, within the clip.
    void PaintPicture(const std::uint32_t* pixels, int width, int height, int x, int y);
    // BitBlt SRCCOPY of rectangle r from src's image onto the same place of this image.
    void BitBlt(const Drawable& src, const Rect& r);

protected:
    // Pixels of `where` (or the whole image) may have changed.
    virtual void imageChanged(const Rect& /*where*/) {}
    Rect whole() const { return {0, 0, image_.width(), image_.height()}; }
    Surface image_;
    std::optional<Region> clip_;
};

class PictureBox : public Drawable {
public:
    explicit PictureBox(std::string name) : name_(std::move(name)) {}
    const std::string& Name() const { return name_; }
    // Geometry in twips, relative to the container.
    double Left = 0, Top = 0, Width = 0, Height = 0;
    int BorderStyle = 1;
    int Appearance = 1;
    bool AutoRedraw = false;
    bool Visible = true;
    Form* Container = nullptr;
    // Re-sizes the image to Width x Height (twips) at the current twips per pixel.
    void SizeImageToControl();

private:
    std::string name_;
};

class Timer {
public:
    explicit Timer(Form& owner) : owner_(owner) {}
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;
    int Interval() const { return interval_; }
    void SetInterval(int ms);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    std::function<void()> Tick;

    // The next `ticks` ticks may run together: the platform wakes the program once,
    // after that many intervals, and Tick then runs that many times in a row, as if
    // each had come at its time. Stopping or changing the timer first runs the ticks
    // whose time has come (CatchUp); a tick that asks for no batch has one tick next.
    void Batch(int ticks);
    void CatchUp();

    // Backend plumbing, used by the runtime.
    void attach();  // creates the platform timer once the owner has a window
    void detach();  // the owner is unloaded
    void fire();    // the platform timer went off
    TimerId id() const { return id_; }

private:
    void sync(int late = 0);  // arms the platform timer, `late` ms after this batch was due
    void runTicks(int count);
    Form& owner_;
    int interval_ = 0;
    bool enabled_ = false;
    TimerId id_ = 0;
    int batch_ = 1;       // ticks the platform timer stands for
    int caught_ = 0;      // of those, run already by CatchUp
    int armedBatch_ = 1;  // what the platform timer was last set to
    int asked_ = 1;       // what the ticks now running asked for
    bool firing_ = false;
    std::uint64_t armedAt_ = 0;  // when the platform timer last started its wait
    std::uint64_t due_ = 0;      // when it is due next, for a timer that batches
    int armedWait_ = 0;          // the wait the platform timer was last given
    bool batches_ = false;       // has asked for a batch
};

class MenuItem {
public:
    MenuItem(std::string name, std::string caption, int index = -1)
        : Name(std::move(name)), Caption(std::move(caption)), Index(index) {}
    std::string Name;
    std::string Caption;  // "-" is a separator
    int Index;            // element of a control array, -1 when not one
    bool Checked = false;
    bool Enabled = true;
    bool Visible = true;
    std::vector<MenuItem*> Items;  // submenu
    std::function<void()> Click;
    bool IsSeparator() const { return Caption == "-"; }
};

class Form : public Drawable {
public:
    Form(std::string name, WindowKind kind);
    ~Form() override;
    Form(const Form&) = delete;
    Form& operator=(const Form&) = delete;

    const std::string& Name() const { return name_; }
    WindowKind kind() const { return kind_; }
    WindowId hwnd() const { return window_; }

    // Loading creates the window (hidden) and runs the Load handler once.
    void Load();
    // QueryUnload may cancel; otherwise the window and its timers go away.
    void Unload();
    bool IsLoaded() const { return window_ != 0; }

    // Geometry in twips; the window keeps whole pixels (twips \ twips per pixel),
    // so a value read back is the pixel position times the twips per pixel.
    double Left() const;
    double Top() const;
    double Width() const;
    double Height() const;
    void SetLeft(double twips);
    void SetTop(double twips);
    void SetWidth(double twips);
    void SetHeight(double twips);
    void Move(double left, double top);
    void Move(double left, double top, double width, double height);
    // The same in pixels, for the engine.
    Rect pixelRect() const;

    bool Visible() const { return visible_; }  // what the form holds, stepped aside or not
    void SetVisible(bool visible);
    void Show() { SetVisible(true); }
    void Hide() { SetVisible(false); }
    void MakeTopmost();  // above every non-topmost window, shown; place and size kept

    std::string Tag;
    bool AutoRedraw = true;

    // The window's shape (window-relative pixels); none: the whole rectangle.
    // The platform is told only when the shape changes. False when the system refused.
    bool SetWindowRgn(std::optional<Region> shape);
    const std::optional<Region>& GetWindowRgn() const { return shape_; }

    // Controls added at run time. AddPictureBox fails (returns null) when a control of
    // that name exists already.
    PictureBox* AddPictureBox(const std::string& name);
    PictureBox* FindControl(const std::string& name);

    // Pop-up menu at the pointer; the chosen item's Click runs before this returns.
    void PopupMenu(MenuItem& menu);
    // The modal move of the window by the user; the window's place is updated.
    void DragWithPointer();

    // Handlers.
    virtual void OnLoad() {}
    virtual void OnMouseDown(int /*button*/, int /*shift*/, double /*x*/, double /*y*/) {}
    virtual void OnQueryUnload(bool& /*cancel*/) {}

    // Runtime plumbing.
    void showOnScreen(bool shown);  // the window as the form holds it, or hidden
    void registerTimer(Timer* t);
    void unregisterTimer(Timer* t);
    void flushImage();

protected:
    void imageChanged(const Rect& where) override;

private:
    void ensureLoaded();
    void applyRect();

    std::string name_;
    WindowKind kind_;
    WindowId window_ = 0;
    int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
    bool visible_ = false;
    bool topmost_ = false;
    std::optional<Region> shape_;
    bool imageDirty_ = false;
    DirtyRects dirty_;  // where the image may differ from the presented one
    Surface presented_;
    std::vector<std::unique_ptr<PictureBox>> controls_;
    std::vector<Timer*> timers_;
};

// The runtime: the installed backend and the open forms.
class Runtime final : public PlatformClient {
public:
    static Runtime& get() {  // asked at every step of everything: inline
        static Runtime runtime;
        return runtime;
    }
    // Installs a backend for a new run: ends the run before (endRun) and forgets every
    // form and timer of it.
    void install(Platform& platform);
    // The state of the run under way, in every layer (see RunState).
    RunState& run() { return run_; }
    // Drops all of it, while the backend it was shown on is still installed: the one
    // reset between runs in one process.
    void endRun() { run_.clear(); }
    Platform& platform();
    bool installed() const { return platform_ != nullptr; }

    void mouseDown(WindowId window, int button, Point screen) override;
    void timerTick(TimerId timer) override;
    void closeRequested() override;
    void flush() override;
    void screenChanged() override;
    void fullScreenChanged() override;
    void motionPreferenceChanged() override;
    void sessionHiddenChanged() override;
    void trayActivated() override;
    MenuModel trayMenu() override;
    void trayMenuChosen(int id) override;

    void formLoaded(Form* form);
    void formUnloaded(Form* form);
    std::vector<Form*> openForms() const { return forms_; }
    void timerCreated(Timer* timer);
    void timerDestroyed(Timer* timer);
    // Runs every timer's ticks whose time has come, so that the state is that of now.
    void CatchUpTimers();
    // A yield (DoEvents): hands out the changed images and lets the backend handle what
    // is pending. In a timer's tick the backend's loop that fired it handles the events
    // as soon as the ticks of this wake-up are done, so the yield hands out the images
    // only: each flake step yields, and a yield that fired the other flakes' ticks
    // inside it would nest them twenty deep.
    void yield();

    // The settings file. What a handler writes goes out as one save when the event
    // that ran it has been handled (or when the program ends).
    SettingsStore& settings() { return settings_; }
    std::function<void()> onWakeRequested;
    void wakeRequested() override;
    // What a close request from the desktop does (the program unloads its menu form).
    std::function<void()> onCloseRequested;
    // What the program does when the screen or a full-screen window of another changes.
    std::function<void()> onScreenChanged;
    std::function<void()> onFullScreenChanged;
    std::function<void()> onMotionPreferenceChanged;
    std::function<void()> onSessionHiddenChanged;
    // The tray icon: what its left click does, and the menu its menu shows now.
    std::function<void()> onTrayActivated;
    std::function<MenuItem*()> onTrayMenu;

    // Hides every window of the program from the screen, or brings back those that are
    // shown, without changing what the forms hold: a form shown meanwhile stays off the
    // screen until the program comes back.
    void StepAside(bool aside);
    bool steppedAside() const { return steppedAside_; }

private:
    // Counts the events being handled, nested in modal loops; the outermost one saves.
    // Notes whether the one handled innermost is a timer's tick.
    struct Dispatch {
        explicit Dispatch(Runtime& r, bool tick = false) : r_(r), tickBefore_(r.inTick_) {
            ++r_.dispatching_;
            r_.inTick_ = tick;
        }
        ~Dispatch();
        Runtime& r_;
        const bool tickBefore_;
    };
    int dispatching_ = 0;
    bool inTick_ = false;
    SettingsStore settings_;
    bool steppedAside_ = false;
    std::vector<MenuItem*> trayItems_;  // the tray menu built last, by id
    Platform* platform_ = nullptr;
    std::vector<Form*> forms_;
    std::vector<Form*> flushing_;  // flush's copy of forms_, kept for the next call
    bool inFlush_ = false;
    bool imagesChanged_ = false;  // some form's image changed since flush last looked
    friend class Form;
    // With the platform's ids: a tick finds its timer without touching the others.
    std::vector<std::pair<TimerId, Timer*>> timers_;
    // Last, so that it goes first: the run's forms leave the lists above as they go.
    RunState run_;
};

// The screen, in twips; read anew at every call.
namespace Screen {
double Width();
double Height();
double WorkAreaHeight();  // the bottom of the work area, from the screen's top
// The monitors and the full-screen areas of others, in pixels (see Platform).
std::vector<Monitor> Monitors();
std::vector<Rect> FullScreenAreas();
void SetScale(int scale);  // 0: follow the display's DPI
int TwipsPerPixelX();
int TwipsPerPixelY();
}  // namespace Screen

namespace App {
std::string Path();     // the executable's folder
std::string EXEName();  // the executable's name without extension
std::string Title();
}  // namespace App

std::string TodayMMDD();  // today's local date as "MMDD"
void DoEvents();
void SleepMs(int ms);
[[noreturn]] void End();
MessageAnswer MsgBox(const std::string& text, MessageButtons buttons, const std::string& title = App::Title());
// A fixed modal dialog; returns when the user closes it.
void ShowDialog(const DialogModel& dialog);

}  // namespace pw
