// Pop-up menus: xdg_popups of the layer surface they open from, placed by an
// xdg_positioner at the pointer and holding the seat's grab, so that a press anywhere
// else closes them as the desktop's own menus close (popup_done). Submenus are child
// popups; the pointer highlights, a click chooses, the keyboard (xkbcommon) moves.
#include <xkbcommon/xkbcommon-keysyms.h>

#include <algorithm>
#include <memory>

#include "platform/wayland/Backend.h"
#include "platform/wayland/Menus.h"

namespace pw::wayland {

// Rows are stacked from the top padding down with their right edge left at 0, since the menu's
// width is known only after the widest caption is measured; the second loop sets it. Separators
// take a row as well, so row i belongs to item i.
MenuLayout LayoutMenu(const std::vector<MenuItemModel>& items, const std::function<int(const std::string&)>& width,
                      int lineHeight) {
    MenuLayout out;
    int y = kMenuPad;
    int widest = 0;
    for (const MenuItemModel& item : items) {
        const int h = item.separator ? kSeparatorHeight : lineHeight + 2 * kItemPad;
        out.rows.push_back(Rect{kMenuPad, y, 0, y + h});
        y += h;
        if (!item.separator) widest = std::max(widest, width(item.caption));
    }
    out.width = kMenuPad * 2 + kCheckColumn + widest + kArrowColumn;
    out.height = y + kMenuPad;
    for (Rect& r : out.rows) r.right = out.width - kMenuPad;
    return out;
}

// Edges are half open, so a point on the border of two stacked rows belongs to the lower one only.
// Separators and the padding give -1; a disabled item still gives its index, and callers check
// enabled.
int ItemAt(const MenuLayout& layout, const std::vector<MenuItemModel>& items, Point p) {
    for (std::size_t i = 0; i < layout.rows.size(); ++i) {
        const Rect& r = layout.rows[i];
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom)
            return items[i].separator ? -1 : static_cast<int>(i);
    }
    return -1;
}

// Walks at most one full round, wrapping at both ends; an empty menu or one with nothing
// selectable gives -1. With nothing lit, start is set so that the first step lands on an end: of 4
// items, step 1 tries -1 + 1 = 0, and step -1 tries 0 - 1, which the double modulo turns into 3.
int NextSelectable(const std::vector<MenuItemModel>& items, int from, int step) {
    const int n = static_cast<int>(items.size());
    const int start = from >= 0 ? from : step > 0 ? -1 : 0;
    for (int i = 1; i <= n; ++i) {
        const int at = ((start + step * i) % n + n) % n;
        if (!items[static_cast<std::size_t>(at)].separator && items[static_cast<std::size_t>(at)].enabled) return at;
    }
    return -1;
}

namespace {

constexpr std::uint32_t kFace = 0xF2F2F2, kEdge = 0x8A8A8A, kInk = 0x000000, kGrey = 0x9A9A9A, kLit = 0x3874D8,
                        kLitInk = 0xFFFFFF;

// One open menu of the chain, the root or a submenu. Its items pointer refers to the caller's
// menu, which has to outlive the level.
struct Level {
    const std::vector<MenuItemModel>* items = nullptr;
    MenuLayout layout;
    wl_surface* surface = nullptr;
    xdg_surface* xdg = nullptr;
    xdg_popup* popup = nullptr;
    // Set by the first configure; draw does nothing before it, since an xdg_surface may not be
    // given a buffer until then.
    bool configured = false;
    int lit = -1;
    int openedFrom = -1;  // the item of this level whose submenu is the next level
    Point parentAt{};     // the parent surface's top-left, logical (compositor's coordinates)
    Point at{};           // this popup's, once configured
    Canvas canvas;
    BufferPair buffers;
};

// The state of one popupMenu call: levels runs from the root to the innermost open submenu, and
// events end the menu by setting done, which the loop in popupMenu tests between dispatches.
struct MenuRun {
    Impl& m;
    Face face;
    int scale;  // device pixels per logical unit
    std::vector<std::unique_ptr<Level>> levels;
    bool done = false;
    bool endedOnOurs = false;  // by a press on a surface of ours outside the menus
    int chosen = -1;
    int pressedItem = -1;
    Level* pressedLevel = nullptr;
    // Kept until the whole run ends, not just until a level closes, so the pointers given to the
    // listeners neither move nor go early.
    std::vector<std::unique_ptr<std::pair<MenuRun*, Level*>>> backs;  // the listeners' data

    MenuRun(Impl& impl, int s) : m(impl), face(13.0 * s), scale(s) {}

    // Rounded up to whole logical units so that the text fits: a face 31 pixels high at scale 2
    // gives (31 + 1) / 2 = 16.
    int lineHeight() const { return (face.height() + scale - 1) / scale; }

    void draw(Level& l) {
        if (!l.configured) return;
        const int s = scale;
        l.canvas.resize(l.layout.width * s, l.layout.height * s, 0xFF000000u | kFace);
        Canvas& c = l.canvas;
        c.fill({0, 0, c.width, s}, kEdge);
        c.fill({0, c.height - s, c.width, c.height}, kEdge);
        c.fill({0, 0, s, c.height}, kEdge);
        c.fill({c.width - s, 0, c.width, c.height}, kEdge);
        for (std::size_t i = 0; i < l.items->size(); ++i) {
            const MenuItemModel& item = (*l.items)[i];
            const Rect r = l.layout.rows[i];
            const Rect d{r.left * s, r.top * s, r.right * s, r.bottom * s};
            if (item.separator) {
                const int mid = (d.top + d.bottom) / 2;
                c.fill({d.left + 2 * s, mid - s / 2, d.right - 2 * s, mid - s / 2 + s}, kEdge);
                continue;
            }
            // Pointer motion can light a disabled item, which then keeps its grey ink and gets no
            // highlight.
            const bool lit = static_cast<int>(i) == l.lit && item.enabled;
            if (lit) c.fill(d, kLit);
            const std::uint32_t ink = !item.enabled ? kGrey : lit ? kLitInk : kInk;
            const int baseline = d.top + kItemPad * s + face.ascent();
            face.draw(c.pixels.data(), c.width, c.height, static_cast<std::size_t>(c.width), d.left + kCheckColumn * s,
                      baseline, item.caption, ink);
            if (item.checked) {
                // A check mark of two strokes, drawn so that no face need have one.
                const int cx = d.left + 4 * s, cy = (d.top + d.bottom) / 2;
                // At scale 1 the short stroke takes 3 steps down to the right and the long one 6
                // steps up. They join because the last step of the first and the first step of the
                // second both span cy + 1 to cy + 3.
                for (int t = 0; t < 3 * s; ++t) c.fill({cx + t, cy + t - s, cx + t + s, cy + t + s}, ink);
                for (int t = 0; t < 6 * s; ++t)
                    c.fill({cx + 3 * s + t, cy + 2 * s - t - s, cx + 3 * s + t + s, cy + 2 * s - t + s}, ink);
            }
            if (!item.children.empty()) {
                const int ax = d.right - (kArrowColumn - 4) * s, cy = (d.top + d.bottom) / 2;
                // Columns that shrink towards the right make a triangle: at scale 1 they are 8, 6,
                // 4 and 2 pixels high.
                for (int t = 0; t < 4 * s; ++t) c.fill({ax + t, cy - (4 * s - t), ax + t + 1, cy + (4 * s - t)}, ink);
            }
        }
        Present(m, l.surface, l.buffers, c, s);
    }

    Level* levelOf(wl_surface* s) {
        for (auto& l : levels) {
            if (l->surface == s) return l.get();
        }
        return nullptr;
    }
    std::size_t depthOf(const Level* l) const {
        for (std::size_t i = 0; i < levels.size(); ++i) {
            if (levels[i].get() == l) return i;
        }
        return levels.size();
    }

    // Closes the innermost level first, as xdg-shell requires of nested popups, and within a level
    // the popup before its xdg_surface and that before the wl_surface. A depth of 0 closes
    // everything; otherwise the level left innermost forgets which item had opened a submenu.
    void closeFrom(std::size_t depth) {
        while (levels.size() > depth) {
            Level& l = *levels.back();
            if (l.popup) xdg_popup_destroy(l.popup);
            if (l.xdg) xdg_surface_destroy(l.xdg);
            if (l.surface) wl_surface_destroy(l.surface);
            levels.pop_back();
        }
        if (!levels.empty()) levels.back()->openedFrom = -1;
    }

    // A popup of `items` beside `anchor` (logical, relative to the parent's surface):
    // the root below-right of the pointer, a submenu right of its item.
    bool open(const std::vector<MenuItemModel>& items, Rect anchor, zwlr_layer_surface_v1* layerParent,
              xdg_surface* xdgParent, bool submenu, Point parentAt);
};

void XdgConfigure(void* data, xdg_surface* xdg, std::uint32_t serial) {
    auto* pair = static_cast<std::pair<MenuRun*, Level*>*>(data);
    // The acknowledgement has to come before the commit that answers it, so it precedes the
    // drawing. Later configures are only acknowledged, as the layout keeps its size.
    xdg_surface_ack_configure(xdg, serial);
    if (!pair->second->configured) {
        pair->second->configured = true;
        pair->first->draw(*pair->second);
    }
}
const xdg_surface_listener kXdgSurface{XdgConfigure};

void PopupConfigure(void* data, xdg_popup*, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    auto* pair = static_cast<std::pair<MenuRun*, Level*>*>(data);
    Level& l = *pair->second;
    // The compositor gives the position relative to the parent, after any sliding or flipping: a
    // parent at 100, 50 and an offset of 10, 20 give 110, 70. A submenu opened from this level
    // takes it as its parentAt.
    l.at = Add(l.parentAt, {x, y});
    if (!Tracing()) return;
    Trace("menu %zu %d %d %d %d", pair->first->depthOf(&l), l.at.x, l.at.y, w, h);
    for (std::size_t i = 0; i < l.items->size(); ++i) {
        const Rect& r = l.layout.rows[i];
        if (!(*l.items)[i].separator)
            Trace("item %d %d %d %d %s", l.at.x + r.left, l.at.y + r.top, r.width(), r.height(),
                  (*l.items)[i].caption.c_str());
    }
}
void PopupDone(void* data, xdg_popup*) {
    // The compositor ended the grab: a press elsewhere, or it refused it.
    auto* pair = static_cast<std::pair<MenuRun*, Level*>*>(data);
    pair->first->done = true;
}
void PopupRepositioned(void*, xdg_popup*, std::uint32_t) {}
const xdg_popup_listener kPopup{PopupConfigure, PopupDone, PopupRepositioned};

// The keyboard while a menu is open: the popup's grab brings none to a layer surface that
// takes none, so a surface of ours of one clear pixel (no input) takes it, and goes with
// the menu. Its end gives the focus back to the window that had it, as a native menu's
// does: kwin leaves the focus where it is when a surface only stops taking the keyboard.
struct KeyboardHolder {
    Impl& m;
    wl_surface* surface = nullptr;
    zwlr_layer_surface_v1* layer = nullptr;
    BufferPair buffers;
    bool configured = false;

    KeyboardHolder(Impl& impl, Output* on) : m(impl) {
        surface = wl_compositor_create_surface(m.compositor);
        wl_region* none = wl_compositor_create_region(m.compositor);
        // An empty region lets the pointer through, and the compositor copies it, so the region
        // can go at once.
        wl_surface_set_input_region(surface, none);
        wl_region_destroy(none);
        layer = zwlr_layer_shell_v1_get_layer_surface(m.layerShell, surface, on ? on->wl : nullptr,
                                                      ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "pinewick-keyboard");
        static const zwlr_layer_surface_v1_listener listener{
            [](void* d, zwlr_layer_surface_v1* l, std::uint32_t serial, std::uint32_t, std::uint32_t) {
                zwlr_layer_surface_v1_ack_configure(l, serial);
                static_cast<KeyboardHolder*>(d)->configured = true;
            },
            [](void*, zwlr_layer_surface_v1*) {}};
        zwlr_layer_surface_v1_add_listener(layer, &listener, this);
        zwlr_layer_surface_v1_set_size(layer, 1, 1);
        zwlr_layer_surface_v1_set_anchor(layer, ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT);
        zwlr_layer_surface_v1_set_exclusive_zone(layer, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(layer, ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
        // The first commit carries no buffer: it asks for the configure that the round trip waits
        // for, and only after acknowledging that may the pixel be presented.
        wl_surface_commit(surface);
        m.roundTrip();
        if (!configured) return;
        Canvas clear;
        clear.resize(1, 1, 0u);
        Present(m, surface, buffers, clear, 1);
        m.roundTrip();
    }
    ~KeyboardHolder() {
        if (layer) zwlr_layer_surface_v1_destroy(layer);
        if (surface) wl_surface_destroy(surface);
        buffers.clear();
        wl_display_flush(m.display);
    }
};

bool MenuRun::open(const std::vector<MenuItemModel>& items, Rect anchor, zwlr_layer_surface_v1* layerParent,
                   xdg_surface* xdgParent, bool submenu, Point parentAt) {
    auto l = std::make_unique<Level>();
    l->parentAt = parentAt;
    l->items = &items;
    l->layout = LayoutMenu(
        items, [this](const std::string& t) { return (face.textWidth(t) + scale - 1) / scale; }, lineHeight());
    xdg_positioner* p = xdg_wm_base_create_positioner(m.wmBase);
    xdg_positioner_set_size(p, l->layout.width, l->layout.height);
    xdg_positioner_set_anchor_rect(p, anchor.left, anchor.top, std::max(1, anchor.width()),
                                   std::max(1, anchor.height()));
    // The root starts at the anchor's top left, which is the pointer, and a submenu at the top
    // right of its item's row. Both grow down and right, and the adjustments let the compositor
    // slide or flip a menu that would leave the screen.
    xdg_positioner_set_anchor(p, submenu ? XDG_POSITIONER_ANCHOR_TOP_RIGHT : XDG_POSITIONER_ANCHOR_TOP_LEFT);
    xdg_positioner_set_gravity(p, XDG_POSITIONER_GRAVITY_BOTTOM_RIGHT);
    xdg_positioner_set_constraint_adjustment(
        p, XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_X | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_SLIDE_Y |
               XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_X | XDG_POSITIONER_CONSTRAINT_ADJUSTMENT_FLIP_Y);
    l->surface = wl_compositor_create_surface(m.compositor);
    l->xdg = xdg_wm_base_get_xdg_surface(m.wmBase, l->surface);
    // The root passes a null parent here, because a layer surface is no xdg_surface; the get_popup
    // request below names its parent, which must happen before the first commit.
    l->popup = xdg_surface_get_popup(l->xdg, xdgParent, p);
    xdg_positioner_destroy(p);
    auto* back = new std::pair<MenuRun*, Level*>(this, l.get());
    backs.emplace_back(back);
    xdg_surface_add_listener(l->xdg, &kXdgSurface, back);
    xdg_popup_add_listener(l->popup, &kPopup, back);
    if (layerParent) zwlr_layer_surface_v1_get_popup(layerParent, l->popup);
    // The grab needs the serial of a real press and has to be asked for before the popup is
    // mapped.
    if (m.seat) xdg_popup_grab(l->popup, m.seat, m.pressSerial);
    wl_surface_commit(l->surface);
    levels.push_back(std::move(l));
    return true;
}

}  // namespace

int WaylandPlatform::popupMenu(WindowId owner, const MenuModel& menu, Point at) {
    Impl& m = *impl_;
    if (menu.items.empty() || !m.wmBase) return -1;
    // The parent: the window last pressed, else any shown one of ours.
    Impl::Win* parent = m.find(m.lastPressed);
    if (!parent || !parent->layer) parent = m.find(owner);
    if (!parent || !parent->layer) {
        parent = nullptr;
        for (auto& [id, w] : m.windows) {
            if (w.layer && w.configured) parent = &w;
        }
    }
    if (!parent) return -1;
    const Output* o = parent->output;
    MenuRun run(m, o ? o->scale : 1);
    const Point p = m.toLogical(at);
    // One logical unit at the pointer, relative to the parent's surface: a pointer at 500, 300
    // over a window shown at 480, 290 gives 20, 10, 21, 11.
    const Rect anchor{p.x - parent->shownAt.x, p.y - parent->shownAt.y, p.x - parent->shownAt.x + 1,
                      p.y - parent->shownAt.y + 1};
    // The holder's round trips dispatch events that may close or change the window, so only its id
    // is kept across them and the parent is looked up again.
    const WindowId parentId = parent->id;
    auto keyboard = std::make_unique<KeyboardHolder>(m, parent->output);
    parent = m.find(parentId);
    if (!parent || !parent->layer) return -1;
    run.open(menu.items, anchor, parent->layer, nullptr, false, parent->shownAt);
    ++m.modalDepth;

    auto choose = [&](Level& l, int item) {
        const MenuItemModel& it = (*l.items)[static_cast<std::size_t>(item)];
        if (!it.enabled || it.separator || !it.children.empty()) return;
        run.chosen = it.id;
        run.done = true;
    };
    // Staying on the item whose submenu is open changes nothing, so motion within a row does not
    // rebuild it. Any other item first closes what is deeper, so moving to one without children
    // also drops the neighbour's submenu.
    auto openSub = [&](Level& l, int item) {
        const MenuItemModel& it = (*l.items)[static_cast<std::size_t>(item)];
        const std::size_t depth = run.depthOf(&l);
        if (l.openedFrom == item && run.levels.size() > depth + 1) return;
        run.closeFrom(depth + 1);
        if (it.children.empty() || !it.enabled) return;
        l.openedFrom = item;
        run.open(it.children, l.layout.rows[static_cast<std::size_t>(item)], nullptr, l.xdg, true, l.at);
    };
    m.onMotion = [&](wl_surface* s, Point local) {
        Level* l = run.levelOf(s);
        if (!l) return;
        const int item = ItemAt(l->layout, *l->items, local);
        if (item != l->lit) {
            l->lit = item;
            run.draw(*l);
        }
        // On a separator or the padding item is -1, and an open submenu stays.
        if (item >= 0) openSub(*l, item);
    };
    // The highlight stays while a submenu is open from this level, so the path to it can be seen.
    m.onLeave = [&](wl_surface* s) {
        if (Level* l = run.levelOf(s); l && l->openedFrom < 0 && l->lit >= 0) {
            l->lit = -1;
            run.draw(*l);
        }
    };
    m.onButton = [&](wl_surface* s, int, bool down) {
        Level* l = run.levelOf(s);
        if (!l) {
            // A press on a surface of ours outside the menus (the grab gives the
            // others' to the compositor, which ends the grab): close, as a native menu does.
            if (down) run.done = run.endedOnOurs = true;
            return;
        }
        const int item = ItemAt(l->layout, *l->items, m.pointerLocal);
        if (down) {
            // A choice needs press and release on the same item, so letting go of the button that
            // opened the menu chooses nothing.
            run.pressedLevel = l, run.pressedItem = item;
        } else if (item >= 0 && l == run.pressedLevel && item == run.pressedItem) {
            choose(*l, item);
        }
    };
    m.onKey = [&](xkb_keysym_t key) {
        if (run.levels.empty()) return;
        // Keys go to the innermost level; Left closes it, but never the root.
        Level& l = *run.levels.back();
        switch (key) {
            case XKB_KEY_Escape:
                run.done = true;
                break;
            case XKB_KEY_Down:
            case XKB_KEY_Up:
                l.lit = NextSelectable(*l.items, l.lit, key == XKB_KEY_Down ? 1 : -1);
                run.draw(l);
                break;
            case XKB_KEY_Right:
                if (l.lit >= 0) openSub(l, l.lit);
                break;
            case XKB_KEY_Left:
                if (run.levels.size() > 1) run.closeFrom(run.levels.size() - 1);
                break;
            case XKB_KEY_Return:
            case XKB_KEY_KP_Enter:
                if (l.lit >= 0) {
                    if (!(*l.items)[static_cast<std::size_t>(l.lit)].children.empty())
                        openSub(l, l.lit);
                    else
                        choose(l, l.lit);
                }
                break;
            default:
                break;
        }
    };
    // Stands in for the main loop, so timers and the program's drawing go on while a menu is open.
    while (!run.done) {
        if (m.client) m.client->flush();
        m.dispatchOnce(m.msUntilTimer());
        m.fireTimers();
    }
    // The handlers refer to locals of this function, so they are cleared before it returns and
    // before the levels they search are destroyed.
    m.onMotion = nullptr, m.onLeave = nullptr, m.onButton = nullptr, m.onKey = nullptr;
    run.closeFrom(0);
    keyboard.reset();
    // kwin gives the keyboard to the surface of ours that was pressed (the tree), which
    // takes none: one more holder, gone at once, hands it back to the window that had it.
    if (run.endedOnOurs) KeyboardHolder{m, nullptr};
    Trace("menu closed %d", run.chosen);
    wl_display_flush(m.display);
    --m.modalDepth;
    return run.chosen;
}

}  // namespace pw::wayland
