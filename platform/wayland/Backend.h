#pragma once
// The Wayland backend's platform object and its state, shared by its files:
// Windows.cpp (layer surfaces, buffers, the pointer and the drag), Loop.cpp (the
// connection, events, timers), Screen.cpp (outputs, work areas, the scale, full-screen
// toplevels), Menus.cpp, Dialogs.cpp, Text.cpp, Copies.cpp, Process.cpp. Internal.
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/common/BlockScale.h"
#include "platform/common/Scale.h"
#include "platform/common/TimerQueue.h"
#include "platform/os/posix/CopySocket.h"
#include "platform/os/posix/SettingsSeam.h"
#include "platform/os/posix/StatusNotifier.h"
#include "fractional-scale-v1-client-protocol.h"
#include "runtime/Platform.h"
#include "viewporter-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#if PW_WL_PLASMA
#include "plasma-virtual-desktop-client-protocol.h"
#include "plasma-window-management-client-protocol.h"
#endif
// The layer shell names an argument "namespace": not a name in C++.
#define namespace layer_namespace
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#undef namespace
#include "xdg-decoration-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace pw::wayland {

// A wl_shm buffer of 32-bit ARGB pixels; busy while the compositor holds it.
struct ShmBuffer {
    wl_buffer* buffer = nullptr;
    std::uint32_t* pixels = nullptr;
    int width = 0, height = 0;
    std::size_t bytes = 0;
    bool busy = false;
    Rect stale{};  // device pixels that changed since this buffer was drawn last
    ShmBuffer() = default;
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    ~ShmBuffer() { drop(); }
    bool make(wl_shm* shm, int w, int h);
    void drop();
};

// A drawing target: two buffers of one size taken in turn, each redrawn only where it
// is stale (what changed since it was drawn last), so a change costs its own pixels.
struct BufferPair {
    ShmBuffer b[2];
    void changed(const Rect& r) {
        b[0].stale = BoundingUnion(b[0].stale, r), b[1].stale = BoundingUnion(b[1].stale, r);
    }
    // A free buffer of w x h (remade, wholly stale, when its size differs); nullptr
    // when both are held by the compositor.
    ShmBuffer* take(wl_shm* shm, int w, int h);
    void clear() { b[0].drop(), b[1].drop(); }
};

struct Output;

// A surface's fractional-scale add-ons: where the compositor offers them, its buffer is
// k device pixels a program pixel at buffer scale 1, shown at its logical size by the
// viewport, and the compositor's preferred scale tells the output's k.
struct Fraction {
    wp_viewport* viewport = nullptr;
    wp_fractional_scale_v1* scale = nullptr;
    Output* output = nullptr;
    int width = 0, height = 0;  // the viewport's destination, logical
    // A compositor may tell a default before the surface is shown on its output (kwin
    // says 1 first, then the output's scale once the surface is mapped): only what it
    // says after the first buffer counts.
    bool shown = false;
    void drop() {
        if (scale) wp_fractional_scale_v1_destroy(scale);
        if (viewport) wp_viewport_destroy(viewport);
        scale = nullptr, viewport = nullptr, width = height = 0, shown = false;
    }
};

// The flakes of one output: each a small subsurface of one overlay as large as the
// output (no input, transparent), its picture attached once; a step only moves it, and a
// tick's moves go out in one commit of the overlay. No buffer changes hands at a step, so
// the compositor sends nothing back (a buffer drawn at every step is released at every
// step, a wake-up each), and a move costs the compositor the flake's two places, not a
// surface's reconfigure (a layer surface a flake made sway reconfigure every surface of
// the layer at every margin change).
struct SnowLayer {
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    bool configured = false;
    Fraction fraction;
    int width = 0, height = 0;  // logical, as configured
    // Transparent: one pixel shown at the output's size by a viewport, else the size.
    ShmBuffer clear;
    bool moved = false;  // flakes' moves not committed yet
};

// Whether an output is shown, learnt from a frame callback on one of our surfaces there,
// asked for at most once a second with a commit (not with every commit: each answer
// would be a wake-up of its own). One left unanswered past kHidden means the output is
// not shown: nothing is drawn for it until the answer comes.
struct ShownWatch {
    static constexpr std::int64_t kAskEvery = 1000, kHidden = 200;  // ms
    wl_callback* frame = nullptr;
    wl_surface* on = nullptr;  // the surface it was asked on
    std::int64_t askedAt = 0, answeredAt = -kAskEvery;
    bool hidden(std::int64_t now) const { return frame && now - askedAt > kHidden; }
    bool due(std::int64_t now) const { return !frame && now - answeredAt >= kAskEvery; }
    // The surface goes: its callback with it (asked again at the next commit).
    void forget(wl_surface* s) {
        if (frame && on == s) wl_callback_destroy(frame), frame = nullptr, on = nullptr;
    }
};

class Impl;

// A small part of a window that changes back and forth (a light, lit and unlit): every
// look its rectangle has had a subsurface of the window's surface with its own buffer,
// attached once; the look wanted is stacked above the window's surface, the others
// below it (where its opaque pixels cover them). Showing a look seen before is a change
// of order, no buffer attached, so the compositor sends nothing back (each new buffer is
// released at once: a wake-up each).
struct Look {
    wl_surface* surface = nullptr;
    wl_subsurface* sub = nullptr;
    ShmBuffer buffer;
    std::vector<std::uint32_t> pixels;  // as painted
    Look() = default;
    Look(const Look&) = delete;
    Look& operator=(const Look&) = delete;
    ~Look();
};

struct Patch {
    Rect rect{};  // window-relative program pixels
    std::vector<std::unique_ptr<Look>> looks;
    int shown = -1;
};

struct Output {
    Impl* owner = nullptr;
    std::uint32_t global = 0;
    wl_output* wl = nullptr;
    zxdg_output_v1* xdg = nullptr;
    std::string name;
    Rect area{};               // logical, compositor's coordinates
    int scale = 1;             // wl_output.scale
    int preferred120 = 0;      // the compositor's preferred fractional scale here; 0: not told
    Point position{}, mode{};  // wl_output's own (when there is no xdg_output)
    bool logical = false;      // xdg_output told the logical place and size
    bool seen = false;         // the first done came
    // The never-drawn surface the compositor sizes to the usable area.
    wl_surface* probe = nullptr;
    zwlr_layer_surface_v1* probeLayer = nullptr;
    Rect work{};  // output-relative logical; empty until the first configure
    std::unique_ptr<SnowLayer> snow;
    ShownWatch shown;
};

struct WaylandPlatform;

inline Point Add(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }

// PINEWICK_WAYLAND_TRACE set (not "0"): what the compositor has of our surfaces, line by
// line on stdout, in its logical coordinates (the end-to-end tests read it).
bool Tracing();
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

class Impl {
public:
    // A window of the program: design pixels, screen coordinates.
    struct Win {
        WindowId id = 0;
        Impl* owner = nullptr;
        std::string name;
        WindowKind kind = WindowKind::Canvas;
        int x = 0, y = 0, w = 1, h = 1;
        bool visible = false, shaped = false;
        std::vector<Rect> shape;  // window-relative design pixels
        Surface image;
        bool hasImage = false;
        // --- on the compositor ---
        wl_surface* surface = nullptr;
        zwlr_layer_surface_v1* layer = nullptr;
        Output* output = nullptr;
        bool configured = false;
        int mapK = 0;              // the k its buffer was drawn for
        Rect damage{};  // device pixels still to send
        BufferPair buffers;
        Fraction fraction;
        std::vector<std::unique_ptr<Patch>> patches;
        bool recommit = false;  // a patch's state waits for this surface's commit
        Point placed{};         // logical top-left we last asked for
        Point shownAt{};        // logical top-left the compositor has (after a round trip)
        Point sizeAsked{};      // logical size asked of the layer surface
        bool dragging = false;  // kept on its output until the drag ends
        // In a drag the window's picture moves on a surface of its own (the ghost, with no
        // input), while this one holds the pointer still, shown transparent: compositors
        // differ in how they report a held pointer over a surface that moves under it.
        WindowId ghost = 0;
        bool noInput = false;  // the ghost
        // A flake: a subsurface of its output's snow layer, at flakeAt (logical, from the
        // output's top-left), showing flakePicture.
        Output* flakeOn = nullptr;
        wl_surface* flakeSurface = nullptr;
        wl_subsurface* flakeSub = nullptr;
        wp_viewport* flakeViewport = nullptr;
        ShmBuffer flakePicture;
        Point flakeAt{}, flakeSize{};
        std::uint32_t flakeColour = 0;  // of its one pixel, when it is of one colour
    };

    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_compositor* compositor = nullptr;
    wl_subcompositor* subcompositor = nullptr;
    wl_shm* shm = nullptr;
    wl_seat* seat = nullptr;
    wl_pointer* pointer = nullptr;
    wl_keyboard* keyboard = nullptr;
    zxdg_output_manager_v1* xdgOutputs = nullptr;
    zwlr_layer_shell_v1* layerShell = nullptr;
    xdg_wm_base* wmBase = nullptr;
    zxdg_decoration_manager_v1* decorations = nullptr;
    // Bound once the outputs are (the compositor names a toplevel's outputs at the bind).
    struct Global {
        std::uint32_t name = 0, version = 0;
    } toplevelsGlobal, plasmaGlobal, plasmaDesktopsGlobal;
    zwlr_foreign_toplevel_manager_v1* toplevels = nullptr;
    wp_viewporter* viewporter = nullptr;
    wp_fractional_scale_manager_v1* fractionalScales = nullptr;
#if PW_WL_PLASMA
    org_kde_plasma_window_management* plasmaWindows = nullptr;
    // KDE's virtual desktops: a window on none of those shown hides nothing.
    org_kde_plasma_virtual_desktop_management* plasmaDesktops = nullptr;
    struct Desktop {
        org_kde_plasma_virtual_desktop* desktop = nullptr;
        std::string id;
        bool active = false;
    };
    std::vector<std::unique_ptr<Desktop>> desktops;
#endif
    PlatformClient* client = nullptr;

    std::vector<std::unique_ptr<Output>> outputs;
    std::map<WindowId, Win> windows;
    WindowId nextWindow = 1;
    // A 20 ms grid and as much slack, as on X11: the lights' changes share the flakes'
    // wake-ups, each at most a step early or late, its cadence kept.
    common::TimerQueue timers{common::TimerQueue::Options{.gridMs = 20, .slackMs = 20}};
    // Calls to the program that events asked for, made after dispatching (never from
    // inside a listener, so a modal loop never runs inside libwayland's dispatch).
    std::deque<std::function<void()>> posted;
    int modalDepth = 0;

    // --- the pointer ---
    wl_surface* pointerSurface = nullptr;
    Point pointerLocal{};   // logical, surface-local
    Point pointerGlobal{};  // logical, compositor's coordinates
    std::uint32_t pressSerial = 0;
    Point pressGlobal{};            // where the last press of the left button on a window was
    Point pressPlace{};             // and where that window stood
    std::uint32_t buttonsDown = 0;  // MouseButton bits
    WindowId lastPressed = 0;
    // Modal handlers: the menus and dialogs take the pointer's events while open.
    std::function<void(wl_surface*, Point)> onMotion;
    std::function<void(wl_surface*, int button, bool down)> onButton;
    std::function<void(wl_surface*)> onLeave;
    std::function<void(xkb_keysym_t)> onKey;

    // --- the keyboard ---
    xkb_context* xkb = nullptr;
    xkb_keymap* keymap = nullptr;
    xkb_state* keyState = nullptr;

    // --- the scale and the program's screen ---
    int requestedScale = 0;  // 0: the outputs' own
    int k = 1;               // device pixels per program pixel
    int unit = 1;            // logical units per program pixel
    int bufferScale = 1;     // k / unit
    common::ScreenMap map;   // program <-> logical, unit for k
    Rect virtualScreen{};    // logical
    bool screenDirty = false;
    bool fullScreenDirty = false;
    std::vector<Rect> fullScreen;  // logical areas of outputs a full-screen toplevel fills
    // Another program's window, as wlroots' foreign toplevel management (outputs named,
    // states applied at done) or KDE's window management (geometry, states at once) tells.
    struct Toplevel {
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
#if PW_WL_PLASMA
        org_kde_plasma_window* plasma = nullptr;
#endif
        bool fullscreen = false, minimized = false;
        bool pendingFullscreen = false, pendingMinimized = false;
        std::vector<wl_output*> on;
        Rect geometry{};  // logical; empty until told
        std::vector<std::string> desktops;
        bool allDesktops = false;
    };
    std::vector<std::unique_ptr<Toplevel>> foreign;

    // --- process ---
    std::string folder, name, exePath;
    posix::CopySocket copies;
    posix::StatusNotifier tray;  // the notification-area icon, while shown

    // Loop.cpp
    void dispatchOnce(int timeoutMs);  // flush, wait up to timeoutMs (-1: forever), dispatch, run posted
    void roundTrip();
    void runPosted();
    void fireTimers();
    // Inside the timers' ticks: what they change is drawn once they have all run, before
    // the loop waits (one commit a surface for the whole wake-up, not one a flake step).
    bool firingTimers = false;
    std::int64_t lastLook = 0;  // the last poll of the connection
    int msUntilTimer();
    static std::int64_t nowMs();

    // Windows.cpp
    Win* find(WindowId id);
    Win* bySurface(wl_surface* s);
    void update(Win& w);  // make, move or remove the layer surface as the window's state asks
    void unmap(Win& w);
    void draw(Win& w);   // send the damage when the compositor is ready for it
    // The window's pixels of `area` (device pixels of its buffer) into `out`, whose (0,0)
    // is buffer pixel `at`: transparent outside the shape, opaque inside.
    void paint(const Win& w, const common::PixelBlock& out, Point at, const Rect& area) const;
    void drawAll();      // every window's and output's damage not sent yet
    // Commits `s` on output `o`, with a frame callback when the watch is due for one.
    void commitOn(Output& o, wl_surface* s);
    void outputAnswered(Output& o);  // its frame callback came: what was held back is drawn
    void place(Win& w);  // margins for the window's place on its output
    // The part of a window that has a surface: its shape's bounding box (window-relative
    // design pixels), so that a shaped tree on a screen-wide form costs its own pixels only.
    static Rect boxOf(const Win& w);
    // Window-relative design pixels r as device pixels of the window's buffer.
    Rect toBuffer(const Win& w, const Rect& r) const;
    // The whole buffer changed (new size, scale or shape).
    void allChanged(Win& w);
    // While the pointer is held on a window the compositor reports the pointer in that
    // surface's coordinates, and compositors differ on a surface moved under a held
    // pointer: the held surface then stays still (and clear) while a ghost with no input
    // shows the window as the program changes it, until the button is let go.
    void holdIfHeld(Win& w);
    void startGhost(Win& w);
    void endGhost(Win& w);
    void setInputRegion(Win& w);
    Point toDesign(Point logical) const { return map.toDesign(logical); }
    Point toLogical(Point design) const { return map.toDevice(design); }
    void seatCapabilities(std::uint32_t caps);

    // Patches.cpp
    // Before `now` replaces the window's picture in `changed`: whether the change can go
    // to patches (a few small groups of pixels, each inside a patch or room for one);
    // they are told after the picture is taken (showPatches).
    bool patchable(Win& w, const Surface& now, const Rect& changed, std::vector<Rect>& groups);
    void showPatches(Win& w, const std::vector<Rect>& groups);
    // Patches over `where` (window-relative program pixels) go, their place drawn again in
    // the window's buffer; an empty `where`: all.
    void dropPatches(Win& w, const Rect& where = {});

    // Flakes.cpp
    void flakeUpdate(Win& w);  // after any change of a flake's place, size, picture or visibility
    void flakeGone(Win& w);
    SnowLayer& snowOf(Output& o);  // made when first needed
    void drawSnow(Output& o);      // commits the tick's moves
    void dropSnow(Output& o);      // with its flakes' subsurfaces (made again at their next update)

    // Screen.cpp
    bool fractional() const { return viewporter && fractionalScales; }
    // The add-ons for a new layer surface on `o` (none where the compositor lacks either).
    void addFraction(Fraction& f, wl_surface* s, Output& o);
    // The buffer scale of a surface, or with a viewport its logical size (w x h).
    void setScaleOf(wl_surface* s, const Fraction& f);
    void setLogicalSize(Fraction& f, int w, int h);  // with the buffer of that size
    int kOf(const Output& o) const;  // the output's own k
    void addOutput(std::uint32_t global, std::uint32_t version);
    void removeOutput(std::uint32_t global);
    void outputDone(Output& o);
    void makeProbe(Output& o);
    void recompute();  // the scale and the screen map, from the outputs
    Output* outputFor(const Rect& logical);
    Output* primary();
    void watchToplevels();  // listens to whichever of the window-management globals was bound
    void dropToplevel(Toplevel* t);
    void refreshFullScreen();
    void deliverChanges();
};

// Text.cpp: a face through fontconfig, drawn with FreeType into 32-bit pixels.
class Face {
public:
    Face(double pixelSize, bool bold = false);
    ~Face();
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    bool ok() const { return face_ != nullptr; }
    int ascent() const { return ascent_; }
    int height() const { return height_; }
    int textWidth(const std::string& utf8);
    // Draws at (x, baseline) into `out` (width x height, stride pixels), blending `rgb`.
    void draw(std::uint32_t* out, int width, int height, std::size_t stride, int x, int baseline,
              const std::string& utf8, std::uint32_t rgb);
    const std::string& family() const { return family_; }

private:
    void* library_ = nullptr;
    void* face_ = nullptr;
    int ascent_ = 0, height_ = 0;
    std::string family_;
};

// Lines of `text` no wider than maxWidth: breaks at '\n', after spaces and between
// wide characters; a word wider than the line is broken anywhere.
std::vector<std::string> WrapText(Face& face, const std::string& text, int maxWidth);

// A plain surface with an xdg role drawn by the menus and dialogs: device pixels at
// the backend's buffer scale.
struct Canvas {
    int width = 0, height = 0;  // device pixels
    std::vector<std::uint32_t> pixels;
    void resize(int w, int h, std::uint32_t fill) {
        width = w, height = h;
        pixels.assign(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), fill);
    }
    void fill(const Rect& r, std::uint32_t rgb);
};

// Copies `canvas` into a fresh buffer of `pair` and commits it on `surface`.
void Present(Impl& m, wl_surface* surface, BufferPair& pair, const Canvas& canvas, int scale);

struct WaylandPlatform final : Platform {
    explicit WaylandPlatform(std::unique_ptr<Impl> impl);
    ~WaylandPlatform() override;
    std::unique_ptr<Impl> impl_;
    posix::SettingsSeam settingsFile_;

    void setClient(PlatformClient* client) override { impl_->client = client; }
    bool showTrayIcon(bool shown, const Surface& icon) override;  // Loop.cpp

    WindowId createWindow(const std::string& formName, WindowKind kind) override;
    void destroyWindow(WindowId window) override;
    void setWindowRect(WindowId window, int x, int y, int width, int height) override;
    void setWindowVisible(WindowId window, bool visible) override;
    void makeTopmost(WindowId window) override;
    bool setWindowShape(WindowId window, const Region* shape) override;
    void presentImage(WindowId window, const Surface& image) override;
    void presentChanged(WindowId window, const Surface& image, const Rect& changed) override;

    Point cursorPos() override;
    Point dragWindow(WindowId window) override;

    int popupMenu(WindowId owner, const MenuModel& menu, Point at) override;
    MessageAnswer messageBox(const std::string& text, const std::string& title, MessageButtons buttons) override;
    void showDialog(const DialogModel& dialog) override;

    TimerId createTimer() override { return impl_->timers.create(); }
    void setTimer(TimerId timer, int intervalMs, bool enabled) override;
    void destroyTimer(TimerId timer) override { impl_->timers.destroy(timer); }
    void doEvents() override;
    void sleep(int ms) override;
    void run() override;
    double secondsSinceMidnight() override;
    std::string todayMMDD() override;
    std::string userLanguage() override;

    int screenWidth() override;
    int screenHeight() override;
    int workAreaHeight() override;
    int twipsPerPixelX() override { return 15; }
    int twipsPerPixelY() override { return 15; }
    std::vector<Monitor> monitors() override;
    void setScale(int scale) override;
    std::vector<Rect> fullScreenAreas() override;

    std::string exeFolder() override { return impl_->folder; }
    std::string exeName() override { return impl_->name; }
    [[noreturn]] void endProgram(int status = 0) override;

    std::string userSettingsFolder() override { return settingsFile_.userFolder(exeFolder(), exeName()); }
    bool settingsBesideProgram() override { return posix::SettingsSeam::besideProgram(exeFolder()); }
    char pathSeparator() override { return '/'; }
    SettingsFileRead readSettingsFile(const std::string& path) override { return settingsFile_.read(path); }
    Result replaceSettingsFile(const std::string& path, const std::string& bytes) override {
        return settingsFile_.replace(path, bytes);
    }
    bool lockSettingsFile(const std::string& path) override;
    void removeStaleTempFiles(const std::string& path) override { settingsFile_.removeStaleTempFiles(path); }
    void wakeRunningCopy() override;
    bool startsWithDesktop() override;
    Result setStartWithDesktop(bool on) override;
};

}  // namespace pw::wayland
