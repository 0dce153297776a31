// wlinput: input for end-to-end tests, sent through the compositor itself as a user's
// devices send it (zwlr_virtual_pointer_v1 and zwp_virtual_keyboard_v1), never inside
// an X server. Commands come from the arguments (separated by ",") or, with none, one
// per line on stdin; each is answered "ok" or "error ..." on stdout once the compositor
// has taken it (a round trip), so a script can wait for it.
//
//   move X Y              the pointer to X,Y in the layout's logical coordinates, arriving
//                         with a last one-pixel step as a hand's motion does (see move_to)
//   warp X Y              the pointer to X,Y in one jump
//   down [BUTTON]         press (left, right, middle or 1, 2, 3; left by default)
//   up [BUTTON]           release
//   click [BUTTON]        press and release
//   drag X1 Y1 X2 Y2 [STEPS [MS]]  press at X1,Y1, move in STEPS steps (MS apart), release
//   key NAME...           press and release each key (xkb names: Escape, Return, Down, a, ...)
//   type TEXT             the characters of TEXT (us layout)
//   sleep MS              pause, as a hand waits between two moves
//   outputs               one line per output: name x y width height (logical) scale
//   toplevels             one line per toplevel: app_id, title and states (fullscreen, ...)
#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>

#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

// Registry callbacks bind the compositor's managers and keep two linked lists, outputs and
// toplevels, which later events fill in through the node given as their listener data. main
// connects, makes one virtual pointer and one virtual keyboard, uploads a keymap, and then feeds
// each command to run, which returns an error text or NULL. Pointer commands go through warp_to,
// which measures positions against the box around all outputs; keys go through find_key and
// send_key, which rely on the keymap from setup_keyboard. Events are read only inside round trips,
// so the lists are as fresh as the last one.
struct output {
    uint32_t global;  // the registry's name for it
    struct wl_output* wl;
    struct zxdg_output_v1* xdg;
    char name[64];
    int32_t x, y, w, h, scale;
    struct output* next;
};

// One window as the compositor describes it, filled in piece by piece by the top_ callbacks. A
// node stays in the list after its window has gone, with closed set, so whoever walks the list has
// to skip those.
struct toplevel {
    struct zwlr_foreign_toplevel_handle_v1* handle;
    char app_id[128], title[128];
    bool fullscreen, activated, maximized, minimized, closed;
    struct toplevel* next;
};

static struct wl_display* display;
static struct wl_seat* seat;
static struct zwlr_virtual_pointer_manager_v1* pointer_manager;
static struct zwp_virtual_keyboard_manager_v1* keyboard_manager;
static struct zxdg_output_manager_v1* output_manager;
static struct zwlr_foreign_toplevel_manager_v1* toplevel_manager;
static struct zwlr_virtual_pointer_v1* pointer;
static struct zwp_virtual_keyboard_v1* keyboard;
static struct output* outputs;
static struct toplevel* toplevels;
static struct xkb_context* xkb;
static struct xkb_keymap* keymap;
// The bit for Shift in the keymap's modifier mask, set by setup_keyboard and sent by send_key.
static uint32_t shift_mask;

// Event times in milliseconds from a clock that does not jump when the date is set. The cast keeps
// the low 32 bits, so the value wraps after about 49.7 days.
static uint32_t now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

// --- outputs ---------------------------------------------------------------------------
static void output_geometry(void* d, struct wl_output* o, int32_t x, int32_t y, int32_t pw, int32_t ph, int32_t sp,
                            const char* make, const char* model, int32_t transform) {
    (void)d;
    (void)o;
    (void)x;
    (void)y;
    (void)pw;
    (void)ph;
    (void)sp;
    (void)make;
    (void)model;
    (void)transform;
}
// The mode is in physical pixels, while the commands work in logical ones, so it is ignored and
// xdg_size supplies the size: a 3840x2160 mode at scale 2 is 1920x1080 logical.
static void output_mode(void* d, struct wl_output* o, uint32_t flags, int32_t w, int32_t h, int32_t refresh) {
    (void)d;
    (void)o;
    (void)flags;
    (void)w;
    (void)h;
    (void)refresh;
}
static void output_done(void* d, struct wl_output* o) {
    (void)d;
    (void)o;
}
static void output_scale(void* d, struct wl_output* o, int32_t factor) {
    (void)o;
    ((struct output*)d)->scale = factor;
}
static const struct wl_output_listener output_listener = {
    .geometry = output_geometry, .mode = output_mode, .done = output_done, .scale = output_scale};

static void xdg_position(void* d, struct zxdg_output_v1* x, int32_t px, int32_t py) {
    (void)x;
    ((struct output*)d)->x = px;
    ((struct output*)d)->y = py;
}
// Until this event arrives w and h are 0 from calloc, which sync_outputs and layout_box read as
// "not known yet".
static void xdg_size(void* d, struct zxdg_output_v1* x, int32_t w, int32_t h) {
    (void)x;
    ((struct output*)d)->w = w;
    ((struct output*)d)->h = h;
}
static void xdg_done(void* d, struct zxdg_output_v1* x) {
    (void)d;
    (void)x;
}
static void xdg_name(void* d, struct zxdg_output_v1* x, const char* name) {
    (void)x;
    // Names longer than 63 bytes are cut, and the result is always terminated.
    snprintf(((struct output*)d)->name, sizeof((struct output*)d)->name, "%s", name);
}
static void xdg_description(void* d, struct zxdg_output_v1* x, const char* s) {
    (void)d;
    (void)x;
    (void)s;
}
static const struct zxdg_output_v1_listener xdg_output_listener = {xdg_position, xdg_size, xdg_done, xdg_name,
                                                                   xdg_description};

// --- toplevels -------------------------------------------------------------------------
static void top_title(void* d, struct zwlr_foreign_toplevel_handle_v1* h, const char* s) {
    (void)h;
    snprintf(((struct toplevel*)d)->title, sizeof((struct toplevel*)d)->title, "%s", s);
}
static void top_app_id(void* d, struct zwlr_foreign_toplevel_handle_v1* h, const char* s) {
    (void)h;
    snprintf(((struct toplevel*)d)->app_id, sizeof((struct toplevel*)d)->app_id, "%s", s);
}
static void top_output(void* d, struct zwlr_foreign_toplevel_handle_v1* h, struct wl_output* o) {
    (void)d;
    (void)h;
    (void)o;
}
static void top_state(void* d, struct zwlr_foreign_toplevel_handle_v1* h, struct wl_array* states) {
    (void)h;
    struct toplevel* t = d;
    // The event lists all the states that hold now, so each flag is cleared first; a state that is
    // missing from the array has ended.
    t->fullscreen = t->activated = t->maximized = t->minimized = false;
    uint32_t* s;
    wl_array_for_each(s, states) {
        t->fullscreen |= *s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_FULLSCREEN;
        t->activated |= *s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED;
        t->maximized |= *s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MAXIMIZED;
        t->minimized |= *s == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_MINIMIZED;
    }
}
static void top_done(void* d, struct zwlr_foreign_toplevel_handle_v1* h) {
    (void)d;
    (void)h;
}
// Only marks the node: it is the listener data of its handle and remains linked in the list.
static void top_closed(void* d, struct zwlr_foreign_toplevel_handle_v1* h) {
    (void)h;
    ((struct toplevel*)d)->closed = true;
}
static void top_parent(void* d, struct zwlr_foreign_toplevel_handle_v1* h, struct zwlr_foreign_toplevel_handle_v1* p) {
    (void)d;
    (void)h;
    (void)p;
}
// Filled by position, so the order must match the protocol's events. top_output stands twice, for
// the window entering an output and for leaving it.
static const struct zwlr_foreign_toplevel_handle_v1_listener toplevel_listener = {
    top_title, top_app_id, top_output, top_output, top_state, top_done, top_closed, top_parent};

static void manager_toplevel(void* d, struct zwlr_foreign_toplevel_manager_v1* m,
                             struct zwlr_foreign_toplevel_handle_v1* handle) {
    (void)d;
    (void)m;
    // Zeroed memory makes the title and app_id empty strings and the flags false until their
    // events come.
    struct toplevel* t = calloc(1, sizeof *t);
    t->handle = handle;
    t->next = toplevels;
    toplevels = t;
    // The handle's own events follow this one, so the listener has to be attached before
    // returning, or the title and states would be lost.
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &toplevel_listener, t);
}
static void manager_finished(void* d, struct zwlr_foreign_toplevel_manager_v1* m) {
    (void)d;
    (void)m;
}
static const struct zwlr_foreign_toplevel_manager_v1_listener manager_listener = {manager_toplevel, manager_finished};

// --- registry --------------------------------------------------------------------------
static void watch_output(struct output* o) {
    // Globals come in no fixed order, so an output may be announced before the manager. This then
    // does nothing, and main calls it again for each output; the check on xdg keeps a second call
    // from making a second object.
    if (!output_manager || o->xdg) return;
    o->xdg = zxdg_output_manager_v1_get_xdg_output(output_manager, o->wl);
    zxdg_output_v1_add_listener(o->xdg, &xdg_output_listener, o);
}

static void global(void* d, struct wl_registry* r, uint32_t name, const char* iface, uint32_t version) {
    (void)d;
    if (strcmp(iface, wl_seat_interface.name) == 0 && !seat) {
        seat = wl_registry_bind(r, name, &wl_seat_interface, 1);
    } else if (strcmp(iface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        pointer_manager = wl_registry_bind(r, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
    } else if (strcmp(iface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
        keyboard_manager = wl_registry_bind(r, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    } else if (strcmp(iface, zxdg_output_manager_v1_interface.name) == 0) {
        // Binding above the announced version is a protocol error, and binding above 3 could bring
        // events the listener has no handler for, so the smaller of the two is taken.
        output_manager = wl_registry_bind(r, name, &zxdg_output_manager_v1_interface, version < 3 ? version : 3);
    } else if (strcmp(iface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0) {
        toplevel_manager =
            wl_registry_bind(r, name, &zwlr_foreign_toplevel_manager_v1_interface, version < 3 ? version : 3);
        zwlr_foreign_toplevel_manager_v1_add_listener(toplevel_manager, &manager_listener, NULL);
    } else if (strcmp(iface, wl_output_interface.name) == 0) {
        struct output* o = calloc(1, sizeof *o);
        o->global = name;
        // Version 2 adds the scale and done events, the last ones output_listener handles; the cap
        // keeps out later events, whose handlers would be NULL.
        o->wl = wl_registry_bind(r, name, &wl_output_interface, version < 2 ? version : 2);
        // The scale to report if no scale event comes, as with a version 1 output.
        o->scale = 1;
        o->next = outputs;
        outputs = o;
        wl_output_add_listener(o->wl, &output_listener, o);
        watch_output(o);
    }
}

// Outputs come and go while we run: the layout is what they span now.
static void global_remove(void* d, struct wl_registry* r, uint32_t name) {
    (void)d;
    (void)r;
    // p points at the link that leads to the node, either the list head or a next field, so
    // removing the first output needs no case of its own.
    for (struct output** p = &outputs; *p; p = &(*p)->next) {
        if ((*p)->global != name) continue;
        struct output* gone = *p;
        *p = gone->next;
        // The xdg-output was made from the wl_output, so it is destroyed first, and both go before
        // the node their listeners point to.
        if (gone->xdg) zxdg_output_v1_destroy(gone->xdg);
        wl_output_destroy(gone->wl);
        free(gone);
        return;
    }
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

// An output announced during a round trip asks for its xdg-output then, which answers
// only in a later one: round trips until every output knows its place.
static void sync_outputs(void) {
    // Four trips at most, so an output that never reports a size cannot hang the program.
    for (int i = 0; i < 4; ++i) {
        bool complete = true;
        for (struct output* o = outputs; o; o = o->next) complete &= o->xdg && o->w > 0 && o->h > 0;
        // The first pass never returns here, even when all is known: one round trip is needed to
        // hear of outputs that were added, moved or removed since the last command.
        if (complete && i > 0) return;
        wl_display_roundtrip(display);
    }
}

// The layout's logical box: what absolute motion without an output spans.
static bool layout_box(int32_t* x0, int32_t* y0, int32_t* w, int32_t* h) {
    sync_outputs();
    // The extremes start reversed so that the first output replaces all four. 1280x720 at 0,0
    // beside 1920x1080 at 1280,0 gives the box 0,0 with size 3200x1080.
    int32_t l = INT32_MAX, t = INT32_MAX, r = INT32_MIN, b = INT32_MIN;
    for (struct output* o = outputs; o; o = o->next) {
        if (o->w <= 0 || o->h <= 0) continue;
        if (o->x < l) l = o->x;
        if (o->y < t) t = o->y;
        if (o->x + o->w > r) r = o->x + o->w;
        if (o->y + o->h > b) b = o->y + o->h;
    }
    // Still at its starting value, so no output had a size and there is no box to give.
    if (l == INT32_MAX) return false;
    *x0 = l, *y0 = t, *w = r - l, *h = b - t;
    return true;
}

// --- keyboard --------------------------------------------------------------------------
static bool setup_keyboard(void) {
    // The same compiled map serves both sides: find_key looks codes up in it and the compositor
    // gets its text, so a code sent is read back as the symbol that was meant.
    xkb = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    keymap = xkb ? xkb_keymap_new_from_names(xkb, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
    if (!keymap) return false;
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    // The size counts the terminating zero, which the text format is passed with.
    const size_t size = strlen(text) + 1;
    const int fd = memfd_create("wlinput-keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != (ssize_t)size) return false;
    free(text);
    // The protocol wants a keymap before any key event, so this must come before the first
    // send_key. The request holds its own duplicate of the descriptor, which is why ours can be
    // closed next.
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    close(fd);
    // Turns the modifier's index into its bit: index 0 gives the mask 1.
    shift_mask = 1u << xkb_keymap_mod_get_index(keymap, XKB_MOD_NAME_SHIFT);
    return true;
}

// The evdev code and shift level that give `sym` in the first layout; false when none does.
static bool find_key(xkb_keysym_t sym, uint32_t* code, bool* shifted) {
    // Goes from the lowest keycode up, and at each key tries the plain level before the shifted
    // one, so the first match wins when several keys give the symbol.
    for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap); ++k) {
        for (xkb_level_index_t level = 0; level < 2; ++level) {
            const xkb_keysym_t* syms;
            const int n = xkb_keymap_key_get_syms_by_level(keymap, k, 0, level, &syms);
            // xkb keycodes are the evdev codes plus 8, and the protocol wants evdev codes: Return
            // is 36 in the map and goes out as 28. Keys giving several symbols on a level are
            // passed over.
            if (n == 1 && syms[0] == sym) {
                *code = k - 8;
                *shifted = level == 1;
                return true;
            }
        }
    }
    return false;
}

static void send_key(uint32_t code, bool shifted) {
    if (shifted) {
        zwp_virtual_keyboard_v1_key(keyboard, now_ms(), KEY_LEFTSHIFT, WL_KEYBOARD_KEY_STATE_PRESSED);
        // The modifier state is a request of its own beside the Shift key's press. It must come
        // before the key, so that clients read the key at its shifted level.
        zwp_virtual_keyboard_v1_modifiers(keyboard, shift_mask, 0, 0, 0);
    }
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), code, WL_KEYBOARD_KEY_STATE_RELEASED);
    if (shifted) {
        zwp_virtual_keyboard_v1_key(keyboard, now_ms(), KEY_LEFTSHIFT, WL_KEYBOARD_KEY_STATE_RELEASED);
        // Clears the mask again, or the keys that follow would still count as shifted.
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
    }
    // Waits until the compositor has handled the key, so that an "ok" printed later means it was
    // delivered.
    wl_display_roundtrip(display);
}

// --- commands --------------------------------------------------------------------------
static bool button_code(const char* s, uint32_t* code) {
    // No name means the left button. The numbers follow X's order, so 2 is the middle button and 3
    // the right one.
    if (!s || !strcmp(s, "left") || !strcmp(s, "1"))
        *code = BTN_LEFT;
    else if (!strcmp(s, "middle") || !strcmp(s, "2"))
        *code = BTN_MIDDLE;
    else if (!strcmp(s, "right") || !strcmp(s, "3"))
        *code = BTN_RIGHT;
    else
        return false;
    return true;
}

static bool warp_to(double x, double y) {
    int32_t x0, y0, w, h;
    if (!layout_box(&x0, &y0, &w, &h)) return false;
    // Rounds to a whole pixel and makes the position relative to the box: in a layout starting at
    // x 100, 250.6 becomes 251 and then 151.
    const long px = (long)(x + 0.5) - x0, py = (long)(y + 0.5) - y0;
    // The right and bottom edges are outside: in a box 3200 wide, 3199 is the last column that
    // passes.
    if (px < 0 || py < 0 || px >= w || py >= h) return false;
    // Position and extent go together, and the compositor scales one by the other over the whole
    // layout. That is why the box is measured afresh for each jump: a stale extent would land the
    // pointer elsewhere.
    zwlr_virtual_pointer_v1_motion_absolute(pointer, now_ms(), (uint32_t)px, (uint32_t)py, (uint32_t)w, (uint32_t)h);
    // The frame ends the group of pointer events; the motion counts as complete only with it.
    zwlr_virtual_pointer_v1_frame(pointer);
    return wl_display_roundtrip(display) >= 0;
}

// A jump that enters another surface is, to its client, an entry plus the whole jump as
// relative motion; XWayland (22.1) adds that relative motion to the entry point at the
// next frame, so a press right after a jump lands off by the jump. A hand's last motion
// before a press is a small one within the window: the last step here is one pixel.
static bool move_to(double x, double y) {
    int32_t x0, y0, w, h;
    if (!layout_box(&x0, &y0, &w, &h)) return false;
    // Comes from the left, except at the left edge of the layout, where that pixel would be
    // outside: with the box at 0, x 100 goes by 99 and x 0 goes by 1.
    const double before = x > x0 ? x - 1 : x + 1;
    return warp_to(before, y) && warp_to(x, y);
}

static bool press(uint32_t code, bool down) {
    zwlr_virtual_pointer_v1_button(pointer, now_ms(), code,
                                   down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer);
    // The round trip makes sure the press has been processed before the next command moves the
    // pointer.
    return wl_display_roundtrip(display) >= 0;
}

static void pause_ms(long ms) {
    if (ms <= 0) return;
    // Splits into whole seconds and nanoseconds, since tv_nsec must stay below one second: 1500 ms
    // becomes 1 s and 500000000 ns.
    struct timespec t = {ms / 1000, (ms % 1000) * 1000000};
    nanosleep(&t, NULL);
}

// Runs one command (words split on blanks); the message of a failure, or NULL.
static const char* run(char* line) {
    char* argv[16];
    int argc = 0;
    // strtok writes terminators into line, so callers must pass memory that can be changed. At
    // most 16 words are kept, the command's name among them.
    for (char* w = strtok(line, " \t\r\n"); w && argc < 16; w = strtok(NULL, " \t\r\n")) argv[argc++] = w;
    // A blank line, or nothing between two commas, counts as success.
    if (argc == 0) return NULL;
    const char* c = argv[0];
    uint32_t code;
    if (!strcmp(c, "move") && argc == 3) {
        return move_to(atof(argv[1]), atof(argv[2])) ? NULL : "outside the outputs";
    } else if (!strcmp(c, "warp") && argc == 3) {
        return warp_to(atof(argv[1]), atof(argv[2])) ? NULL : "outside the outputs";
    } else if ((!strcmp(c, "down") || !strcmp(c, "up") || !strcmp(c, "click")) && argc <= 2) {
        if (!button_code(argc == 2 ? argv[1] : NULL, &code)) return "no such button";
        // "down" passes only this test, "up" only the next one, and "click" both, in this order.
        if (strcmp(c, "up") && !press(code, true)) return "lost the compositor";
        if (strcmp(c, "down") && !press(code, false)) return "lost the compositor";
        return NULL;
    } else if (!strcmp(c, "drag") && argc >= 5 && argc <= 7) {
        const double x1 = atof(argv[1]), y1 = atof(argv[2]), x2 = atof(argv[3]), y2 = atof(argv[4]);
        const int steps = argc > 5 ? atoi(argv[5]) : 10;
        const long ms = argc > 6 ? atol(argv[6]) : 30;
        if (steps < 1) return "steps must be positive";
        // The press comes only after the pointer has arrived, so the drag starts on the surface
        // under X1,Y1.
        if (!move_to(x1, y1) || !press(BTN_LEFT, true)) return "outside the outputs";
        for (int k = 1; k <= steps; ++k) {
            pause_ms(ms);
            // Each point is computed from the start, so rounding does not add up, and the last one
            // is exactly X2,Y2. From 0 to 100 in 10 steps, k = 3 gives 30, reached by way of 29.
            if (!move_to(x1 + (x2 - x1) * k / steps, y1 + (y2 - y1) * k / steps)) return "outside the outputs";
        }
        // The pointer rests at the end for one more interval before the release, so the last
        // motion and the release do not arrive together.
        pause_ms(ms);
        return press(BTN_LEFT, false) ? NULL : "lost the compositor";
    } else if (!strcmp(c, "key") && argc >= 2) {
        for (int i = 1; i < argc; ++i) {
            const xkb_keysym_t sym = xkb_keysym_from_name(argv[i], XKB_KEYSYM_NO_FLAGS);
            bool shifted;
            // Names are checked one at a time as they are sent, so the keys before an unknown one
            // have already gone out.
            if (sym == XKB_KEY_NoSymbol || !find_key(sym, &code, &shifted)) return "no such key";
            send_key(code, shifted);
        }
        return NULL;
    } else if (!strcmp(c, "type") && argc >= 2) {
        for (int i = 1; i < argc; ++i) {
            for (const char* p = argv[i]; *p; ++p) {
                bool shifted;
                // Takes the text byte by byte; the cast keeps a byte above 127 from becoming a
                // negative number. "!" is found on the key of 1 at the shifted level and goes out
                // as code 2 with Shift.
                if (!find_key(xkb_utf32_to_keysym((unsigned char)*p), &code, &shifted)) return "no such key";
                send_key(code, shifted);
            }
            // The blanks were lost when the line was split, so one space is typed between words,
            // however many there were.
            if (i + 1 < argc) send_key(KEY_SPACE, false);
        }
        return NULL;
    } else if (!strcmp(c, "sleep") && argc == 2) {
        pause_ms(atol(argv[1]));
        return NULL;
    } else if (!strcmp(c, "outputs") && argc == 1) {
        sync_outputs();
        for (struct output* o = outputs; o; o = o->next)
            printf("%s %d %d %d %d %d\n", o->name, o->x, o->y, o->w, o->h, o->scale);
        return NULL;
    } else if (!strcmp(c, "toplevels") && argc == 1) {
        // The manager is optional: main does not insist on it, so a compositor without it fails
        // only this command.
        if (!toplevel_manager) return "the compositor lists no toplevels";
        // Brings in titles, states and closings that have arrived since the last command.
        wl_display_roundtrip(display);
        for (struct toplevel* t = toplevels; t; t = t->next) {
            if (t->closed) continue;
            printf("%s\t%s\t%s%s%s%s\n", t->app_id, t->title, t->fullscreen ? " fullscreen" : "",
                   t->activated ? " activated" : "", t->maximized ? " maximized" : "",
                   t->minimized ? " minimized" : "");
        }
        return NULL;
    }
    return "unknown command";
}

int main(int argc, char** argv) {
    display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wlinput: cannot connect to the compositor (is WAYLAND_DISPLAY set?)\n");
        return 2;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (!seat || !pointer_manager || !keyboard_manager || !output_manager) {
        fprintf(stderr, "wlinput: the compositor offers no virtual pointer, virtual keyboard or xdg-output\n");
        return 2;
    }
    // Catches the outputs announced before the xdg-output manager was bound; the others already
    // have their object and are left alone.
    for (struct output* o = outputs; o; o = o->next) watch_output(o);
    pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointer_manager, seat);
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboard_manager, seat);
    if (!setup_keyboard()) {
        fprintf(stderr, "wlinput: no us keymap from xkbcommon\n");
        return 2;
    }
    // The binds made during the first round trip, such as the toplevel manager's, are answered
    // only now, as are the xdg-output requests above. This gathers them before the first command
    // runs.
    wl_display_roundtrip(display);
    wl_display_roundtrip(display);

    int status = 0;
    if (argc > 1) {
        // The arguments joined, commands separated by ",".
        size_t n = 1;
        // Each argument takes its length plus one for the blank, and the 1 at the start is for the
        // terminator: "click" "," "up" needs 12 bytes.
        for (int i = 1; i < argc; ++i) n += strlen(argv[i]) + 1;
        char* all = calloc(n, 1);
        for (int i = 1; i < argc; ++i) strcat(strcat(all, argv[i]), " ");
        char* rest = all;
        // strsep keeps its place in rest, so it is not disturbed by the strtok inside run. Joining
        // first means a comma may stand alone or be attached to a word.
        for (char* cmd; (cmd = strsep(&rest, ",")) != NULL;) {
            const char* error = run(cmd);
            // Here the first failure ends the sequence and gives exit status 1, as later commands
            // usually build on earlier ones.
            if (error) {
                fprintf(stderr, "wlinput: %s\n", error);
                status = 1;
                break;
            }
        }
        free(all);
    } else {
        char line[1024];
        while (fgets(line, sizeof line, stdin)) {
            // In this mode a failure is only answered, and reading goes on to the next line, so
            // the script at the other end decides what to do.
            const char* error = run(line);
            if (error)
                printf("error %s\n", error);
            else
                printf("ok\n");
            // The script waits for this answer before it writes its next line; left in the buffer
            // of a pipe, it would keep both sides waiting.
            fflush(stdout);
        }
    }
    fflush(stdout);
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwlr_virtual_pointer_v1_destroy(pointer);
    // Sends the destroy requests and waits until they are handled, so the devices are gone from
    // the seat before the program exits.
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return status;
}
