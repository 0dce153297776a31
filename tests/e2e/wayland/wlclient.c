// wlclient: a plain native xdg-shell window for end-to-end tests, the window below the
// program or a full-screen one. It fills itself with one colour and logs on stdout, a
// line each, flushed:
//   configure W H [fullscreen]   the size the compositor gave it (and its state)
//   shown W H                    a buffer of that size is on the screen (after each new size)
//   enter X Y                    the pointer came in, at surface-local X,Y
//   press BUTTON X Y             a button went down (evdev code), where the pointer is
//   release BUTTON X Y
//   leave
//   keyboard enter | keyboard leave   the keyboard's focus came or went
//   key CODE                     a key went down (evdev code) while it had the focus
//
//   wlclient [--size WxH] [--color RRGGBB] [--fullscreen] [--app-id ID] [--title TITLE]
//   wlclient --panel HEIGHT [--color RRGGBB]
// --panel: instead of a window, a dock along the bottom of the output (a layer surface
// in the top layer, keeping HEIGHT pixels to itself), as a desktop's taskbar is.
// Ends on SIGTERM or when the compositor closes it.
#define _GNU_SOURCE
#include <errno.h>
#include <linux/input-event-codes.h>
#include <signal.h>
#include <stdarg.h>
#include <stdbool.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/select.h>
#include <unistd.h>

#include <wayland-client.h>

#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

// The options parsed in main fill the starting size and colour, the registry callback binds the
// globals, and main gives the one surface either a window's role or a dock's. Nothing is drawn
// until the compositor answers the first, empty commit with a configure; both configure handlers
// then acknowledge it and call redraw, which calls draw when the size is new. Input handlers only
// keep the pointer's position and print lines. Everything runs on one thread through the static
// variables below, and the loop in main ends when a callback sets closed or a signal sets stop.
static struct wl_display* display;
static struct wl_compositor* compositor;
static struct wl_shm* shm;
static struct wl_seat* seat;
static struct xdg_wm_base* wm_base;
static struct wl_surface* surface;
static struct xdg_surface* xdg_surface;
static struct xdg_toplevel* toplevel;
static struct zwlr_layer_shell_v1* layer_shell;
static struct zwlr_layer_surface_v1* layer_surface;
static struct wl_pointer* pointer;
static struct wl_keyboard* keyboard;
static struct wl_buffer* buffer;
// The size used while the compositor leaves the choice to the client; --size and any configure
// with real numbers overwrite it. buffer_w and buffer_h hold the size last drawn and start at 0,
// so the first configure always finds a difference and draws.
static int32_t width = 320, height = 240, buffer_w, buffer_h;
// Written by toplevel_configure and read by xdg_surface_configure, which comes after it in the
// same sequence. They stay 0 when the compositor names no size.
static int32_t pending_w, pending_h;
static bool pending_fullscreen, closed;
static uint32_t colour = 0x208040;
static double pointer_x, pointer_y;
// The one variable the signal handler writes: volatile makes the loop read it again each time, and
// sig_atomic_t makes the store indivisible.
static volatile sig_atomic_t stop;

// The format attribute has the compiler check each call's arguments against its format string, as
// it does for printf.
static void say(const char* format, ...) __attribute__((format(printf, 1, 2)));
static void say(const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprintf(format, args);
    va_end(args);
    putchar('\n');
    // A stdout that is a pipe is fully buffered, so without this flush a test waiting for a line
    // would not see it until the buffer filled or the process ended.
    fflush(stdout);
}

static void buffer_release(void* d, struct wl_buffer* b) {
    (void)d;
    if (b != buffer) wl_buffer_destroy(b);
}
static const struct wl_buffer_listener buffer_listener = {buffer_release};

// A buffer of the current size in the colour; the previous one goes once released.
static bool draw(void) {
    // Four bytes a pixel and no padding between rows: 320x240 gives a stride of 1280 and a size of
    // 307200 bytes.
    const int32_t stride = width * 4;
    const size_t size = (size_t)stride * (size_t)height;
    // An anonymous file that leaves no name to clean up. It starts empty, so ftruncate has to give
    // it its length before the mapping is written; touching pages past the end of a file raises
    // SIGBUS.
    const int fd = memfd_create("wlclient", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, (off_t)size) < 0) return false;
    uint32_t* pixels = mmap(NULL, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels == MAP_FAILED) return false;
    // The default colour 0x208040 becomes 0xFF208040. The XRGB format ignores the top byte, which
    // is set all the same.
    for (size_t i = 0; i < size / 4; ++i) pixels[i] = 0xFF000000u | colour;
    munmap(pixels, size);
    struct wl_shm_pool* pool = wl_shm_create_pool(shm, fd, (int32_t)size);
    struct wl_buffer* old = buffer;
    buffer = wl_shm_pool_create_buffer(pool, 0, width, height, stride, WL_SHM_FORMAT_XRGB8888);
    wl_buffer_add_listener(buffer, &buffer_listener, NULL);
    // The buffer keeps the pool's memory alive, so the pool can go at once. The descriptor can be
    // closed too, because libwayland duplicated it when the request was made.
    wl_shm_pool_destroy(pool);
    close(fd);
    if (old) wl_buffer_destroy(old);
    buffer_w = width, buffer_h = height;
    // Attach and damage are only pending state here; they take effect with the commit at the end
    // of redraw. Whoever calls draw must therefore commit afterwards.
    wl_surface_attach(surface, buffer, 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, width, height);
    return true;
}

// A frame callback fires once, so its proxy is destroyed here. The data points at one of the
// static slots in redraw, so there is nothing to free.
static void frame_done(void* d, struct wl_callback* cb, uint32_t time) {
    (void)time;
    wl_callback_destroy(cb);
    const int32_t* size = d;
    say("shown %d %d", size[0], size[1]);
}
static const struct wl_callback_listener frame_listener = {frame_done};

// After a configure was acknowledged: a new buffer when the size changed, and the commit.
static void redraw(void) {
    // A configure that changes only the state, not the size, keeps the present buffer and prints
    // no "shown" line, but it still gets the commit below that completes its acknowledgement.
    if (width != buffer_w || height != buffer_h) {
        if (!draw()) {
            fprintf(stderr, "wlclient: no shared memory buffer\n");
            exit(1);
        }
        // The frame callback says when this size is on the screen.
        static int32_t sizes[2][2];
        static int next;
        // Two slots are used in turn, so a second size does not overwrite one whose callback is
        // still outstanding: with 320x240 waiting, 800x600 goes into the other slot and the first
        // line still reads 320 240.
        int32_t* size = sizes[next++ % 2];
        size[0] = width, size[1] = height;
        // The callback belongs to the next commit, so it must be requested before the one below.
        wl_callback_add_listener(wl_surface_frame(surface), &frame_listener, size);
    }
    wl_surface_commit(surface);
}

// Closes a configure sequence: the toplevel's event has already stored the size and states, and
// this one carries the serial that makes them count.
static void xdg_surface_configure(void* d, struct xdg_surface* s, uint32_t serial) {
    (void)d;
    // Both numbers must be positive to be taken. With 0 0 the client chooses, so the size from
    // --size, or the last one given, stays.
    if (pending_w > 0 && pending_h > 0) width = pending_w, height = pending_h;
    say("configure %d %d%s", width, height, pending_fullscreen ? " fullscreen" : "");
    // The acknowledgement must go out before the commit in redraw, since the protocol applies it
    // to the commit that follows, and a buffer attached before the first one is a protocol error.
    xdg_surface_ack_configure(s, serial);
    redraw();
}
static const struct xdg_surface_listener xdg_surface_listener = {xdg_surface_configure};

// Here size and serial come in one event, so no pending values are needed. The panel asks for
// width 0, so its real width is first learned from this event.
static void layer_configure(void* d, struct zwlr_layer_surface_v1* l, uint32_t serial, uint32_t w, uint32_t h) {
    (void)d;
    if (w > 0 && h > 0) width = (int32_t)w, height = (int32_t)h;
    say("configure %d %d", width, height);
    zwlr_layer_surface_v1_ack_configure(l, serial);
    redraw();
}
static void layer_closed(void* d, struct zwlr_layer_surface_v1* l) {
    (void)d;
    (void)l;
    closed = true;
}
static const struct zwlr_layer_surface_v1_listener layer_listener = {layer_configure, layer_closed};

static void toplevel_configure(void* d, struct xdg_toplevel* t, int32_t w, int32_t h, struct wl_array* states) {
    (void)d;
    (void)t;
    pending_w = w, pending_h = h;
    // Each configure lists all the states that hold now, so the flag starts from false; otherwise
    // a window that left full screen would go on being logged as fullscreen.
    pending_fullscreen = false;
    uint32_t* s;
    wl_array_for_each(s, states) pending_fullscreen |= *s == XDG_TOPLEVEL_STATE_FULLSCREEN;
}
static void toplevel_close(void* d, struct xdg_toplevel* t) {
    (void)d;
    (void)t;
    closed = true;
}
static const struct xdg_toplevel_listener toplevel_listener = {.configure = toplevel_configure,
                                                               .close = toplevel_close};

static void wm_ping(void* d, struct xdg_wm_base* b, uint32_t serial) {
    (void)d;
    // The pong must return the same serial. A compositor may treat a client that leaves pings
    // unanswered as hung.
    xdg_wm_base_pong(b, serial);
}
static const struct xdg_wm_base_listener wm_base_listener = {wm_ping};

static void pointer_enter(void* d, struct wl_pointer* p, uint32_t serial, struct wl_surface* s, wl_fixed_t x,
                          wl_fixed_t y) {
    (void)d;
    (void)p;
    (void)serial;
    (void)s;
    // Coordinates arrive as fixed-point numbers with 8 fractional bits: a raw 2560 is 10.0.
    pointer_x = wl_fixed_to_double(x), pointer_y = wl_fixed_to_double(y);
    say("enter %.0f %.0f", pointer_x, pointer_y);
}
static void pointer_leave(void* d, struct wl_pointer* p, uint32_t serial, struct wl_surface* s) {
    (void)d;
    (void)p;
    (void)serial;
    (void)s;
    say("leave");
}
static void pointer_motion(void* d, struct wl_pointer* p, uint32_t time, wl_fixed_t x, wl_fixed_t y) {
    (void)d;
    (void)p;
    (void)time;
    // Button events carry no position, so motion is remembered silently here for pointer_button to
    // print.
    pointer_x = wl_fixed_to_double(x), pointer_y = wl_fixed_to_double(y);
}
static void pointer_button(void* d, struct wl_pointer* p, uint32_t serial, uint32_t time, uint32_t button,
                           uint32_t state) {
    (void)d;
    (void)p;
    (void)serial;
    (void)time;
    say("%s %u %.0f %.0f", state == WL_POINTER_BUTTON_STATE_PRESSED ? "press" : "release", button, pointer_x,
        pointer_y);
}
static void pointer_axis(void* d, struct wl_pointer* p, uint32_t time, uint32_t axis, wl_fixed_t value) {
    (void)d;
    (void)p;
    (void)time;
    (void)axis;
    (void)value;
}
// Handlers not named here stay NULL, and libwayland aborts when an event meets a NULL handler.
// That holds because the seat is bound at version 1, whose pointer sends just these five events.
static const struct wl_pointer_listener pointer_listener = {.enter = pointer_enter,
                                                            .leave = pointer_leave,
                                                            .motion = pointer_motion,
                                                            .button = pointer_button,
                                                            .axis = pointer_axis};

static void key_map(void* d, struct wl_keyboard* k, uint32_t format, int fd, uint32_t size) {
    (void)d;
    (void)k;
    (void)format;
    (void)size;
    // The descriptor is ours once received, and each keymap event brings a new one. The map itself
    // is not needed, since keys are logged by raw code.
    close(fd);
}
static void key_enter(void* d, struct wl_keyboard* k, uint32_t serial, struct wl_surface* s, struct wl_array* keys) {
    (void)d;
    (void)k;
    (void)serial;
    (void)s;
    (void)keys;
    say("keyboard enter");
}
static void key_leave(void* d, struct wl_keyboard* k, uint32_t serial, struct wl_surface* s) {
    (void)d;
    (void)k;
    (void)serial;
    (void)s;
    say("keyboard leave");
}
static void key_key(void* d, struct wl_keyboard* k, uint32_t serial, uint32_t time, uint32_t key, uint32_t state) {
    (void)d;
    (void)k;
    (void)serial;
    (void)time;
    if (state == WL_KEYBOARD_KEY_STATE_PRESSED) say("key %u", key);
}
static void key_modifiers(void* d, struct wl_keyboard* k, uint32_t serial, uint32_t depressed, uint32_t latched,
                          uint32_t locked, uint32_t group) {
    (void)d;
    (void)k;
    (void)serial;
    (void)depressed;
    (void)latched;
    (void)locked;
    (void)group;
}
static const struct wl_keyboard_listener keyboard_listener = {
    .keymap = key_map, .enter = key_enter, .leave = key_leave, .key = key_key, .modifiers = key_modifiers};

// caps is the full present set, not a change, so it is compared with the devices already held.
// When a virtual pointer goes away its object is destroyed and reset to NULL, which lets a later
// one be picked up again.
static void seat_capabilities(void* d, struct wl_seat* s, uint32_t caps) {
    (void)d;
    if ((caps & WL_SEAT_CAPABILITY_KEYBOARD) && !keyboard) {
        keyboard = wl_seat_get_keyboard(s);
        wl_keyboard_add_listener(keyboard, &keyboard_listener, NULL);
    } else if (!(caps & WL_SEAT_CAPABILITY_KEYBOARD) && keyboard) {
        wl_keyboard_destroy(keyboard);
        keyboard = NULL;
    }
    // The seat gains its pointer only when a (virtual) pointer device exists.
    if ((caps & WL_SEAT_CAPABILITY_POINTER) && !pointer) {
        pointer = wl_seat_get_pointer(s);
        wl_pointer_add_listener(pointer, &pointer_listener, NULL);
    } else if (!(caps & WL_SEAT_CAPABILITY_POINTER) && pointer) {
        wl_pointer_destroy(pointer);
        pointer = NULL;
    }
}
static void seat_name(void* d, struct wl_seat* s, const char* name) {
    (void)d;
    (void)s;
    (void)name;
}
static const struct wl_seat_listener seat_listener = {seat_capabilities, seat_name};

static void global(void* d, struct wl_registry* r, uint32_t name, const char* iface, uint32_t version) {
    (void)d;
    (void)version;
    if (!strcmp(iface, wl_compositor_interface.name)) {
        // Version 4 is the first whose surfaces know damage_buffer, which draw uses.
        compositor = wl_registry_bind(r, name, &wl_compositor_interface, 4);
    } else if (!strcmp(iface, wl_shm_interface.name)) {
        shm = wl_registry_bind(r, name, &wl_shm_interface, 1);
    } else if (!strcmp(iface, xdg_wm_base_interface.name)) {
        wm_base = wl_registry_bind(r, name, &xdg_wm_base_interface, 1);
        xdg_wm_base_add_listener(wm_base, &wm_base_listener, NULL);
    } else if (!strcmp(iface, zwlr_layer_shell_v1_interface.name)) {
        layer_shell = wl_registry_bind(r, name, &zwlr_layer_shell_v1_interface, 1);
    } else if (!strcmp(iface, wl_seat_interface.name) && !seat) {
        seat = wl_registry_bind(r, name, &wl_seat_interface, 1);  // no pointer frames needed
        wl_seat_add_listener(seat, &seat_listener, NULL);
    }
}
static void global_remove(void* d, struct wl_registry* r, uint32_t name) {
    (void)d;
    (void)r;
    (void)name;
}
static const struct wl_registry_listener registry_listener = {global, global_remove};

// Does nothing but set the flag, which is all a handler may do simply. The signal also makes
// select return with EINTR, and that takes the loop back to its condition.
static void on_term(int sig) {
    (void)sig;
    stop = 1;
}

int main(int argc, char** argv) {
    const char* app_id = "wlclient";
    const char* title = "wlclient";
    bool fullscreen = false;
    int panel = 0;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--size") && i + 1 < argc) {
            // "640x480" yields two conversions and passes; "640" yields one and ends in the usage
            // text, before any connection is made.
            if (sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width <= 0 || height <= 0) goto usage;
        } else if (!strcmp(argv[i], "--color") && i + 1 < argc) {
            // The mask keeps the low 24 bits, so FF208040 gives the same colour as 208040.
            colour = (uint32_t)strtoul(argv[++i], NULL, 16) & 0xFFFFFF;
        } else if (!strcmp(argv[i], "--panel") && i + 1 < argc) {
            panel = atoi(argv[++i]);
            if (panel <= 0) goto usage;
        } else if (!strcmp(argv[i], "--fullscreen")) {
            fullscreen = true;
        } else if (!strcmp(argv[i], "--app-id") && i + 1 < argc) {
            app_id = argv[++i];
        } else if (!strcmp(argv[i], "--title") && i + 1 < argc) {
            title = argv[++i];
        } else {
            goto usage;
        }
    }
    struct sigaction sa = {0};
    sa.sa_handler = on_term;
    sigaction(SIGTERM, &sa, NULL);
    sigaction(SIGINT, &sa, NULL);

    display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "wlclient: cannot connect to the compositor (is WAYLAND_DISPLAY set?)\n");
        return 2;
    }
    wl_registry_add_listener(wl_display_get_registry(display), &registry_listener, NULL);
    // The registry announces its globals in reply, and the round trip returns only after global
    // has run for them, so the pointers can be tested below.
    wl_display_roundtrip(display);
    if (!compositor || !shm || !wm_base || (panel && !layer_shell)) {
        fprintf(stderr, "wlclient: the compositor offers no xdg-shell, layer shell or shared memory\n");
        return 2;
    }
    surface = wl_compositor_create_surface(compositor);
    if (panel) {
        layer_surface =
            zwlr_layer_shell_v1_get_layer_surface(layer_shell, surface, NULL, ZWLR_LAYER_SHELL_V1_LAYER_TOP, "panel");
        zwlr_layer_surface_v1_add_listener(layer_surface, &layer_listener, NULL);
        // Width 0 leaves the width to the compositor. The protocol allows that only with both left
        // and right anchored, as the next request does.
        zwlr_layer_surface_v1_set_size(layer_surface, 0, (uint32_t)panel);
        zwlr_layer_surface_v1_set_anchor(layer_surface, ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT |
                                                            ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(layer_surface, panel);
        // The first commit must carry no buffer: it asks for the first configure, and drawing
        // starts from there.
        wl_surface_commit(surface);
        goto run;
    }
    xdg_surface = xdg_wm_base_get_xdg_surface(wm_base, surface);
    xdg_surface_add_listener(xdg_surface, &xdg_surface_listener, NULL);
    toplevel = xdg_surface_get_toplevel(xdg_surface);
    xdg_toplevel_add_listener(toplevel, &toplevel_listener, NULL);
    xdg_toplevel_set_app_id(toplevel, app_id);
    xdg_toplevel_set_title(toplevel, title);
    // Asked for before the first commit, so that the first configure can already carry the
    // full-screen size. NULL leaves the choice of output to the compositor.
    if (fullscreen) xdg_toplevel_set_fullscreen(toplevel, NULL);
    wl_surface_commit(surface);

run:
    while (!stop && !closed) {
        // Dispatch without blocking past a signal: prepare, flush, poll.
        while (wl_display_prepare_read(display) != 0) wl_display_dispatch_pending(display);
        // Acknowledgements and commits made by the callbacks wait in the client's buffer until
        // flushed; sleeping without this could mean waiting for a reply to something never sent.
        wl_display_flush(display);
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(wl_display_get_fd(display), &fds);
        if (select(wl_display_get_fd(display) + 1, &fds, NULL, NULL, NULL) < 0) {
            // A successful prepare_read must be followed by either a read or a cancel, so this
            // path has to cancel before it leaves or starts again.
            wl_display_cancel_read(display);
            if (errno == EINTR) continue;
            break;
        }
        // Reading only moves events from the socket to the queue; the handlers run in the dispatch
        // that follows.
        if (wl_display_read_events(display) < 0) break;
        if (wl_display_dispatch_pending(display) < 0) break;
    }
    say(closed ? "closed" : "stopped");
    wl_display_disconnect(display);
    return 0;
usage:
    fprintf(stderr,
            "usage: wlclient [--size WxH] [--color RRGGBB] [--fullscreen] [--app-id ID] [--title TITLE]\n"
            "       wlclient --panel HEIGHT [--color RRGGBB]\n");
    return 2;
}
