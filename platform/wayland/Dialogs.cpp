// The question box and the fixed dialogs as xdg_toplevels of our own drawing: text
// through FreeType, buttons that a click (or Return, Escape) answers. Each runs a
// modal loop on the same pump until it is answered or closed.
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>

#include "platform/common/BlockScale.h"
#include "platform/wayland/Backend.h"
#include "runtime/Texts.h"

namespace pw::wayland {

namespace {

constexpr std::uint32_t kDialogFace = 0xF0F0F0, kButtonFace = 0xE1E1E1, kButtonEdge = 0x7A7A7A, kDefaultEdge = 0x3874D8;

struct Button {
    Rect r;  // logical
    std::string text;
    int answer = 0;
    bool isDefault = false;
};

// One dialog on screen, owned by the caller's stack frame: Run creates its Wayland objects, the
// listeners get its address as their data, and the destructor takes everything down. Sizes and
// button rectangles are logical; the canvas is scale times larger each way.
struct DialogRun {
    Impl& m;
    int scale;
    int width = 0, height = 0;  // logical
    wl_surface* surface = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_toplevel* toplevel = nullptr;
    zxdg_toplevel_decoration_v1* decoration = nullptr;
    bool configured = false, done = false;
    int answer = -1;
    int cancel = -1;  // the answer a close or Escape gives
    std::vector<Button> buttons;
    // Draws the content in canvas pixels, already scaled, before the buttons go on top.
    std::function<void(Canvas&)> paint;
    Canvas canvas;
    BufferPair buffers;

    DialogRun(Impl& impl, int s) : m(impl), scale(s) {}
    // Role objects go before what they were made from: decoration, toplevel, xdg_surface, then
    // wl_surface, as the protocol demands. The flush sends these requests now, so the window does
    // not linger until the next loop.
    ~DialogRun() {
        if (decoration) zxdg_toplevel_decoration_v1_destroy(decoration);
        if (toplevel) xdg_toplevel_destroy(toplevel);
        if (xdg) xdg_surface_destroy(xdg);
        if (surface) wl_surface_destroy(surface);
        wl_display_flush(m.display);
    }

    void draw(Face& face) {
        // xdg-shell forbids attaching a buffer before the first configure has been acknowledged.
        if (!configured) return;
        const int s = scale;
        canvas.resize(width * s, height * s, 0xFF000000u | kDialogFace);
        if (paint) paint(canvas);
        for (const Button& b : buttons) {
            const Rect d{b.r.left * s, b.r.top * s, b.r.right * s, b.r.bottom * s};
            // The edge is a full rectangle with the face laid over it, inset by one logical pixel;
            // what still shows is the border.
            canvas.fill(d, b.isDefault ? kDefaultEdge : kButtonEdge);
            canvas.fill({d.left + s, d.top + s, d.right - s, d.bottom - s}, kButtonFace);
            const int tw = face.textWidth(b.text);
            face.draw(canvas.pixels.data(), canvas.width, canvas.height, static_cast<std::size_t>(canvas.width),
                      (d.left + d.right - tw) / 2, (d.top + d.bottom - face.height()) / 2 + face.ascent(), b.text,
                      0x000000);
        }
        Present(m, surface, buffers, canvas, s);
    }
};

void DConfigure(void* data, xdg_surface* xdg, std::uint32_t serial) {
    auto* run = static_cast<DialogRun*>(data);
    xdg_surface_ack_configure(xdg, serial);
    run->configured = true;
}
// The listeners only set flags and answers; drawing and leaving are left to the loop in Run, which
// looks at them after each dispatch.
const xdg_surface_listener kDialogSurface{DConfigure};
void TConfigure(void*, xdg_toplevel*, std::int32_t, std::int32_t, wl_array*) {}
void TClose(void* data, xdg_toplevel*) {
    auto* run = static_cast<DialogRun*>(data);
    run->answer = run->cancel;
    run->done = true;
}
void TBounds(void*, xdg_toplevel*, std::int32_t, std::int32_t) {}
void TCaps(void*, xdg_toplevel*, wl_array*) {}
const xdg_toplevel_listener kToplevel{TConfigure, TClose, TBounds, TCaps};
void DecorationConfigure(void*, zxdg_toplevel_decoration_v1*, std::uint32_t mode) {
    Trace("decoration %s", mode == ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE ? "server" : "client");
}
const zxdg_toplevel_decoration_v1_listener kDecoration{DecorationConfigure};

// Maps the window and pumps events until something sets done. Size, buttons, cancel and paint must
// be filled in beforehand, since the size is fixed here and the content is painted once.
int Run(DialogRun& run, Face& face, const std::string& title) {
    Impl& m = run.m;
    run.surface = wl_compositor_create_surface(m.compositor);
    run.xdg = xdg_wm_base_get_xdg_surface(m.wmBase, run.surface);
    run.toplevel = xdg_surface_get_toplevel(run.xdg);
    xdg_surface_add_listener(run.xdg, &kDialogSurface, &run);
    xdg_toplevel_add_listener(run.toplevel, &kToplevel, &run);
    xdg_toplevel_set_title(run.toplevel, title.c_str());
    xdg_toplevel_set_app_id(run.toplevel, "pinewick");
    // The compositor's frame, as the other systems give a dialog: a title, and a way to
    // move and close it. Without the request kwin takes the window to draw its own.
    if (m.decorations) {
        run.decoration = zxdg_decoration_manager_v1_get_toplevel_decoration(m.decorations, run.toplevel);
        zxdg_toplevel_decoration_v1_add_listener(run.decoration, &kDecoration, &run);
        zxdg_toplevel_decoration_v1_set_mode(run.decoration, ZXDG_TOPLEVEL_DECORATION_V1_MODE_SERVER_SIDE);
    }
    // Equal minimum and maximum ask for a window of fixed size, so TConfigure can ignore the sizes
    // it is told.
    xdg_toplevel_set_min_size(run.toplevel, run.width, run.height);
    xdg_toplevel_set_max_size(run.toplevel, run.width, run.height);
    // A commit without a buffer: it makes the compositor send the first configure, which the loop
    // below waits for before drawing.
    wl_surface_commit(run.surface);
    ++m.modalDepth;
    bool drawn = false;
    int pressed = -1;
    // Right and bottom edges are exclusive, so a point on a shared edge belongs to one button
    // only; -1 means no button.
    auto buttonAt = [&](Point p) {
        for (std::size_t i = 0; i < run.buttons.size(); ++i) {
            const Rect& r = run.buttons[i].r;
            if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return static_cast<int>(i);
        }
        return -1;
    };
    // A click counts when press and release fall on the same button: pressed on 0 and released on
    // 1 gives no answer. The b >= 0 test matters because pressed is also -1 when the press missed
    // every button, and -1 must not index the list.
    m.onButton = [&](wl_surface* s, int button, bool down) {
        if (s != run.surface || button != kLeftButton) return;
        const int b = buttonAt(m.pointerLocal);
        if (down)
            pressed = b;
        else if (b >= 0 && b == pressed)
            run.answer = run.buttons[static_cast<std::size_t>(b)].answer, run.done = true;
    };
    m.onKey = [&](xkb_keysym_t key) {
        if (key == XKB_KEY_Escape) run.answer = run.cancel, run.done = true;
        // Without a default button, Return does nothing.
        if (key == XKB_KEY_Return || key == XKB_KEY_KP_Enter) {
            for (const Button& b : run.buttons) {
                if (b.isDefault) run.answer = b.answer, run.done = true;
            }
        }
    };
    while (!run.done) {
        if (run.configured && !drawn) {
            run.draw(face);
            drawn = true;
        }
        if (m.client) m.client->flush();
        // The wait is bounded by the next timer, and due timers are fired right after, so the
        // program's timers keep running while the dialog is open.
        m.dispatchOnce(m.msUntilTimer());
        m.fireTimers();
    }
    // Both handlers hold references to locals of this call, so they must be cleared before it
    // returns.
    m.onButton = nullptr, m.onKey = nullptr;
    --m.modalDepth;
    return run.answer;
}

int DialogScale(Impl& m) {
    const Output* p = m.primary();
    return p ? p->scale : 1;
}

}  // namespace

MessageAnswer WaylandPlatform::messageBox(const std::string& text, const std::string& title, MessageButtons buttons) {
    Impl& m = *impl_;
    const MessageAnswer cancel = buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
    // With no way to open a window the question counts as closed: No for a yes/no box, Ok
    // otherwise.
    if (!m.wmBase) return cancel;
    DialogRun run(m, DialogScale(m));
    // The face is made at canvas size, so its measures are canvas pixels; they are divided by the
    // scale, rounding up, to get logical ones. At scale 2 a line of 101 pixels takes 51, where 50
    // would cut it.
    Face face(13.0 * run.scale);
    const int s = run.scale;
    std::vector<std::string> lines = WrapText(face, text, 360 * s);
    int textWidth = 0;
    for (const std::string& l : lines) textWidth = std::max(textWidth, (face.textWidth(l) + s - 1) / s);
    const int lineHeight = (face.height() + s - 1) / s;
    const int buttonW = 88, buttonH = 26, gap = 8, margin = 16;
    const int count = buttons == MessageButtons::YesNo ? 2 : 1;
    // The button row sets the least width: two buttons need 2 * 88 + 8 + 32 = 216, one needs 120.
    run.width = std::max(textWidth + 2 * margin, count * buttonW + (count - 1) * gap + 2 * margin);
    const int buttonTop = margin + static_cast<int>(lines.size()) * lineHeight + margin;
    run.height = buttonTop + buttonH + margin;
    // The row is aligned right. At width 300 with two buttons x starts at 100: Yes spans 100 to
    // 188, No 196 to 284, leaving the margin of 16.
    int x = run.width - margin - count * buttonW - (count - 1) * gap;
    auto add = [&](TextId caption, MessageAnswer answer, bool isDefault) {
        run.buttons.push_back(
            {Rect{x, buttonTop, x + buttonW, buttonTop + buttonH}, Text(caption), static_cast<int>(answer), isDefault});
        x += buttonW + gap;
    };
    if (buttons == MessageButtons::YesNo) {
        add(TextId::Yes, MessageAnswer::Yes, true);
        add(TextId::No, MessageAnswer::No, false);
    } else {
        add(TextId::Ok, MessageAnswer::Ok, true);
    }
    run.cancel = static_cast<int>(cancel);
    run.paint = [&](Canvas& c) {
        for (std::size_t i = 0; i < lines.size(); ++i)
            face.draw(c.pixels.data(), c.width, c.height, static_cast<std::size_t>(c.width), margin * s,
                      (margin + static_cast<int>(i) * lineHeight) * s + face.ascent(), lines[i], 0x000000);
    };
    return static_cast<MessageAnswer>(Run(run, face, title));
}

void WaylandPlatform::showDialog(const DialogModel& dialog) {
    Impl& m = *impl_;
    if (!m.wmBase) return;
    DialogRun run(m, DialogScale(m));
    const int s = run.scale;
    Face face(13.0 * s);
    constexpr int kTwips = 15;
    // Model measures are divided by 15 to give logical pixels, so a clientWidth of 4500 becomes
    // 300.
    run.width = std::max(1, dialog.clientWidth / kTwips);
    run.height = std::max(1, dialog.clientHeight / kTwips);
    std::vector<std::unique_ptr<Face>> faces;
    for (const DialogControl& c : dialog.controls) {
        const Rect r{c.x / kTwips, c.y / kTwips, (c.x + c.width) / kTwips, (c.y + c.height) / kTwips};
        // Each button answers 1, the same as cancel below: the dialog only has to end, and Run's
        // result is dropped.
        if (c.kind == DialogControl::Kind::Button) run.buttons.push_back({r, c.text, 1, c.isDefault});
    }
    run.cancel = 1;
    run.paint = [&](Canvas& canvas) {
        for (const DialogControl& c : dialog.controls) {
            // Multiplying before dividing keeps the finer position a larger scale allows: 25 at
            // scale 2 gives 50 / 15 = 3, while 25 / 15 * 2 would give 2.
            const int x = c.x * s / kTwips, y = c.y * s / kTwips;
            switch (c.kind) {
                case DialogControl::Kind::Image: {
                    if (!c.image) break;
                    const common::DesignPixels in = common::ContentOf(*c.image);
                    for (int py = 0; py < c.image->height() * s; ++py) {
                        for (int px = 0; px < c.image->width() * s; ++px) {
                            // Each picture pixel becomes a block of s by s canvas pixels: at scale
                            // 2, px 0 and 1 both read column 0. Background pixels are skipped so
                            // the dialog's face shows through.
                            const std::uint32_t p = c.image->pixel(px / s, py / s);
                            if (p == c.image->background()) continue;
                            const int cx = x + px, cy = y + py;
                            if (cx < canvas.width && cy < canvas.height)
                                canvas.pixels[static_cast<std::size_t>(cy) * canvas.width + cx] = 0xFF000000u | p;
                        }
                    }
                    (void)in;
                    break;
                }
                case DialogControl::Kind::Line: {
                    const std::uint32_t rgb = c.colour == kDefaultColour ? 0x808080 : c.colour;
                    const int lw = std::max(1, c.lineWidthPixels) * s;
                    const int x2 = (c.x + c.width) * s / kTwips, y2 = (c.y + c.height) * s / kTwips;
                    // The ends may come in either order, hence min and max; adding lw gives a line
                    // of zero height or width its thickness.
                    canvas.fill({std::min(x, x2), std::min(y, y2), std::max(x, x2) + lw, std::max(y, y2) + lw}, rgb);
                    break;
                }
                case DialogControl::Kind::Label: {
                    // Points become pixels at 96 to the inch: 9 points are 12 pixels, or 24 at
                    // scale 2.
                    faces.push_back(std::make_unique<Face>(c.fontPoints * 96.0 / 72.0 * s, c.bold));
                    Face& f = *faces.back();
                    const std::uint32_t rgb = c.colour == kDefaultColour ? 0x000000 : c.colour;
                    int line = 0;
                    for (const std::string& l : WrapText(f, c.text, std::max(1, c.width * s / kTwips)))
                        f.draw(canvas.pixels.data(), canvas.width, canvas.height,
                               static_cast<std::size_t>(canvas.width), x, y + line++ * f.height() + f.ascent(), l, rgb);
                    break;
                }
                // Already in run.buttons, which DialogRun::draw paints after this callback.
                case DialogControl::Kind::Button:
                    break;
            }
        }
    };
    Run(run, face, dialog.title);
}

}  // namespace pw::wayland
