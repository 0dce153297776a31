#pragma once
// libwayland-client, xkbcommon, fontconfig and FreeType, opened at run time: a run on
// X11 maps none of them (a megabyte of pages and three milliseconds at start). The
// client library when the backend is asked for (Offered, CreatePlatform) or created,
// xkbcommon when it is created, fontconfig and FreeType when text is first needed.
// The wl_* functions the code and the protocol glue call are ours (Libraries.cpp),
// forwarding to the library's; the core interfaces are generated into the program.
// Internal to platform/wayland.
#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <wayland-client-core.h>
#include <xkbcommon/xkbcommon.h>

#include <string>

namespace pw::wayland {

// The client functions the program and the glue call, but for wl_proxy_marshal_flags,
// which Libraries.cpp makes of wl_proxy_marshal_array_flags.
#define PW_WL_FUNCTIONS(X)                                                                                       \
    X(wl_display_connect)                                                                                        \
    X(wl_display_disconnect)                                                                                     \
    X(wl_display_get_fd) X(wl_display_dispatch_pending) X(wl_display_flush) X(wl_display_roundtrip)              \
        X(wl_display_prepare_read) X(wl_display_read_events) X(wl_display_cancel_read) X(wl_display_get_error)   \
            X(wl_proxy_marshal_array_flags) X(wl_proxy_add_listener) X(wl_proxy_get_version) X(wl_proxy_destroy) \
                X(wl_proxy_set_user_data) X(wl_proxy_get_user_data) X(wl_proxy_get_class)
#define PW_LIB_POINTER(name) decltype(&::name) name = nullptr;
struct WaylandClientLibrary {
    PW_WL_FUNCTIONS(PW_LIB_POINTER)
};

// Opens `library` and takes the client functions from it into `out`. False, with the
// reason in `why`, when it cannot be opened or lacks one of them.
bool OpenWaylandClient(const char* library, WaylandClientLibrary& out, std::string* why);

// The program's client library, opened once (later calls say what the first found):
// libwayland-client.so.0, or the one PINEWICK_TEST_WAYLAND_CLIENT names (the end-to-end
// tests name one that does not exist, to see the program fall back to X11). Until it
// said true nothing of Wayland may be called.
bool LoadWaylandClient(std::string* why);

#define PW_XKB_FUNCTIONS(X)       \
    X(xkb_context_new)            \
    X(xkb_keymap_new_from_string) \
    X(xkb_keymap_unref) X(xkb_state_new) X(xkb_state_unref) X(xkb_state_key_get_one_sym) X(xkb_state_update_mask)
struct XkbLibrary {
    PW_XKB_FUNCTIONS(PW_LIB_POINTER)
};
// Opens xkbcommon (once); false with the reason in `why` when it cannot.
bool LoadXkb(std::string* why);
const XkbLibrary& Xkb();  // after LoadXkb said true

#define PW_FC_FUNCTIONS(X)                                                                                     \
    X(FcInit)                                                                                                  \
    X(FcPatternCreate)                                                                                         \
    X(FcPatternDestroy) X(FcPatternAddString) X(FcPatternAddDouble) X(FcPatternAddInteger) X(FcPatternAddBool) \
        X(FcPatternAddLangSet) X(FcPatternGetString) X(FcPatternGetInteger) X(FcLangSetCreate) X(FcLangSetAdd) \
            X(FcLangSetDestroy) X(FcConfigSubstitute) X(FcDefaultSubstitute) X(FcFontMatch)
#define PW_FT_FUNCTIONS(X) \
    X(FT_Init_FreeType) X(FT_Done_FreeType) X(FT_New_Face) X(FT_Done_Face) X(FT_Set_Pixel_Sizes) X(FT_Load_Char)
struct FontLibrary {
    PW_FC_FUNCTIONS(PW_LIB_POINTER)
    PW_FT_FUNCTIONS(PW_LIB_POINTER)
#undef PW_LIB_POINTER
};
// fontconfig and FreeType, opened at the first call; ends the program with a line on
// stderr (status 127) when they cannot be.
const FontLibrary& Fonts();

}  // namespace pw::wayland
