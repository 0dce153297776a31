// The message box and the fixed dialogs (the version dialog), drawn by us with Xft.
#include "platform/x11/Backend.h"
#include "runtime/Texts.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace pw::x11 {

namespace {

// The look of a light desktop theme's dialogs.
constexpr std::uint32_t kFace = 0xF0F0F0, kWindow = 0xFFFFFF, kText = 0x000000, kButtonFace = 0xE1E1E1,
                        kButtonBorder = 0xADADAD, kHotFace = 0xE5F1FB, kAccent = 0x0078D7, kPressedFace = 0xCCE4F7,
                        kPressedBorder = 0x005499, kShadow = 0xA0A0A0;

// To the nearest whole number, halves away from zero (as lround, without the maths
// library), for |v| < 2^31.
int RoundAway(double v) {
    // For -2.5, a is 2.5 and r is 2; the rest of 0.5 lifts r to 3, and the sign comes back as -3.
    // For 2.4 the rest is below a half and the result is 2.
    const double a = v < 0 ? -v : v;
    int r = static_cast<int>(a);
    if (a - r >= 0.5) ++r;  // exact: a and its whole part share the exponent range
    return v < 0 ? -r : r;
}

// A push button in window coordinates. `result` is what run() returns when this button ends the
// dialog; MessageWindow adds its buttons with an empty `r` first and places them once all their
// widths are known.
struct Button {
    Rect r;
    std::string text;
    int result = 0;
};

// A managed, fixed-size, centred window with push buttons, run modally.
class ModalWindow {
public:
    // Makes the colours only. The window needs a size that depends on the content, so each derived
    // constructor fills buttons_, measures, and calls create() last. The context, pump and font
    // are kept by reference and must outlive the object.
    ModalWindow(XContext& x, EventPump& pump, const Font& font)
        : x_(x),
          pump_(pump),
          font_(font),
          face_(x, kFace),
          text_(x, kText),
          buttonFace_(x, kButtonFace),
          buttonBorder_(x, kButtonBorder),
          hotFace_(x, kHotFace),
          accent_(x, kAccent),
          pressedFace_(x, kPressedFace),
          pressedBorder_(x, kPressedBorder) {}

    // win_ is 0 until create() has run, and the buffer, GC and draw are made there too, so this
    // one test covers them all. The XftDraw goes before the pixmap it draws on; the flush makes
    // the window vanish now and not with some later request.
    virtual ~ModalWindow() {
        if (!win_) return;
        std::erase(x_.dialogs, win_);
        Xft().XftDrawDestroy(draw_);
        XFreePixmap(x_.dpy, buffer_);
        XFreeGC(x_.dpy, gc_);
        XDestroyWindow(x_.dpy, win_);
        XFlush(x_.dpy);
    }

    // Serves one run per object, since done_ is never set back. Each event goes through handle()
    // before the pump's own dispatch, and the loop ends after the pumpOnce() during which finish()
    // was called.
    int run() {
        const std::function<bool(XEvent&)> filter = [this](XEvent& e) { return handle(e); };
        while (!done_) pump_.pumpOnce(filter);
        return result_;
    }

protected:
    // Makes the window and its drawing resources from a size in device pixels. All hints and
    // properties are set before the window is mapped, because a window manager reads them when it
    // first takes the window on. `icon` may be null.
    void create(const std::string& formName, const std::string& title, int w, int h, const Surface* icon) {
        // X refuses a window of zero width or height, so an empty layout still gets one pixel.
        w_ = std::max(1, w);
        h_ = std::max(1, h);
        // Centred on the primary monitor.
        const Rect m = x_.primaryMonitor();
        // A 400 pixel wide dialog on a 1920 pixel monitor starting at 0 goes to 760. One larger
        // than the monitor would get a negative offset; it starts at the monitor's left or top
        // edge instead, so the title bar's side stays in reach.
        const int left = std::max(m.left, m.left + (m.width() - w_) / 2);
        const int top = std::max(m.top, m.top + (m.height() - h_) / 2);
        XSetWindowAttributes attributes{};
        attributes.background_pixel = face_.pixel();
        // The colormap has to belong to the visual the window is created with, so it is named here
        // and not inherited from the root window.
        attributes.colormap = x_.colormap;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                                LeaveWindowMask | KeyPressMask | StructureNotifyMask;
        win_ = XCreateWindow(x_.dpy, x_.root, left, top, static_cast<unsigned>(w_), static_cast<unsigned>(h_), 0,
                             x_.depth, InputOutput, x_.visual, CWBackPixel | CWColormap | CWEventMask, &attributes);
        // From here the window counts as an open dialog; the destructor takes it out again.
        x_.dialogs.push_back(win_);
        x_.setClass(win_, formName);
        x_.setTitle(win_, title);

        // Fixed size at a given place, a close box, no minimise or maximise, no task-bar entry.
        XSizeHints* size = XAllocSizeHints();
        // USPosition presents the place as the user's own choice, which window managers respect
        // more readily than PPosition alone. Equal minimum and maximum sizes are what makes the
        // window fixed.
        size->flags = PPosition | USPosition | PSize | PMinSize | PMaxSize;
        size->x = left;
        size->y = top;
        size->width = size->min_width = size->max_width = w_;
        size->height = size->min_height = size->max_height = h_;
        XSetWMNormalHints(x_.dpy, win_, size);
        XFree(size);
        XWMHints* hints = XAllocWMHints();
        hints->flags = InputHint | StateHint;
        hints->input = True;
        hints->initial_state = NormalState;
        XSetWMHints(x_.dpy, win_, hints);
        XFree(hints);
        // With this protocol the close box sends a ClientMessage, which handle() turns into
        // cancel(). Without it a window manager would typically cut the program's whole
        // connection.
        Atom protocols[] = {x_.atoms.wmDeleteWindow};
        XSetWMProtocols(x_.dpy, win_, protocols, 1);
        const Atom type = x_.atoms.netWmWindowTypeDialog;
        // Xlib takes format-32 data as an array of longs, whatever their size in memory; Atom is
        // an unsigned long, so its address can be passed as it is.
        XChangeProperty(x_.dpy, win_, x_.atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&type), 1);
        const Atom states[] = {x_.atoms.netWmStateSkipTaskbar, x_.atoms.netWmStateModal};
        XChangeProperty(x_.dpy, win_, x_.atoms.netWmState, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states), 2);
        // Motif hints: functions move and close; decorations border, title and window menu.
        const long motif[5] = {1 | 2, 4 | 32, 2 | 8 | 16, 0, 0};
        XChangeProperty(x_.dpy, win_, x_.atoms.motifWmHints, x_.atoms.motifWmHints, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(motif), 5);
        if (icon && icon->width() > 0 && icon->height() > 0) setIcon(*icon);

        gc_ = XCreateGC(x_.dpy, win_, 0, nullptr);
        // Everything is painted into this pixmap and then copied to the window, so draw_ is bound
        // to the pixmap. The window's size is fixed, so the buffer never has to be made anew.
        buffer_ = XCreatePixmap(x_.dpy, win_, static_cast<unsigned>(w_), static_cast<unsigned>(h_),
                                static_cast<unsigned>(x_.depth));
        draw_ = Xft().XftDrawCreate(x_.dpy, buffer_, x_.visual, x_.colormap);
        // Comes last, when the hints and the buffer exist: the first Expose that follows leads to
        // the first paint.
        XMapRaised(x_.dpy, win_);
    }

    // The property is one run of longs: width, height, then the pixels row by row as 0xAARRGGBB. A
    // 32 x 32 icon makes 2 + 1024 = 1026 items.
    void setIcon(const Surface& icon) {
        std::vector<long> data;
        data.push_back(icon.width());
        data.push_back(icon.height());
        for (int y = 0; y < icon.height(); ++y) {
            // The image's background colour is its see-through colour, as in an icon's mask.
            for (int x = 0; x < icon.width(); ++x) {
                const std::uint32_t rgb = icon.pixel(x, y);
                // An ordinary pixel gets full alpha, so 0x102030 becomes 0xFF102030; the
                // background becomes 0, which is fully transparent.
                data.push_back(rgb == icon.background() ? 0L : static_cast<long>(0xFF000000u | rgb));
            }
        }
        XChangeProperty(x_.dpy, win_, x_.atoms.netWmIcon, XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
    }

    // Draws the whole window into buffer_; called by repaint() alone, which then shows the result.
    virtual void paint() = 0;
    virtual void cancel() = 0;  // Escape and the close box
    // Gets the keys that handle() has no use for itself.
    virtual void shortcut(KeySym) {}

    // Only notes the result. The window stays up until the object is destroyed, after run() has
    // returned.
    void finish(int result) {
        result_ = result;
        done_ = true;
    }

    // The test matters because of the casts: a width of -1 would turn into a huge unsigned number.
    void fill(const Colour& colour, int x, int y, int w, int h) {
        if (w > 0 && h > 0)
            Xft().XftDrawRect(draw_, colour.xft(), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }

    // The four bars lie inside r and overlap at the corners, so a thicker frame doesn't make the
    // button larger.
    void frame(const Colour& colour, const Rect& r, int thickness) {
        fill(colour, r.left, r.top, r.width(), thickness);
        fill(colour, r.left, r.bottom - thickness, r.width(), thickness);
        fill(colour, r.left, r.top, thickness, r.height());
        fill(colour, r.right - thickness, r.top, thickness, r.height());
    }

    void paintButtons() {
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            const Button& b = buttons_[i];
            // A held button looks pressed only while the pointer is on it; dragging off shows that
            // letting go there will do nothing.
            const bool pressed = static_cast<int>(i) == pressed_ && static_cast<int>(i) == hot_;
            // While a button is held, no other one lights up under the pointer.
            const bool hot = static_cast<int>(i) == hot_ && pressed_ < 0;
            const bool focused = static_cast<int>(i) == focus_;
            fill(pressed ? pressedFace_ : hot ? hotFace_ : buttonFace_, b.r.left, b.r.top, b.r.width(), b.r.height());
            if (pressed)
                frame(pressedBorder_, b.r, 1);
            else if (focused)
                frame(accent_, b.r, 2);
            else
                frame(hot ? accent_ : buttonBorder_, b.r, 1);
            const int tw = font_.textWidth(b.text);
            // Text is placed by its baseline. In a button 26 high, a font of height 16 and ascent
            // 12 leaves 5 above the text, so the baseline is 5 + 12 = 17 below the top.
            const int baseline = b.r.top + (b.r.height() - font_.height()) / 2 + font_.ascent();
            font_.draw(draw_, text_.xft(), b.r.left + (b.r.width() - tw) / 2, baseline, b.text);
        }
    }

    // Redraws everything and shows it in one copy, so no half-painted state appears on the screen.
    // Any change of hot_, pressed_ or focus_ needs this call to become visible.
    void repaint() {
        paint();
        XCopyArea(x_.dpy, buffer_, win_, gc_, 0, 0, static_cast<unsigned>(w_), static_cast<unsigned>(h_), 0, 0);
    }

    // Index of the button that holds the point, or -1. The right and bottom edges are outside, so
    // buttons that touch would not both match.
    int buttonAt(int px, int py) const {
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            const Rect& r = buttons_[i].r;
            if (px >= r.left && px < r.right && py >= r.top && py < r.bottom) return static_cast<int>(i);
        }
        return -1;
    }

    // The pump's filter: true means consumed, false leaves the event to the pump's own dispatch,
    // which keeps the program's other windows painted while the dialog is up.
    bool handle(XEvent& e) {
        if (e.xany.window != win_) {
            // Keys typed while the pointer is elsewhere still belong to the modal window.
            return e.type == KeyPress || e.type == KeyRelease;
        }
        switch (e.type) {
            case Expose:
                // Exposes come in series, with count telling how many follow. Since the whole
                // window is copied each time, only the last one needs an answer.
                if (e.xexpose.count == 0) repaint();
                return true;
            // Setting the focus on a window that isn't viewable yet is a BadMatch error, so it
            // waits for this event instead of following XMapRaised at once.
            case MapNotify:
                // NOTE(x11): without a window manager nobody gives the dialog the keyboard focus.
                XSetInputFocus(x_.dpy, win_, RevertToPointerRoot, CurrentTime);
                return true;
            case ClientMessage:
                if (e.xclient.message_type == x_.atoms.wmProtocols &&
                    static_cast<Atom>(e.xclient.data.l[0]) == x_.atoms.wmDeleteWindow) {
                    cancel();
                }
                return true;
            case MotionNotify: {
                const int hot = buttonAt(e.xmotion.x, e.xmotion.y);
                // Motion events come in great numbers; only a change of button is worth a repaint.
                if (hot != hot_) {
                    hot_ = hot;
                    repaint();
                }
                return true;
            }
            case LeaveNotify:
                if (hot_ >= 0) {
                    hot_ = -1;
                    repaint();
                }
                return true;
            case ButtonPress:
                if (e.xbutton.button == Button1) {
                    // hot_ is set as well because the dialog may have opened right under the
                    // pointer, with no motion event before the press; paintButtons() shows a
                    // button pressed only when both agree. A press beside the buttons sets both to
                    // -1 and leaves the focus alone.
                    pressed_ = hot_ = buttonAt(e.xbutton.x, e.xbutton.y);
                    if (pressed_ >= 0) focus_ = pressed_;
                    repaint();
                }
                return true;
            case ButtonRelease:
                if (e.xbutton.button == Button1 && pressed_ >= 0) {
                    const int released = buttonAt(e.xbutton.x, e.xbutton.y);
                    // The index is saved because pressed_ must be cleared before the repaint, or
                    // the button would still be drawn as held.
                    const int pressed = pressed_;
                    pressed_ = -1;
                    repaint();
                    // Only a release on the button that was pressed counts. X keeps sending the
                    // pointer's events here while the mouse button is down, so a release outside
                    // arrives too, gives -1 and matches nothing.
                    if (released == pressed) finish(buttons_[static_cast<std::size_t>(pressed)].result);
                }
                return true;
            case KeyPress: {
                const KeySym sym = XLookupKeysym(&e.xkey, 0);
                const int n = static_cast<int>(buttons_.size());
                if (sym == XK_Escape) {
                    cancel();
                } else if (sym == XK_Return || sym == XK_KP_Enter || sym == XK_space) {
                    // The range test keeps a dialog without buttons, whose focus_ is still 0, from
                    // indexing an empty vector.
                    if (focus_ >= 0 && focus_ < n) finish(buttons_[static_cast<std::size_t>(focus_)].result);
                } else if (n > 0 && (sym == XK_Tab || sym == XK_Right || sym == XK_Down)) {
                    focus_ = (focus_ + 1) % n;
                    repaint();
                } else if (n > 0 && (sym == XK_ISO_Left_Tab || sym == XK_Left || sym == XK_Up)) {
                    // n is added first so that the remainder can't be negative: with two buttons,
                    // going back from 0 gives (0 + 2 - 1) % 2 = 1.
                    focus_ = (focus_ + n - 1) % n;
                    repaint();
                } else {
                    shortcut(sym);
                }
                return true;
            }
            // The window's other events, such as ConfigureNotify, end here and don't reach the
            // pump's dispatch.
            default:
                return true;
        }
    }

    XContext& x_;
    EventPump& pump_;
    const Font& font_;
    Colour face_, text_, buttonFace_, buttonBorder_, hotFace_, accent_, pressedFace_, pressedBorder_;
    Window win_ = 0;
    Pixmap buffer_ = 0;
    XftDraw* draw_ = nullptr;
    GC gc_ = nullptr;
    int w_ = 0, h_ = 0;
    std::vector<Button> buttons_;
    // Indices into buttons_; -1 means none for hot_ and pressed_. MessageWindow leaves focus_ at
    // 0, so the button it adds first is the one Return presses.
    int focus_ = 0, hot_ = -1, pressed_ = -1;
    bool done_ = false;
    int result_ = 0;
};

// The text on a white area, with a band below it that holds the buttons at the right. The
// constructor does all the measuring; paint() only uses the stored results.
class MessageWindow final : public ModalWindow {
public:
    MessageWindow(XContext& x, EventPump& pump, const Font& font, const std::string& text, const std::string& title,
                  MessageButtons kind)
        : ModalWindow(x, pump, font), window_(x, kWindow), kind_(kind) {
        // The text wraps at 480 design pixels or two thirds of the monitor, whichever is less: at
        // 96 dpi that is 480 on a monitor 1920 wide, but 426 on one 640 wide.
        const int maxText = std::min(x.scaled(480), x.primaryMonitor().width() * 2 / 3);
        lines_ = WrapText(font, text, maxText);
        int textW = 0;
        for (const std::string& line : lines_) textW = std::max(textW, font.textWidth(line));
        lineH_ = font.height() + x.scaled(3);
        padX_ = x.scaled(22);
        padY_ = x.scaled(24);
        const int band = x.scaled(44), bh = x.scaled(26), gap = x.scaled(10), margin = x.scaled(12);
        if (kind == MessageButtons::YesNo) {
            buttons_.push_back({{}, Text(TextId::Yes), static_cast<int>(MessageAnswer::Yes)});
            buttons_.push_back({{}, Text(TextId::No), static_cast<int>(MessageAnswer::No)});
        } else {
            buttons_.push_back({{}, "OK", static_cast<int>(MessageAnswer::Ok)});
        }
        int rowW = 0;
        std::vector<int> widths;
        for (const Button& b : buttons_) {
            // Short labels share the minimum width so that the buttons look alike; a label 70 wide
            // needs 70 + 24 = 94 and exceeds the 88 at 96 dpi.
            widths.push_back(std::max(x.scaled(88), font.textWidth(b.text) + x.scaled(24)));
            rowW += widths.back();
        }
        rowW += gap * (static_cast<int>(buttons_.size()) - 1);
        // Two buttons of 88 with a gap of 10 make a row of 186, or 210 with margins, so the
        // minimum of 220 wins until the text is wider: text of 300 gives 300 + 2 * 22 = 344.
        const int w = std::max({textW + 2 * padX_, rowW + 2 * margin, x.scaled(220)});
        textBottom_ = padY_ * 2 + lineH_ * static_cast<int>(lines_.size());
        const int h = textBottom_ + band;
        // The row is set from the right edge. With w = 344 and a row of 186 it starts at 146: the
        // buttons span 146 to 234 and 244 to 332, which leaves the margin of 12.
        int bx = w - margin - rowW;
        for (std::size_t i = 0; i < buttons_.size(); ++i) {
            buttons_[i].r = {bx, textBottom_ + (band - bh) / 2, bx + widths[i], textBottom_ + (band - bh) / 2 + bh};
            bx += widths[i] + gap;
        }
        create("MsgBox", title, w, h, nullptr);
    }

private:
    void paint() override {
        // The two fills together cover the whole buffer, so nothing of the previous paint shows
        // through.
        fill(window_, 0, 0, w_, textBottom_);
        fill(face_, 0, textBottom_, w_, h_ - textBottom_);
        int y = padY_;
        for (const std::string& line : lines_) {
            font_.draw(draw_, text_.xft(), padX_, y + font_.ascent(), line);
            y += lineH_;
        }
        paintButtons();
    }
    void cancel() override {
        finish(static_cast<int>(kind_ == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok));
    }
    // The letters stay y and n in every language, while the button labels come from the program's
    // texts. A box with only OK ignores them.
    void shortcut(KeySym sym) override {
        if (kind_ != MessageButtons::YesNo) return;
        if (sym == XK_y || sym == XK_Y) finish(static_cast<int>(MessageAnswer::Yes));
        if (sym == XK_n || sym == XK_N) finish(static_cast<int>(MessageAnswer::No));
    }

    Colour window_;
    MessageButtons kind_;
    std::vector<std::string> lines_;
    int lineH_ = 0, padX_ = 0, padY_ = 0, textBottom_ = 0;
};

// A dialog laid out by its model. The model is held by reference and read again at every paint, so
// it must stay unchanged and alive until run() has returned.
class FixedDialog final : public ModalWindow {
public:
    // Twips are the program's pixels (twipsPerPixel each) at 96 dpi; like its fonts, the
    // dialog follows Xft.dpi, so that what it holds still fits in it.
    FixedDialog(XContext& x, EventPump& pump, const Font& font, const DialogModel& model, int twipsPerPixel)
        : ModalWindow(x, pump, font), model_(model), pixelsPerTwip_(x.dpi / 96.0 / std::max(1, twipsPerPixel)) {
        // The focus goes to the button marked as default, else to the first one; if several are
        // marked, the last of them gets it.
        int focus = -1;
        for (const DialogControl& c : model.controls) {
            std::unique_ptr<Font> labelFont;
            if (c.kind == DialogControl::Kind::Label) {
                FontRequest request;
                request.families = FamiliesForFace(c.fontName, c.japaneseCharset);
                // A point is 1/72 inch: 9 points are 12 pixels at 96 dpi and 18 at 144.
                request.pixelSize = c.fontPoints * x.dpi / 72.0;
                request.bold = c.bold;
                request.japanese = c.japaneseCharset;
                request.needs = CodepointsOf(c.text);
                labelFont = std::make_unique<Font>(x, request);
            }
            // Controls that aren't labels add a null pointer, so that fonts_[i] always belongs to
            // controls[i].
            fonts_.push_back(std::move(labelFont));
            if (c.kind == DialogControl::Kind::Button) {
                const Rect r = box(c);
                if (c.isDefault || focus < 0) focus = static_cast<int>(buttons_.size());
                // Every button gives 1 and cancel() gives 0; RunDialog() ignores the difference.
                buttons_.push_back({r, c.text, 1});
            }
        }
        focus_ = std::max(0, focus);
        create(model.name, model.title, px(model.clientWidth), px(model.clientHeight), model.icon);
    }

private:
    // With 15 twips per pixel, 300 twips are 20 pixels at 96 dpi and 30 at 144.
    int px(int twips) const { return RoundAway(twips * pixelsPerTwip_); }
    // Whole multiples only, so that the picture stays crisp; as large as its box allows.
    static int ImageScale(const Rect& box, const Surface& image) {
        // A 32 x 32 image in a 100 x 70 box fits 3 times across and 2 times down, so it is drawn
        // at 2. An image larger than its box would give 0; it stays at 1 and paintImage() crops
        // it. The image must not be empty, which the caller checks first.
        return std::max(1, std::min(box.width() / image.width(), box.height() / image.height()));
    }
    // Position and size are rounded apart, so controls of equal size stay equal wherever they
    // stand. At 15 twips per pixel, x = 8 and width = 8 give a right edge of 1 + 1 = 2, although
    // 16 twips alone round to 1.
    Rect box(const DialogControl& c) const { return {px(c.x), px(c.y), px(c.x) + px(c.width), px(c.y) + px(c.height)}; }

    void paint() override {
        fill(face_, 0, 0, w_, h_);
        // Controls are painted in the model's order, later ones over earlier ones; the buttons
        // come after them all.
        for (std::size_t i = 0; i < model_.controls.size(); ++i) {
            const DialogControl& c = model_.controls[i];
            switch (c.kind) {
                case DialogControl::Kind::Image:
                    paintImage(c);
                    break;
                case DialogControl::Kind::Label:
                    paintLabel(c, *fonts_[i]);
                    break;
                case DialogControl::Kind::Line:
                    paintLine(c);
                    break;
                case DialogControl::Kind::Button:
                    break;
            }
        }
        paintButtons();
    }

    void paintImage(const DialogControl& c) {
        if (!c.image || c.image->width() <= 0 || c.image->height() <= 0) return;
        const Rect r = box(c);
        const int k = ImageScale(r, *c.image);
        const int w = std::min(r.width(), c.image->width() * k), h = std::min(r.height(), c.image->height() * k);
        if (w <= 0 || h <= 0) return;
        // Sized once before the loop, because `rows` keeps pointers into it that growing the
        // vector would invalidate.
        std::vector<std::uint32_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
        std::vector<const std::uint32_t*> rows;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Point p = common::ClientToDesign(Point{x, y}, k);
                const std::uint32_t rgb = c.image->pixel(p.x, p.y);
                // The background is painted in the dialog's face colour, not left out, so the
                // picture also covers whatever was drawn under it before.
                pixels[static_cast<std::size_t>(y * w + x)] = rgb == c.image->background() ? kFace : rgb;
            }
            rows.push_back(&pixels[static_cast<std::size_t>(y * w)]);
        }
        std::vector<char> data;
        XImage* image = x_.makeImage(data, rows.data(), w, h);
        if (!image) return;
        XPutImage(x_.dpy, buffer_, gc_, image, 0, 0, r.left, r.top, static_cast<unsigned>(w), static_cast<unsigned>(h));
        // XPutImage has taken the pixels by the time it returns, so the image can go now; `data`
        // is freed by its vector.
        XContext::DestroyImage(image);
    }

    // The lines a label shows: those that begin inside its box.
    std::vector<std::string> labelLines(const DialogControl& c, const Font& font) const {
        const Rect r = box(c);
        std::vector<std::string> lines = WrapText(font, c.text, r.width());
        // Rounds up: a box 40 high with a font 16 high shows (40 + 15) / 16 = 3 lines, the third
        // starting at 32. At least one line is kept however low the box is.
        const int fit = std::max(1, (r.height() + font.height() - 1) / std::max(1, font.height()));
        if (static_cast<int>(lines.size()) > fit) lines.resize(static_cast<std::size_t>(fit));
        return lines;
    }
    void paintLabel(const DialogControl& c, const Font& font) {
        const Rect r = box(c);
        const std::vector<std::string> lines = labelLines(c, font);
        if (lines.empty()) return;
        // A box that ends at the dialog's edge would cut the last line's descenders
        // (the font's descent is no promise about its glyphs): the lines move up,
        // within the leading above the first line's ink.
        const int last = r.top + (static_cast<int>(lines.size()) - 1) * font.height() + font.ascent();
        const int inkBottom = last + font.inkBelow(lines.back());
        // How far the text can rise before the first line's ink would pass the top of the box,
        // where the clip begins. It is never negative, as std::clamp needs its upper bound to be
        // no less than 0.
        const int room = std::max(0, font.ascent() - font.inkAbove(lines.front()));
        // Say h_ is 100 and the ink ends at 101: the lines move up by 101 - 99 = 2 if there is
        // that much room. Labels further up give a negative number and stay where they are.
        const int lift = std::clamp(inkBottom - (h_ - 1), 0, room);  // a pixel of face below the ink
        // The clip reaches below the box when the last line's ink does, but not past the dialog's
        // edge.
        const int bottom = std::min(h_, std::max(r.bottom, inkBottom - lift));
        XRectangle clip{static_cast<short>(r.left), static_cast<short>(r.top), static_cast<unsigned short>(r.width()),
                        static_cast<unsigned short>(std::max(0, bottom - r.top))};
        Xft().XftDrawSetClipRectangles(draw_, 0, 0, &clip, 1);
        int y = r.top - lift;
        for (const std::string& line : lines) {
            font.draw(draw_, text_.xft(), r.left, y + font.ascent(), line);
            y += font.height();
        }
        // The clip belongs to draw_, which fill() and the button texts use too; left in place, it
        // would cut off everything painted after this label.
        Xft().XftDrawSetClip(draw_, nullptr);
    }

    void paintLine(const DialogControl& c) {
        const int x1 = px(c.x), y1 = px(c.y), x2 = px(c.x + c.width), y2 = px(c.y + c.height);
        // A one pixel line at 144 dpi comes to 1.5 and is drawn 2 wide; thin lines never vanish.
        const int lw = std::max(1, RoundAway(c.lineWidthPixels * x_.dpi / 96.0));
        const std::uint32_t rgb = c.colour == kDefaultColour ? kShadow : c.colour;
        Colour own(x_, rgb);
        // Both end points belong to the line, hence the + 1: from 10 to 20 is 11 pixels. The
        // thickness extends downwards, or to the right for a vertical line.
        if (y1 == y2) {
            fill(own, std::min(x1, x2), y1, std::abs(x2 - x1) + 1, lw);
        } else if (x1 == x2) {
            fill(own, x1, std::min(y1, y2), lw, std::abs(y2 - y1) + 1);
        } else {
            // XftDrawRect only draws upright rectangles, so a slanted line goes through Xlib's own
            // drawing. The GC is shared with the image and buffer copies, which don't use its
            // foreground or line settings.
            XSetForeground(x_.dpy, gc_, own.pixel());
            XSetLineAttributes(x_.dpy, gc_, static_cast<unsigned>(lw), LineSolid, CapButt, JoinMiter);
            XDrawLine(x_.dpy, buffer_, gc_, x1, y1, x2, y2);
        }
    }

    void cancel() override { finish(0); }

    const DialogModel& model_;
    double pixelsPerTwip_;
    std::vector<std::unique_ptr<Font>> fonts_;  // one per control; labels only
};

// A modal question or notice, centred on the screen. YesNo: Yes is the default
// button; Escape and the close box answer No. Ok: Return, Escape and the close box answer Ok.
MessageAnswer RunMessageBox(XContext& x, EventPump& pump, const Font& font, const std::string& text,
                            const std::string& title, MessageButtons buttons) {
    // The box is a local object, so its window is gone before the caller gets the answer.
    MessageWindow box(x, pump, font, text, title, buttons);
    return static_cast<MessageAnswer>(box.run());
}

// A fixed, centred dialog built from `dialog` (twips scaled by twipsPerPixel). Returns
// when a button is pressed, the close box is used, or Escape or Return is pressed.
void RunDialog(XContext& x, EventPump& pump, const Font& font, const DialogModel& dialog, int twipsPerPixel) {
    FixedDialog window(x, pump, font, dialog, twipsPerPixel);
    window.run();
}

}  // namespace

MessageAnswer X11Platform::messageBox(const std::string& text, const std::string& title, MessageButtons buttons) {
    Impl& m = *impl_;
    // Raised before the window exists and followed by modalEnded() only after it is destroyed, so
    // the modal state spans the box's whole life. Being a count, it also allows one modal window
    // to open over another.
    ++m.modalDepth;
    const MessageAnswer answer = RunMessageBox(m.x, m, m.font(), text, title, buttons);
    m.modalEnded();
    return answer;
}

void X11Platform::showDialog(const DialogModel& dialog) {
    Impl& m = *impl_;
    ++m.modalDepth;
    // The horizontal twips-per-pixel value serves both directions.
    RunDialog(m.x, m, m.font(), dialog, twipsPerPixelX());
    m.modalEnded();
}

}  // namespace pw::x11
