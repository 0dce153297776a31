// The pop-up menus, drawn by us with Xft: check marks, a submenu, the keyboard,
// flipped at the screen's edges.
#include "platform/x11/Backend.h"

#include <X11/Xatom.h>
#include <X11/keysym.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace pw::x11 {

namespace {

// The look of a light desktop theme's menus.
constexpr std::uint32_t kMenuBack = 0xF2F2F2, kMenuBorder = 0xCCCCCC, kHighlight = 0x91C9F7,
                        kDisabledHighlight = 0xE6E6E6, kText = 0x000000, kDisabledText = 0x6D6D6D,
                        kSeparator = 0xC8C8C8;

struct Metrics {
    int border, padY, itemH, sepH, textX, arrowW, minW, overlap;
    Metrics(const XContext& x, const Font& font)
        : border(1),
          padY(x.scaled(3)),
          itemH(std::max(x.scaled(24), font.height() + x.scaled(6))),
          sepH(x.scaled(7)),
          textX(x.scaled(30)),
          arrowW(x.scaled(26)),
          minW(x.scaled(96)),
          overlap(x.scaled(3)) {}
};

struct Level {
    const std::vector<MenuItemModel>* items = nullptr;
    Window win = 0;
    Pixmap buffer = 0;
    XftDraw* draw = nullptr;
    int x = 0, y = 0, w = 0, h = 0;
    std::vector<Rect> rects;  // window-relative, one per item
    int selected = -1;
    int opener = -1;        // the item of the level below that opened this one
    bool leftward = false;  // opened to the left of the pointer or of its parent
};

// Disabled items count as selectable: they can be highlighted, while choosing them or opening
// their submenu is checked separately through `enabled`.
bool Selectable(const MenuItemModel& item) { return !item.separator; }
bool Leaf(const MenuItemModel& item) { return !item.separator && item.children.empty(); }

class MenuSession {
public:
    MenuSession(XContext& x, EventPump& pump, const Font& font, const MenuModel& menu)
        : x_(x),
          pump_(pump),
          font_(font),
          menu_(menu),
          m_(x, font),
          back_(x, kMenuBack),
          border_(x, kMenuBorder),
          highlight_(x, kHighlight),
          disabledHighlight_(x, kDisabledHighlight),
          text_(x, kText),
          disabledText_(x, kDisabledText),
          separator_(x, kSeparator) {
        gc_ = XCreateGC(x.dpy, x.root, 0, nullptr);
    }

    ~MenuSession() {
        // Also covers a session that ends without run() having closed its levels; on an empty
        // stack it frees nothing.
        closeAbove(-1);
        XFreeGC(x_.dpy, gc_);
    }

    int run(Point at) {
        if (menu_.items.empty()) return -1;
        const ScreenCover cover(x_);  // below the menus, which open above it
        openLevel(menu_.items, at, nullptr, -1);
        // NOTE(x11): the grabs sit on the root, which stays viewable when the menus close at
        // a press outside, so that press's release still comes to us and to no window below.
        const Window grabWindow = x_.root;
        XSync(x_.dpy, False);
        constexpr unsigned kPointer = ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        const bool pointer = GrabPointerRetrying(x_.dpy, grabWindow, kPointer, True);
        const bool keyboard = GrabKeyboardRetrying(x_.dpy, grabWindow);
        const std::function<bool(XEvent&)> filter = [this](XEvent& e) { return handle(e); };
        const int width = x_.screenWidth(), height = x_.screenHeight();
        while (!done_) {
            // Without a pointer grab (another client holds it) a release outside is all we can see.
            pump_.pumpOnce(filter, pointer ? -1 : 50);
            // A new screen size leaves the menus where the old screen was, and the scene
            // waits for the menu to end before it moves onto the new one: the menu goes,
            // as a press outside it would take it.
            if (x_.screenWidth() != width || x_.screenHeight() != height) finish(-1);
        }
        if (pointer) XUngrabPointer(x_.dpy, CurrentTime);
        if (keyboard) XUngrabKeyboard(x_.dpy, CurrentTime);
        closeAbove(-1);
        XFlush(x_.dpy);
        return result_;
    }

private:
    // --- layout and drawing ---------------------------------------------------

    void openLevel(const std::vector<MenuItemModel>& items, Point at, const Level* parent, int opener) {
        Level level;
        level.items = &items;
        level.opener = opener;
        int textW = 0;
        int y = m_.border + m_.padY;
        for (const MenuItemModel& item : items) {
            const int h = item.separator ? m_.sepH : m_.itemH;
            level.rects.push_back({m_.border, y, 0, y + h});
            y += h;
            if (!item.separator) textW = std::max(textW, font_.textWidth(item.caption));
        }
        level.w = std::max(m_.minW, m_.textX + textW + m_.arrowW + x_.scaled(12));
        level.h = y + m_.padY + m_.border;
        for (Rect& r : level.rects) r.right = level.w - m_.border;

        // Every level stays on the monitor the menu opened on.
        if (!parent) monitor_ = x_.monitorAt(at);
        const int sl = monitor_.left, st = monitor_.top, sw = monitor_.right, sh = monitor_.bottom;
        if (!parent) {
            // Opens to the right of and below the pointer, or flipped where the monitor ends.
            level.leftward = at.x + level.w > sw;
            level.x = level.leftward ? at.x - level.w : at.x;
            level.y = at.y + level.h > sh ? at.y - level.h : at.y;
        } else {
            // As native menus do, a submenu goes on the way its parent went while there is
            // room, and turns only at the monitor's edge: never back over the menus below.
            const int right = parent->x + parent->w - m_.overlap, left = parent->x - level.w + m_.overlap;
            level.leftward = parent->leftward ? left >= sl || right + level.w > sw : right + level.w > sw;
            level.x = level.leftward ? left : right;
            level.y = at.y - m_.border - m_.padY;
            if (level.y + level.h > sh) level.y = sh - level.h;
        }
        level.x = std::clamp(level.x, sl, std::max(sl, sw - level.w));
        level.y = std::clamp(level.y, st, std::max(st, sh - level.h));

        XSetWindowAttributes attributes{};
        attributes.override_redirect = True;
        attributes.save_under = True;
        attributes.background_pixel = back_.pixel();
        attributes.colormap = x_.colormap;
        attributes.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask;
        level.win =
            XCreateWindow(x_.dpy, x_.root, level.x, level.y, static_cast<unsigned>(level.w),
                          static_cast<unsigned>(level.h), 0, x_.depth, InputOutput, x_.visual,
                          CWOverrideRedirect | CWSaveUnder | CWBackPixel | CWColormap | CWEventMask, &attributes);
        const std::string name = levels_.empty() ? menu_.name : menu_.name + "." + std::to_string(levels_.size());
        x_.setClass(level.win, name);
        x_.setTitle(level.win, name);
        const Atom popupType = x_.atoms.netWmWindowTypePopupMenu;
        XChangeProperty(x_.dpy, level.win, x_.atoms.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&popupType), 1);
        publishItems(level);
        level.buffer = XCreatePixmap(x_.dpy, level.win, static_cast<unsigned>(level.w), static_cast<unsigned>(level.h),
                                     static_cast<unsigned>(x_.depth));
        level.draw = Xft().XftDrawCreate(x_.dpy, level.buffer, x_.visual, x_.colormap);
        levels_.push_back(level);
        render(levels_.size() - 1);
        XMapRaised(x_.dpy, level.win);
        x_.popups.push_back(level.win);
    }

    // Where each item lies, for tools and tests that drive the menu (one line per item:
    // x y width height id kind checked caption, window-relative; kind is item, separator or
    // submenu, checked 0 or 1).
    void publishItems(const Level& level) {
        std::string text;
        for (std::size_t i = 0; i < level.items->size(); ++i) {
            const MenuItemModel& item = (*level.items)[i];
            const Rect& r = level.rects[i];
            const char* kind = item.separator ? "separator" : item.children.empty() ? "item" : "submenu";
            text += std::to_string(r.left) + ' ' + std::to_string(r.top) + ' ' + std::to_string(r.width()) + ' ' +
                    std::to_string(r.height()) + ' ' + std::to_string(item.id) + ' ' + kind + ' ' +
                    (item.checked ? '1' : '0') + ' ' + (item.separator ? std::string("-") : item.caption) + '\n';
        }
        x_.setUtf8Property(level.win, x_.atoms.menuItems, text);
    }

    void closeAbove(int keep) {  // destroys every level above index `keep`
        while (static_cast<int>(levels_.size()) > keep + 1) {
            Level& level = levels_.back();
            Xft().XftDrawDestroy(level.draw);
            XFreePixmap(x_.dpy, level.buffer);
            XDestroyWindow(x_.dpy, level.win);
            std::erase(x_.popups, level.win);
            levels_.pop_back();
        }
        if (active_ > keep) active_ = std::max(0, keep);
    }

    void fill(XftDraw* draw, const Colour& colour, int x, int y, int w, int h) {
        Xft().XftDrawRect(draw, colour.xft(), x, y, static_cast<unsigned>(w), static_cast<unsigned>(h));
    }

    void render(std::size_t index) {
        Level& level = levels_[index];
        XftDraw* d = level.draw;
        fill(d, border_, 0, 0, level.w, level.h);
        fill(d, back_, m_.border, m_.border, level.w - 2 * m_.border, level.h - 2 * m_.border);
        for (std::size_t i = 0; i < level.items->size(); ++i) {
            const MenuItemModel& item = (*level.items)[i];
            const Rect& r = level.rects[i];
            if (item.separator) {
                fill(d, separator_, m_.textX - x_.scaled(2), r.top + r.height() / 2,
                     r.right - x_.scaled(4) - (m_.textX - x_.scaled(2)), 1);
                continue;
            }
            const bool selected = static_cast<int>(i) == level.selected;
            if (selected) {
                fill(d, item.enabled ? highlight_ : disabledHighlight_, r.left + 1, r.top, r.width() - 2, r.height());
            }
            const Colour& ink = item.enabled ? text_ : disabledText_;
            const int baseline = r.top + (r.height() - font_.height()) / 2 + font_.ascent();
            font_.draw(d, ink.xft(), m_.textX, baseline, item.caption);
            if (item.checked) drawCheck(level, r, ink);
            if (!item.children.empty()) drawArrow(level, r, ink);
        }
        copy(level);
    }

    void drawCheck(Level& level, const Rect& r, const Colour& ink) {
        XSetForeground(x_.dpy, gc_, ink.pixel());
        XSetLineAttributes(x_.dpy, gc_, static_cast<unsigned>(std::max(2, x_.scaled(2))), LineSolid, CapRound,
                           JoinRound);
        // Centred in the column left of the captions. With textX 30 and a step of 1 the stroke
        // runs from (11, cy) down to (14, cy + 3) and up to (19, cy - 4).
        const int cx = m_.textX / 2, cy = r.top + r.height() / 2;
        const int s = x_.scaled(1);
        XPoint points[3] = {{static_cast<short>(cx - 4 * s), static_cast<short>(cy)},
                            {static_cast<short>(cx - 1 * s), static_cast<short>(cy + 3 * s)},
                            {static_cast<short>(cx + 4 * s), static_cast<short>(cy - 4 * s)}};
        XDrawLines(x_.dpy, level.buffer, gc_, points, 3, CoordModeOrigin);
    }

    void drawArrow(Level& level, const Rect& r, const Colour& ink) {
        XSetForeground(x_.dpy, gc_, ink.pixel());
        const int half = x_.scaled(4), depth = x_.scaled(4);
        // A triangle pointing right. With unscaled sizes its base lies 14 pixels from the item's
        // right edge and its tip 10.
        const int ax = r.right - x_.scaled(14), cy = r.top + r.height() / 2;
        XPoint points[3] = {{static_cast<short>(ax), static_cast<short>(cy - half)},
                            {static_cast<short>(ax + depth), static_cast<short>(cy)},
                            {static_cast<short>(ax), static_cast<short>(cy + half)}};
        XFillPolygon(x_.dpy, level.buffer, gc_, points, 3, Convex, CoordModeOrigin);
    }

    void copy(Level& level) {
        XCopyArea(x_.dpy, level.buffer, level.win, gc_, 0, 0, static_cast<unsigned>(level.w),
                  static_cast<unsigned>(level.h), 0, 0);
    }

    // --- behaviour --------------------------------------------------------------

    struct Hit {
        int level = -1, item = -1;
    };

    // Takes root coordinates, since an event may be reported against the root or any of the menu
    // windows.
    Hit hitTest(int rx, int ry) const {
        // The deepest level is tried first because a submenu lies over the edge of its parent and
        // must win there.
        for (int l = static_cast<int>(levels_.size()) - 1; l >= 0; --l) {
            const Level& level = levels_[static_cast<std::size_t>(l)];
            const int wx = rx - level.x, wy = ry - level.y;
            if (wx < 0 || wy < 0 || wx >= level.w || wy >= level.h) continue;
            for (std::size_t i = 0; i < level.rects.size(); ++i) {
                const Rect& r = level.rects[i];
                if (wx >= r.left && wx < r.right && wy >= r.top && wy < r.bottom) return {l, static_cast<int>(i)};
            }
            return {l, -1};  // on the border or the padding
        }
        return {};
    }

    // An `item` of -1 clears the highlight. An unchanged selection returns early, which spares a
    // repaint on each small pointer motion.
    void select(int l, int item) {
        Level& level = levels_[static_cast<std::size_t>(l)];
        if (level.selected == item) return;
        level.selected = item;
        render(static_cast<std::size_t>(l));
    }

    void openSubmenu(int l) {
        Level& level = levels_[static_cast<std::size_t>(l)];
        const MenuItemModel& item = (*level.items)[static_cast<std::size_t>(level.selected)];
        if (static_cast<int>(levels_.size()) > l + 1 &&
            levels_[static_cast<std::size_t>(l) + 1].opener == level.selected)
            return;
        closeAbove(l);
        const Rect& r = level.rects[static_cast<std::size_t>(level.selected)];
        const Level parent = level;  // openLevel may reallocate levels_
        openLevel(item.children, Point{level.x + r.left, level.y + r.top}, &parent, level.selected);
    }

    void hover(int l, int item) {
        const MenuItemModel& model = (*levels_[static_cast<std::size_t>(l)].items)[static_cast<std::size_t>(item)];
        if (!Selectable(model)) return;
        active_ = l;
        const bool childOpen =
            static_cast<int>(levels_.size()) > l + 1 && levels_[static_cast<std::size_t>(l) + 1].opener == item;
        if (!childOpen) closeAbove(l);
        select(l, item);
        if (!model.children.empty() && model.enabled) openSubmenu(l);
    }

    // Moves the highlight of the active level by +1 or -1, wrapping at the ends and skipping
    // separators. With nothing selected, down starts at the first item and up at the last.
    void step(int direction) {
        Level& level = levels_[static_cast<std::size_t>(active_)];
        const int n = static_cast<int>(level.items->size());
        int i = level.selected;
        // At most n tries, so a menu made of separators alone ends the loop too.
        for (int tries = 0; tries < n; ++tries) {
            // Adding n keeps the remainder from going negative: with 4 items, up from 0 gives (0 -
            // 1 + 4) % 4 = 3 and down from 3 gives 8 % 4 = 0.
            i = i < 0 ? (direction > 0 ? 0 : n - 1) : (i + direction + n) % n;
            if (Selectable((*level.items)[static_cast<std::size_t>(i)])) break;
        }
        if (i < 0 || !Selectable((*level.items)[static_cast<std::size_t>(i)])) return;
        // The open submenus belong to the item being left.
        closeAbove(active_);
        select(active_, i);
    }

    // Returns false, changing nothing, when no item is selected, or the selected one is disabled
    // or has no children.
    bool enterSubmenu() {
        Level& level = levels_[static_cast<std::size_t>(active_)];
        if (level.selected < 0) return false;
        const MenuItemModel& item = (*level.items)[static_cast<std::size_t>(level.selected)];
        if (item.children.empty() || !item.enabled) return false;
        openSubmenu(active_);
        active_ = static_cast<int>(levels_.size()) - 1;
        // Hovering may have opened the submenu earlier and left a highlight in it. Clearing it
        // makes step(+1) begin at the first selectable item.
        levels_.back().selected = -1;
        step(+1);
        return true;
    }

    // Only sets the flags: run() sees them after the current pump, releases the grabs and closes
    // the windows.
    void finish(int result) {
        result_ = result;
        done_ = true;
    }

    void dismiss() {
        // The menus go at once; the release of this press is swallowed, so the click
        // reaches no window below.
        closeAbove(-1);
        XFlush(x_.dpy);
        // The session goes on with no levels open. handle() must test this flag before anything
        // that indexes levels_.
        dismissing_ = true;
    }

    void key(XKeyEvent& e) {
        const KeySym sym = XLookupKeysym(&e, 0);
        switch (sym) {
            case XK_Down:
            case XK_KP_Down:
                step(+1);
                break;
            case XK_Up:
            case XK_KP_Up:
                step(-1);
                break;
            case XK_Right:
            case XK_KP_Right:
                enterSubmenu();
                break;
            // Left and Escape close the deepest submenu, also one that hovering opened;
            // Escape on the first level closes the menu.
            case XK_Left:
            case XK_KP_Left:
                if (levels_.size() > 1) closeAbove(static_cast<int>(levels_.size()) - 2);
                break;
            case XK_Escape:
                if (levels_.size() > 1)
                    closeAbove(static_cast<int>(levels_.size()) - 2);
                else
                    finish(-1);
                break;
            case XK_Return:
            case XK_KP_Enter:
            case XK_space: {
                Level& level = levels_[static_cast<std::size_t>(active_)];
                if (level.selected < 0) break;
                const MenuItemModel& item = (*level.items)[static_cast<std::size_t>(level.selected)];
                if (Leaf(item) && item.enabled)
                    finish(item.id);
                else
                    enterSubmenu();
                break;
            }
            default:
                break;
        }
    }

    bool handle(XEvent& e) {
        switch (e.type) {
            case Expose:
                for (Level& level : levels_) {
                    if (level.win == e.xexpose.window) {
                        copy(level);
                        return true;
                    }
                }
                return false;
            case MotionNotify: {
                if (dismissing_) return true;
                const Hit hit = hitTest(e.xmotion.x_root, e.xmotion.y_root);
                if (hit.item >= 0) {
                    hover(hit.level, hit.item);
                } else if (hit.level < 0) {
                    // Outside: the deepest menu loses its highlight unless it leads to an open submenu.
                    const int last = static_cast<int>(levels_.size()) - 1;
                    if (last == active_) select(last, -1);
                }
                return true;
            }
            case ButtonPress:
                if (dismissing_) return true;
                if (hitTest(e.xbutton.x_root, e.xbutton.y_root).level < 0) {
                    dismiss();
                    pressed_ = e.xbutton.button;
                }
                return true;
            case ButtonRelease: {
                if (dismissing_) {
                    if (e.xbutton.button == pressed_) finish(-1);
                    return true;
                }
                if (e.xbutton.button > Button3) return true;
                const Hit hit = hitTest(e.xbutton.x_root, e.xbutton.y_root);
                if (hit.item >= 0) {
                    const MenuItemModel& item =
                        (*levels_[static_cast<std::size_t>(hit.level)].items)[static_cast<std::size_t>(hit.item)];
                    if (Leaf(item) && item.enabled) finish(item.id);
                }
                return true;
            }
            case KeyPress:
                if (!dismissing_) key(e.xkey);
                return true;
            case KeyRelease:
            case EnterNotify:
            case LeaveNotify:
                return true;
            default:
                return false;
        }
    }

    XContext& x_;
    EventPump& pump_;
    const Font& font_;
    const MenuModel& menu_;
    Metrics m_;
    Colour back_, border_, highlight_, disabledHighlight_, text_, disabledText_, separator_;
    GC gc_ = nullptr;
    // The chain of open menus: index 0 is the first level, and each further entry is a submenu of
    // the one before it.
    std::vector<Level> levels_;
    // Set when the first level opens and reused by its submenus, so they are placed against the
    // same monitor.
    Rect monitor_{};
    // The level the keyboard acts on. It can lie below the deepest one when hovering has opened a
    // submenu the pointer has not entered.
    int active_ = 0;
    bool done_ = false, dismissing_ = false;
    unsigned int pressed_ = 0;
    int result_ = -1;
};

// Shows `menu` with its top-left corner at `at` (flipped to the other side of the
// pointer where the screen ends), grabs the pointer and keyboard, and returns the
// id of the chosen item, or -1 when dismissed. Runs nothing itself.
int RunPopupMenu(XContext& x, EventPump& pump, const Font& font, const MenuModel& menu, Point at) {
    MenuSession session(x, pump, font, menu);
    return session.run(at);
}

}  // namespace

int X11Platform::popupMenu(WindowId, const MenuModel& menu, Point at) {
    Impl& m = *impl_;
    ++m.modalDepth;
    // `at` is in the program's pixels; the menus themselves keep the desktop's size.
    const int chosen = RunPopupMenu(m.x, m, m.font(), menu, m.map.toDevice(at));
    m.modalEnded();
    return chosen;
}

}  // namespace pw::x11
