/*
 * Opens the shared libraries at run time and hands out their functions as tables of pointers. The
 * function lists drive the work: one macro expanded over a list declares the pointers of a table,
 * and another fetches each by its own name through Open and Take. The loaders fill their tables
 * once and keep the result, good or bad. The extern "C" functions at the end pass calls on through
 * gClient, so LoadWaylandClient has to succeed before they are called.
 */
#include "platform/wayland/Libraries.h"

#include <dlfcn.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// Every interface of the protocols the program speaks (the list is made from their
// descriptions at configure time): a request's arguments are read by its signature.
extern "C" {
#define PW_INTERFACE(name) extern const struct wl_interface name##_interface;
#include "interfaces.inc"
#undef PW_INTERFACE
}

namespace pw::wayland {

namespace {

WaylandClientLibrary gClient;  // the program's, once LoadWaylandClient said true
XkbLibrary gXkb;

// RTLD_NOW makes an unresolved symbol fail here and not at a later call, and RTLD_LOCAL keeps the
// library's wl_* names from mixing with the functions of the same names defined below.
void* Open(const char* library, std::string* why) {
    void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle && why) {
        // dlerror clears its message when read, so it is called once and the text kept.
        const char* text = dlerror();
        const std::string error = text ? text : "";
        // dlerror names the library as a rule; where it does not, we do.
        *why = error.find(library) != std::string::npos ? error : std::string("cannot open ") + library + ": " + error;
    }
    return handle;
}

// The cast takes its type from the pointer being filled, so each signature follows the library's
// header; on failure fn is left null.
template <typename F>
bool Take(void* handle, const char* library, F& fn, const char* name, std::string* why) {
    fn = reinterpret_cast<F>(dlsym(handle, name));
    if (!fn && why) *why = std::string(library) + " has no " + name;
    return fn != nullptr;
}

const wl_interface* const kInterfaces[] = {
#define PW_INTERFACE(name) &name##_interface,
#include "interfaces.inc"
#undef PW_INTERFACE
};

// A proxy's interface, by its name: the one we gave it, or libwayland's own (the display's).
const wl_interface* InterfaceOf(wl_proxy* proxy) {
    // Comparing name pointers first is cheap; the second pass compares the text, for an interface
    // structure that is another copy of one in the list. Null means that neither pass found it.
    const char* name = gClient.wl_proxy_get_class(proxy);
    for (const wl_interface* i : kInterfaces)
        if (i->name == name) return i;
    for (const wl_interface* i : kInterfaces)
        if (std::strcmp(i->name, name) == 0) return i;
    return nullptr;
}

[[noreturn]] void Unusable(const char* library, const std::string& why) {
    std::fprintf(stderr, "pinewick: cannot open %s, which the menus and dialogs need: %s\n", library, why.c_str());
    std::exit(127);
}

}  // namespace

// Takes `name` from the open `handle` into lib.name, else closes it and fails.
#define PW_TAKE(name) \
    if (!Take(handle, library, lib.name, #name, why)) return dlclose(handle), false;

bool OpenWaylandClient(const char* library, WaylandClientLibrary& out, std::string* why) {
    void* handle = Open(library, why);
    if (!handle) return false;
    // PW_TAKE may return from the middle of the list, so the pointers gather in a local table and
    // out changes only when every one was found.
    WaylandClientLibrary lib;
    PW_WL_FUNCTIONS(PW_TAKE)
    out = lib;
    return true;  // the library stays open for the rest of the run
}

bool LoadWaylandClient(std::string* why) {
    // Declared before loaded, whose initialiser writes the reason here; both last for the run, so
    // a failed attempt is not repeated.
    static std::string failed;
    static const bool loaded = [] {
        const char* test = std::getenv("PINEWICK_TEST_WAYLAND_CLIENT");
        // An empty variable counts as unset.
        return OpenWaylandClient(test && *test ? test : "libwayland-client.so.0", gClient, &failed);
    }();
    if (!loaded && why) *why = failed;
    return loaded;
}

bool LoadXkb(std::string* reason) {
    static std::string failed;
    static const bool loaded = [] {
        // PW_TAKE uses handle, library, lib and why by name, so the lambda has to have them all in
        // scope.
        const char* library = "libxkbcommon.so.0";
        std::string* why = &failed;
        void* handle = Open(library, why);
        if (!handle) return false;
        XkbLibrary lib;
        PW_XKB_FUNCTIONS(PW_TAKE)
        gXkb = lib;
        return true;
    }();
    if (!loaded && reason) *reason = failed;
    return loaded;
}

const XkbLibrary& Xkb() { return gXkb; }

const FontLibrary& Fonts() {
    // The lambda runs on the first call only. There is no failed state to report: Unusable exits,
    // so a returned table has every pointer set.
    static const FontLibrary fonts = [] {
        FontLibrary lib;
        std::string why;
        auto open = [&](const char* library) {
            void* handle = Open(library, &why);
            if (!handle) Unusable(library, why);
            return handle;
        };
        void* fc = open("libfontconfig.so.1");
        void* ft = open("libfreetype.so.6");
#define PW_TAKE_FROM(handle, library, name) \
    if (!Take(handle, library, lib.name, #name, &why)) Unusable(library, why);
#define PW_TAKE_FC(name) PW_TAKE_FROM(fc, "libfontconfig.so.1", name)
#define PW_TAKE_FT(name) PW_TAKE_FROM(ft, "libfreetype.so.6", name)
        PW_FC_FUNCTIONS(PW_TAKE_FC)
        PW_FT_FUNCTIONS(PW_TAKE_FT)
        return lib;
    }();
    return fonts;
}

}  // namespace pw::wayland

// The client functions as the program and the protocol glue call them.
using pw::wayland::gClient;
extern "C" {

wl_display* wl_display_connect(const char* name) { return gClient.wl_display_connect(name); }
void wl_display_disconnect(wl_display* d) { gClient.wl_display_disconnect(d); }
int wl_display_get_fd(wl_display* d) { return gClient.wl_display_get_fd(d); }
int wl_display_dispatch_pending(wl_display* d) { return gClient.wl_display_dispatch_pending(d); }
int wl_display_flush(wl_display* d) { return gClient.wl_display_flush(d); }
int wl_display_roundtrip(wl_display* d) { return gClient.wl_display_roundtrip(d); }
int wl_display_prepare_read(wl_display* d) { return gClient.wl_display_prepare_read(d); }
int wl_display_read_events(wl_display* d) { return gClient.wl_display_read_events(d); }
void wl_display_cancel_read(wl_display* d) { gClient.wl_display_cancel_read(d); }
int wl_display_get_error(wl_display* d) { return gClient.wl_display_get_error(d); }
int wl_proxy_add_listener(wl_proxy* p, void (**implementation)(void), void* data) {
    return gClient.wl_proxy_add_listener(p, implementation, data);
}
uint32_t wl_proxy_get_version(wl_proxy* p) { return gClient.wl_proxy_get_version(p); }
void wl_proxy_destroy(wl_proxy* p) { gClient.wl_proxy_destroy(p); }
void wl_proxy_set_user_data(wl_proxy* p, void* data) { gClient.wl_proxy_set_user_data(p, data); }
void* wl_proxy_get_user_data(wl_proxy* p) { return gClient.wl_proxy_get_user_data(p); }
const char* wl_proxy_get_class(wl_proxy* p) { return gClient.wl_proxy_get_class(p); }
wl_proxy* wl_proxy_marshal_array_flags(wl_proxy* p, uint32_t opcode, const wl_interface* interface, uint32_t version,
                                       uint32_t flags, wl_argument* args) {
    return gClient.wl_proxy_marshal_array_flags(p, opcode, interface, version, flags, args);
}

// The arguments gathered by the request's signature, as libwayland's own does.
wl_proxy* wl_proxy_marshal_flags(wl_proxy* p, uint32_t opcode, const wl_interface* interface, uint32_t version,
                                 uint32_t flags, ...) {
    const wl_interface* of = pw::wayland::InterfaceOf(p);
    // The opcode indexes the method table below, so it is checked first; without a signature there
    // is no way to tell how many arguments were passed or of what types.
    if (!of || opcode >= static_cast<uint32_t>(of->method_count)) {
        std::fprintf(stderr, "pinewick: no request %u of the Wayland interface %s\n", opcode,
                     gClient.wl_proxy_get_class(p));
        std::abort();
    }
    constexpr int kMaxArguments = 20;  // WL_CLOSURE_MAX_ARGS
    wl_argument args[kMaxArguments] = {};
    int n = 0;
    va_list ap;
    va_start(ap, flags);
    // Only letters that stand for an argument advance n: "2u?o" skips the 2, puts the unsigned
    // value in args[0], skips the question mark and puts the object in args[1]. The bound on n
    // keeps the writes inside args.
    for (const char* s = of->methods[opcode].signature; *s && n < kMaxArguments; ++s) {
        switch (*s) {
            case 'i':
                args[n++].i = va_arg(ap, int32_t);
                break;
            case 'u':
                args[n++].u = va_arg(ap, uint32_t);
                break;
            case 'f':
                args[n++].f = va_arg(ap, wl_fixed_t);
                break;
            case 's':
                args[n++].s = va_arg(ap, const char*);
                break;
            // A new object's place in the list is passed as a pointer too, a null one from the
            // generated glue, since libwayland fills in the id when it makes the proxy.
            case 'o':
            case 'n':
                args[n++].o = va_arg(ap, wl_object*);
                break;
            case 'a':
                args[n++].a = va_arg(ap, wl_array*);
                break;
            case 'h':
                args[n++].h = va_arg(ap, int32_t);
                break;
            default:
                break;  // a version ("2u") or nullable ("?s") mark
        }
    }
    va_end(ap);
    return gClient.wl_proxy_marshal_array_flags(p, opcode, interface, version, flags, args);
}

}  // extern "C"
