/*
 * Puts the program's icon in a desktop tray over D-Bus, as a StatusNotifierItem with its menu
 * served through dbusmenu. The part in namespace sni needs no bus: it picks the bus address,
 * orders pixel bytes and turns a menu model into a numbered tree. Below it, libdbus is opened at
 * run time, and small writer and reader classes wrap its message iterators. show() connects and
 * registers with the watcher; after that dispatch() must be called when the socket has data, and
 * it feeds each message through Filter to the method, property or signal handlers. Client
 * callbacks asked for by a message are queued and run after the messages are answered, except the
 * menu callback, which runs while a request is handled.
 */
#include "platform/os/posix/StatusNotifier.h"

#include <dbus/dbus.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <set>

namespace pw::posix {

// Turns an icon drawn on a background colour into ARGB. A pixel equal to the surface's background
// becomes fully transparent (0), and any other gets full alpha, so 0x112233 becomes 0xFF112233. A
// surface without area gives a pixmap of no pixels, which show() drops.
TrayPixmap TrayPixmapOf(const Surface& icon) {
    TrayPixmap p;
    if (icon.width() <= 0 || icon.height() <= 0) return p;
    p.width = icon.width();
    p.height = icon.height();
    p.argb.reserve(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height));
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const std::uint32_t rgb = icon.pixel(x, y);
            p.argb.push_back(rgb == icon.background() ? 0u : 0xFF000000u | (rgb & 0xFFFFFFu));
        }
    return p;
}

// --- the pure parts ----------------------------------------------------------
namespace sni {

namespace {

// D-Bus address values keep [-0-9A-Za-z_/.\*] and write every other byte as %XX.
std::string EscapeAddressValue(const std::string& value) {
    // The loop takes each byte as unsigned char: a signed one past 0x7F would be a negative
    // argument to isalnum and a negative index into this table.
    static const char* hex = "0123456789abcdef";
    std::string out;
    for (unsigned char c : value) {
        if (std::isalnum(c) || std::strchr("-_/.\\*", c)) {
            out += static_cast<char>(c);
        } else {
            // The high four bits come first, then the low four: a space, 0x20, becomes %20.
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// With a start position of 0, rfind can match at the beginning only, so this is a prefix test.
bool IsAutolaunch(const std::string& entry) { return entry.rfind("autolaunch:", 0) == 0; }

}  // namespace

// Picks the address to connect to, or "" when there is none, which connect() takes as no bus. A
// non-empty environment address decides alone: if all its entries are dropped the result is "",
// and the runtime folder is not tried.
std::string SessionBusAddress(const char* envAddress, const char* runtimeDir) {
    if (envAddress && *envAddress) {
        // A list tried in turn: keep every entry but those that would start a bus.
        std::string kept, entry;
        // For example "autolaunch:;unix:path=/tmp/b" gives "unix:path=/tmp/b". Empty entries are
        // dropped too, and the separator is put back only between entries that were kept.
        const std::string all = envAddress;
        std::size_t start = 0;
        // start may equal the size, after a trailing ';': substr then yields an empty entry. The
        // last entry sets end to the size, so start passes it and the loop ends.
        while (start <= all.size()) {
            std::size_t end = all.find(';', start);
            if (end == std::string::npos) end = all.size();
            entry = all.substr(start, end - start);
            if (!entry.empty() && !IsAutolaunch(entry)) kept += (kept.empty() ? "" : ";") + entry;
            start = end + 1;
        }
        return kept;
    }
    // The usual place of a user's bus is used only when the folder is an absolute path and a
    // socket is really there. A missing or different kind of file leads to "" and not to a
    // connection attempt.
    if (runtimeDir && *runtimeDir == '/') {
        const std::string path = std::string(runtimeDir) + "/bus";
        struct stat st {};
        if (stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return "unix:path=" + EscapeAddressValue(path);
    }
    return "";
}

// Writes each pixel as the bytes A, R, G, B whatever the byte order of the machine: 0xFF112233
// becomes FF 11 22 33. Shifting does this, where copying the memory would reverse the bytes on a
// little-endian processor.
std::vector<std::uint8_t> NetworkOrder(const std::vector<std::uint32_t>& argb) {
    std::vector<std::uint8_t> out;
    out.reserve(argb.size() * 4);
    for (std::uint32_t p : argb) {
        out.push_back(static_cast<std::uint8_t>(p >> 24));
        out.push_back(static_cast<std::uint8_t>(p >> 16));
        out.push_back(static_cast<std::uint8_t>(p >> 8));
        out.push_back(static_cast<std::uint8_t>(p));
    }
    return out;
}

namespace {

// Model ids up to here map to id + 1; larger ones, like separators, get fresh ids.
constexpr int kDirectIds = 1 << 30;
constexpr int kMaxDepth = 32;  // submenus deeper than any menu of the program

// These three fill the members of a MenuValue in order: type, text, flag, number. WriteValue reads
// just the member the type names, so the others hold neutral values.
MenuValue Str(std::string s) { return {MenuValue::Type::Text, std::move(s), false, 0}; }
MenuValue Bool(bool b) { return {MenuValue::Type::Flag, "", b, 0}; }
MenuValue Int(std::int32_t i) { return {MenuValue::Type::Number, "", false, i}; }

// The length of the well-formed UTF-8 sequence at s[i] (no overlong form, surrogate
// or code point past U+10FFFF), 0 when there is none: the bus refuses any other.
std::size_t Utf8Length(const std::string& s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned c = at(i);
    // A zero byte counts as malformed, since a D-Bus string cannot hold one; Label then writes a
    // replacement character for it.
    if (c < 0x80) return c ? 1 : 0;
    // The lead byte gives the length. 0xC0 and 0xC1 could only begin overlong forms and anything
    // past 0xF4 would exceed U+10FFFF, so these have no length, and neither has a stray
    // continuation byte.
    const std::size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // The length is checked before any following byte is read, so a sequence cut off at the end of
    // the string is refused without reading past it.
    if (n == 0 || i + n > s.size()) return 0;
    for (std::size_t k = 1; k < n; ++k)
        if ((at(i + k) & 0xC0) != 0x80) return 0;
    // Four lead bytes narrow the range of the second byte: after E0 or F0 a low one would be
    // overlong, after ED a high one would be a surrogate, after F4 a high one would pass U+10FFFF.
    // For instance ED A0 80 is U+D800 and gives 0.
    const unsigned c1 = at(i + 1);
    if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 > 0x9F) || (c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 > 0x8F))
        return 0;
    return n;
}

// dbusmenu labels take '_' before the access key: a caption's own underscores double.
// Bytes that are not UTF-8 become U+FFFD.
std::string Label(const std::string& caption) {
    // "a_b" becomes "a__b". A malformed sequence is replaced byte by byte, so the two bytes E2 82
    // at the end of a caption give two replacement characters, and reading resumes at the next
    // byte that starts a valid sequence.
    std::string out;
    for (std::size_t i = 0; i < caption.size();) {
        const std::size_t n = Utf8Length(caption, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
            continue;
        }
        out.append(caption, i, n);
        if (caption[i] == '_') out += '_';
        i += n;
    }
    return out;
}

// The first pass over the menu: finds the largest id that idFor can give out directly, so that
// fresh ids can start above it. The test for a direct id has to stay the same as the one in
// Builder::idFor, and the depth limit the same as in add; otherwise a fresh id could take the
// number of a later item.
void NoteDirectIds(const std::vector<MenuItemModel>& items, int depth, std::set<std::int32_t>& seen,
                   std::int32_t& max) {
    if (depth > kMaxDepth) return;
    for (const MenuItemModel& item : items) {
        if (item.id >= 0 && item.id < kDirectIds && !item.separator && item.children.empty())
            max = std::max(max, static_cast<std::int32_t>(item.id + 1));
        NoteDirectIds(item.children, depth + 1, seen, max);
    }
}

// The second pass: makes the nodes and hands out ids, each used once in a tree. Id 0 belongs to
// the root in dbusmenu, so it is taken from the start, and model id 0 becomes 1.
struct Builder {
    std::set<std::int32_t> used{0};
    std::int32_t next = 1;

    // A plain item gets its model id plus one, so that its number stays the same when other
    // entries come and go. Separators, submenus, ids out of range and the second item with the
    // same model id get the next free number. With plain ids 5 and 7 and a separator between them,
    // the numbers are 6, 9 and 8, since next starts at 9.
    std::int32_t idFor(const MenuItemModel& item) {
        if (item.id >= 0 && item.id < kDirectIds && !item.separator && item.children.empty() &&
            used.insert(item.id + 1).second)
            return item.id + 1;
        while (!used.insert(next).second) ++next;
        // next itself is not advanced here: it is now in the used set, so the next call steps over
        // it.
        return next;
    }

    // Appends a node for each item to the parent, in menu order. Properties at their dbusmenu
    // default, such as enabled or unchecked, are left out. Past the depth limit the items are
    // dropped, which also bounds the recursion here and in the functions that walk the tree later.
    void add(MenuNode& parent, const std::vector<MenuItemModel>& items, int depth) {
        if (depth > kMaxDepth) return;
        for (const MenuItemModel& item : items) {
            MenuNode node;
            node.id = idFor(item);
            if (item.separator) {
                node.props.emplace_back("type", Str("separator"));
            } else {
                node.props.emplace_back("label", Str(Label(item.caption)));
                if (!item.enabled) node.props.emplace_back("enabled", Bool(false));
                if (!item.children.empty()) {
                    node.props.emplace_back("children-display", Str("submenu"));
                    add(node, item.children, depth + 1);
                } else {
                    if (item.checked) {
                        node.props.emplace_back("toggle-type", Str("checkmark"));
                        node.props.emplace_back("toggle-state", Int(1));
                    }
                    // Only an enabled entry without children takes a model id. event() refuses a
                    // click on a node whose modelId is negative.
                    if (item.enabled && item.id >= 0) node.modelId = item.id;
                }
            }
            parent.children.push_back(std::move(node));
        }
    }
};

}  // namespace

// Builds the tree in two passes: the direct ids have to be known in full before the first fresh
// one is given, because a separator may stand before the item whose number it would otherwise
// take.
MenuNode BuildMenuTree(const MenuModel& model) {
    Builder b;
    std::set<std::int32_t> seen;
    std::int32_t maxDirect = 0;
    NoteDirectIds(model.items, 0, seen, maxDirect);
    b.next = maxDirect + 1;
    MenuNode root;
    root.props.emplace_back("children-display", Str("submenu"));
    b.add(root, model.items, 0);
    return root;
}

// Searches depth first, the node itself before its children. The result points into the given
// tree, so it is valid only until that tree is changed or replaced, as refreshMenu() does.
const MenuNode* FindMenuNode(const MenuNode& root, std::int32_t id) {
    if (root.id == id) return &root;
    for (const MenuNode& child : root.children)
        if (const MenuNode* found = FindMenuNode(child, id)) return found;
    return nullptr;
}

// Copies a node as GetLayout asks for it. Depth 0 gives the node alone, 1 adds its children, and a
// negative depth takes the whole subtree and stays -1 on the way down. An empty list of names
// keeps every property; otherwise only the named ones are copied.
MenuNode LayoutOf(const MenuNode& node, std::int32_t depth, const std::vector<std::string>& names) {
    MenuNode out;
    out.id = node.id;
    out.modelId = node.modelId;
    for (const auto& prop : node.props) {
        bool wanted = names.empty();
        for (const std::string& name : names) wanted = wanted || name == prop.first;
        if (wanted) out.props.push_back(prop);
    }
    if (depth != 0)
        for (const MenuNode& child : node.children)
            out.children.push_back(LayoutOf(child, depth < 0 ? -1 : depth - 1, names));
    return out;
}

}  // namespace sni

// --- libdbus, opened when first needed ----------------------------------------
namespace {

// The libdbus functions the code calls, listed once and expanded twice: into the pointers of Api
// and into the lookups of LoadApi. A further function has to be added here before it can be called
// through an Api.
#define PW_DBUS_FUNCTIONS(X)                  \
    X(dbus_error_init)                        \
    X(dbus_error_free)                        \
    X(dbus_error_is_set)                      \
    X(dbus_connection_open_private)           \
    X(dbus_connection_close)                  \
    X(dbus_connection_unref)                  \
    X(dbus_connection_set_exit_on_disconnect) \
    X(dbus_connection_get_unix_fd)            \
    X(dbus_connection_read_write)             \
    X(dbus_connection_dispatch)               \
    X(dbus_connection_get_is_connected)       \
    X(dbus_connection_add_filter)             \
    X(dbus_connection_send)                   \
    X(dbus_connection_flush)                  \
    X(dbus_bus_register)                      \
    X(dbus_bus_request_name)                  \
    X(dbus_bus_name_has_owner)                \
    X(dbus_bus_add_match)                     \
    X(dbus_message_new_method_call)           \
    X(dbus_message_new_method_return)         \
    X(dbus_message_new_error)                 \
    X(dbus_message_new_signal)                \
    X(dbus_message_unref)                     \
    X(dbus_message_get_type)                  \
    X(dbus_message_get_path)                  \
    X(dbus_message_get_interface)             \
    X(dbus_message_get_member)                \
    X(dbus_message_get_sender)                \
    X(dbus_message_get_signature)             \
    X(dbus_message_get_no_reply)              \
    X(dbus_message_get_reply_serial)          \
    X(dbus_message_iter_init)                 \
    X(dbus_message_iter_init_append)          \
    X(dbus_message_iter_get_arg_type)         \
    X(dbus_message_iter_get_basic)            \
    X(dbus_message_iter_next)                 \
    X(dbus_message_iter_recurse)              \
    X(dbus_message_iter_open_container)       \
    X(dbus_message_iter_close_container)      \
    X(dbus_message_iter_append_basic)         \
    X(dbus_message_iter_append_fixed_array)

// Each pointer takes its type from the declaration in the libdbus header. decltype does not use
// the function itself, so the program does not have to be linked with the library.
struct Api {
#define PW_DBUS_POINTER(f) decltype(&::f) f = nullptr;
    PW_DBUS_FUNCTIONS(PW_DBUS_POINTER)
#undef PW_DBUS_POINTER
};

// Opens the library at the first call and gives the same answer from then on, a failure included.
// One absent function makes the whole result null, so callers need not test single pointers. The
// library stays open because the pointers lead into it.
const Api* LoadApi() {
    static const Api* api = []() -> const Api* {
        void* lib = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
        if (!lib) return nullptr;
        static Api loaded;
        bool complete = true;
#define PW_DBUS_LOAD(f)                                          \
    loaded.f = reinterpret_cast<decltype(&::f)>(dlsym(lib, #f)); \
    complete = complete && loaded.f;
        PW_DBUS_FUNCTIONS(PW_DBUS_LOAD)
#undef PW_DBUS_LOAD
        return complete ? &loaded : nullptr;
    }();
    return api;
}

constexpr const char* kWatcher = "org.kde.StatusNotifierWatcher";
constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kMenuInterface = "com.canonical.dbusmenu";
constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* kUnknownInterface = "org.freedesktop.DBus.Error.UnknownInterface";
constexpr const char* kUnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* kReadOnly = "org.freedesktop.DBus.Error.PropertyReadOnly";

// The head leaves the node element open. introspect() adds the interfaces or child nodes and the
// closing tag, so the pieces that follow must not close it themselves.
constexpr const char* kIntrospectHead =
    "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
    " \"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n";
constexpr const char* kIntrospectCommon =
    " <interface name=\"org.freedesktop.DBus.Introspectable\">\n"
    "  <method name=\"Introspect\"><arg name=\"xml\" type=\"s\" direction=\"out\"/></method>\n"
    " </interface>\n"
    " <interface name=\"org.freedesktop.DBus.Properties\">\n"
    "  <method name=\"Get\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" direction=\"out\"/></method>\n"
    "  <method name=\"GetAll\"><arg name=\"interface\" type=\"s\" direction=\"in\"/>"
    "<arg name=\"values\" type=\"a{sv}\" direction=\"out\"/></method>\n"
    " </interface>\n";
// This text tells the desktop what the item offers. Its properties have to agree with itemProps
// and writeItemProperty, its methods with itemMethod, and the argument types with the signatures
// tested there.
constexpr const char* kIntrospectItem =
    " <interface name=\"org.kde.StatusNotifierItem\">\n"
    "  <property name=\"Category\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Id\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Title\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"WindowId\" type=\"i\" access=\"read\"/>\n"
    "  <property name=\"IconThemePath\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"IconName\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"IconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "  <property name=\"OverlayIconName\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"OverlayIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "  <property name=\"AttentionIconName\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"AttentionIconPixmap\" type=\"a(iiay)\" access=\"read\"/>\n"
    "  <property name=\"AttentionMovieName\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"ToolTip\" type=\"(sa(iiay)ss)\" access=\"read\"/>\n"
    "  <property name=\"ItemIsMenu\" type=\"b\" access=\"read\"/>\n"
    "  <property name=\"Menu\" type=\"o\" access=\"read\"/>\n"
    "  <method name=\"ContextMenu\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "  <method name=\"Activate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "  <method name=\"SecondaryActivate\"><arg name=\"x\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"y\" type=\"i\" direction=\"in\"/></method>\n"
    "  <method name=\"Scroll\"><arg name=\"delta\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"orientation\" type=\"s\" direction=\"in\"/></method>\n"
    "  <signal name=\"NewTitle\"/>\n  <signal name=\"NewIcon\"/>\n  <signal name=\"NewAttentionIcon\"/>\n"
    "  <signal name=\"NewOverlayIcon\"/>\n  <signal name=\"NewToolTip\"/>\n"
    "  <signal name=\"NewStatus\"><arg name=\"status\" type=\"s\"/></signal>\n"
    " </interface>\n";
// The same contract for the menu: menuProps, writeMenuProperty and menuMethod have to agree with
// it in names and signatures.
constexpr const char* kIntrospectMenu =
    " <interface name=\"com.canonical.dbusmenu\">\n"
    "  <property name=\"Version\" type=\"u\" access=\"read\"/>\n"
    "  <property name=\"TextDirection\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"Status\" type=\"s\" access=\"read\"/>\n"
    "  <property name=\"IconThemePath\" type=\"as\" access=\"read\"/>\n"
    "  <method name=\"GetLayout\"><arg name=\"parentId\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"recursionDepth\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"propertyNames\" type=\"as\" direction=\"in\"/>"
    "<arg name=\"revision\" type=\"u\" direction=\"out\"/>"
    "<arg name=\"layout\" type=\"(ia{sv}av)\" direction=\"out\"/></method>\n"
    "  <method name=\"GetGroupProperties\"><arg name=\"ids\" type=\"ai\" direction=\"in\"/>"
    "<arg name=\"propertyNames\" type=\"as\" direction=\"in\"/>"
    "<arg name=\"properties\" type=\"a(ia{sv})\" direction=\"out\"/></method>\n"
    "  <method name=\"GetProperty\"><arg name=\"id\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"name\" type=\"s\" direction=\"in\"/><arg name=\"value\" type=\"v\" direction=\"out\"/></method>\n"
    "  <method name=\"Event\"><arg name=\"id\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"eventId\" type=\"s\" direction=\"in\"/><arg name=\"data\" type=\"v\" direction=\"in\"/>"
    "<arg name=\"timestamp\" type=\"u\" direction=\"in\"/></method>\n"
    "  <method name=\"EventGroup\"><arg name=\"events\" type=\"a(isvu)\" direction=\"in\"/>"
    "<arg name=\"idErrors\" type=\"ai\" direction=\"out\"/></method>\n"
    "  <method name=\"AboutToShow\"><arg name=\"id\" type=\"i\" direction=\"in\"/>"
    "<arg name=\"needUpdate\" type=\"b\" direction=\"out\"/></method>\n"
    "  <method name=\"AboutToShowGroup\"><arg name=\"ids\" type=\"ai\" direction=\"in\"/>"
    "<arg name=\"updatesNeeded\" type=\"ai\" direction=\"out\"/>"
    "<arg name=\"idErrors\" type=\"ai\" direction=\"out\"/></method>\n"
    "  <signal name=\"ItemsPropertiesUpdated\"><arg name=\"updatedProps\" type=\"a(ia{sv})\"/>"
    "<arg name=\"removedProps\" type=\"a(ias)\"/></signal>\n"
    "  <signal name=\"LayoutUpdated\"><arg name=\"revision\" type=\"u\"/><arg name=\"parent\" type=\"i\"/></signal>\n"
    "  <signal name=\"ItemActivationRequested\"><arg name=\"id\" type=\"i\"/>"
    "<arg name=\"timestamp\" type=\"u\"/></signal>\n"
    " </interface>\n";

// Appends to a message; containers nest on a stack whose iterators do not move.
class Out {
public:
    // The bottom of the stack is the message itself; open() pushes a container on it and close()
    // pops it, so each open needs its close, in reverse order. The message stays the caller's to
    // release.
    Out(const Api& d, DBusMessage* m) : d_(d) { d_.dbus_message_iter_init_append(m, &stack_.emplace_back()); }
    bool ok() const { return ok_; }
    // The append comes before "&& ok_", so it is tried whatever happened before, and once a write
    // has failed ok_ stays false. Callers can write a whole message and test ok() once at the end.
    void basic(int type, const void* value) { ok_ = d_.dbus_message_iter_append_basic(&top(), type, value) && ok_; }
    void str(const std::string& s) {
        // For strings and object paths libdbus wants the address of the pointer, not the text
        // itself. The text must be valid UTF-8, which Label sees to for captions.
        const char* p = s.c_str();
        basic(DBUS_TYPE_STRING, &p);
    }
    void path(const char* p) { basic(DBUS_TYPE_OBJECT_PATH, &p); }
    void i32(std::int32_t v) { basic(DBUS_TYPE_INT32, &v); }
    void u32(std::uint32_t v) { basic(DBUS_TYPE_UINT32, &v); }
    void boolean(bool b) {
        // The D-Bus boolean is read as a dbus_bool_t, which is wider than a C++ bool, so the value
        // is widened before its address is passed.
        dbus_bool_t v = b;
        basic(DBUS_TYPE_BOOLEAN, &v);
    }
    void bytes(const std::vector<std::uint8_t>& b) {
        open(DBUS_TYPE_ARRAY, "y");
        const std::uint8_t* p = b.data();
        ok_ = d_.dbus_message_iter_append_fixed_array(&top(), DBUS_TYPE_BYTE, &p, static_cast<int>(b.size())) && ok_;
        close();
    }
    void open(int type, const char* signature) {
        // The parent is taken before the push, because top() would name the new child afterwards.
        // The reference stays good since a deque does not move its elements when one is added at
        // the end.
        DBusMessageIter& parent = top();
        ok_ = d_.dbus_message_iter_open_container(&parent, type, signature, &stack_.emplace_back()) && ok_;
    }
    void close() {
        // The child is copied and popped first, so that top() is the parent which libdbus needs to
        // close it in.
        DBusMessageIter child = stack_.back();
        stack_.pop_back();
        ok_ = d_.dbus_message_iter_close_container(&top(), &child) && ok_;
    }

private:
    DBusMessageIter& top() { return stack_.back(); }
    const Api& d_;
    std::deque<DBusMessageIter> stack_;
    bool ok_ = true;
};

// Reads arguments whose types the message's signature has already been checked for.
class In {
public:
    // An instance begins at the iterator it is given; the other constructor begins at a message's
    // first argument. No read checks the type it meets, so the signature has to be compared before
    // the first read.
    In(const Api& d, DBusMessageIter it) : d_(d), it_(it) {}
    In(const Api& d, DBusMessage* m) : d_(d) { d_.dbus_message_iter_init(m, &it_); }
    bool atEnd() { return d_.dbus_message_iter_get_arg_type(&it_) == DBUS_TYPE_INVALID; }
    std::int32_t i32() {
        dbus_int32_t v = 0;
        d_.dbus_message_iter_get_basic(&it_, &v);
        d_.dbus_message_iter_next(&it_);
        return v;
    }
    // Returns a copy, because the pointer libdbus gives belongs to the message.
    std::string str() {
        const char* p = nullptr;
        d_.dbus_message_iter_get_basic(&it_, &p);
        d_.dbus_message_iter_next(&it_);
        return p ? p : "";
    }
    // Gives a reader for the container at this place and steps this one past it, so the arguments
    // after an array can be read whether or not the array was read to its end.
    In sub() {
        DBusMessageIter child;
        d_.dbus_message_iter_recurse(&it_, &child);
        d_.dbus_message_iter_next(&it_);
        return In(d_, child);
    }
    void skip() { d_.dbus_message_iter_next(&it_); }

private:
    const Api& d_;
    DBusMessageIter it_{};
};

// Each case opens a variant with the signature of its type and the shared close() at the end
// closes it, so a further type must open exactly one container as well.
void WriteValue(Out& o, const sni::MenuValue& v) {
    switch (v.type) {
        case sni::MenuValue::Type::Text:
            o.open(DBUS_TYPE_VARIANT, "s");
            o.str(v.s);
            break;
        case sni::MenuValue::Type::Flag:
            o.open(DBUS_TYPE_VARIANT, "b");
            o.boolean(v.b);
            break;
        case sni::MenuValue::Type::Number:
            o.open(DBUS_TYPE_VARIANT, "i");
            o.i32(v.i);
            break;
    }
    o.close();
}

void WriteProps(Out& o, const sni::MenuNode& n) {
    o.open(DBUS_TYPE_ARRAY, "{sv}");
    for (const auto& [name, value] : n.props) {
        o.open(DBUS_TYPE_DICT_ENTRY, nullptr);
        o.str(name);
        WriteValue(o, value);
        o.close();
    }
    o.close();
}

// Writes a node as (ia{sv}av): id, properties, children. The children go in as variants, since a
// D-Bus signature cannot refer to itself; each variant holds the same structure again, and the two
// closes at the end are for the array and the structure.
void WriteLayout(Out& o, const sni::MenuNode& n) {
    o.open(DBUS_TYPE_STRUCT, nullptr);
    o.i32(n.id);
    WriteProps(o, n);
    o.open(DBUS_TYPE_ARRAY, "v");
    for (const sni::MenuNode& child : n.children) {
        o.open(DBUS_TYPE_VARIANT, "(ia{sv}av)");
        WriteLayout(o, child);
        o.close();
    }
    o.close();
    o.close();
}

void WritePixmaps(Out& o, const std::vector<TrayPixmap>& pixmaps) {
    o.open(DBUS_TYPE_ARRAY, "(iiay)");
    for (const TrayPixmap& p : pixmaps) {
        o.open(DBUS_TYPE_STRUCT, nullptr);
        o.i32(p.width);
        o.i32(p.height);
        o.bytes(sni::NetworkOrder(p.argb));
        o.close();
    }
    o.close();
}

// libdbus gives null for a header field the message does not have, such as the interface of a
// call, so null equals nothing here, not even another null.
bool Is(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

}  // namespace

// --- the item ------------------------------------------------------------------
struct StatusNotifier::Impl {
    // Set by connect() and kept after close(). It may be used only when conn is set, which is also
    // the test for being connected throughout.
    const Api* d = nullptr;
    DBusConnection* conn = nullptr;
    Callbacks cb;
    std::vector<TrayPixmap> pixmaps;
    std::string name;
    bool watcher = false;     // the watcher is on the bus
    bool registered = false;  // and was told of the item (and did not refuse)
    // The serial of the last registration call; Filter compares error replies with it to learn
    // that the watcher refused.
    dbus_uint32_t registerSerial = 0;
    sni::MenuNode tree;
    // False until the desktop has been given a tree on this connection, so that the first build is
    // not counted as a change.
    bool haveTree = false;
    std::uint32_t revision = 1;
    // While dispatching is set, hide() does not close the connection under the running handler; it
    // sets closeAfterDispatch and dispatch() closes at the end.
    bool dispatching = false, closeAfterDispatch = false;
    std::vector<std::function<void()>> after;  // the callbacks a message asked for, run once it is answered

    ~Impl() { close(); }

    // Compares in order as well as in content: the same pixmaps in another order count as a new
    // icon.
    bool samePixmaps(const std::vector<TrayPixmap>& other) const {
        if (other.size() != pixmaps.size()) return false;
        for (std::size_t i = 0; i < other.size(); ++i)
            if (other[i].width != pixmaps[i].width || other[i].height != pixmaps[i].height ||
                other[i].argb != pixmaps[i].argb)
                return false;
        return true;
    }

    // Connects, takes the item's bus name and starts watching for the tray's watcher. False leaves
    // no connection behind, so show() can try again. True does not mean that a watcher exists:
    // without one the connection stays, and signal() registers the item when one arrives.
    bool connect() {
        const std::string address =
            sni::SessionBusAddress(std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"));
        if (address.empty()) return false;
        d = LoadApi();
        if (!d) return false;
        DBusError err;
        d->dbus_error_init(&err);
        // A private connection is shared with no other user of libdbus in the process, so close()
        // can really close it.
        conn = d->dbus_connection_open_private(address.c_str(), &err);
        if (!conn) {
            d->dbus_error_free(&err);
            return false;
        }
        // A bus that goes away must not end the program; dispatch() notices the lost connection
        // and closes it.
        d->dbus_connection_set_exit_on_disconnect(conn, FALSE);
        name = "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1";
        // The order matters: a connection has to be registered with the bus before it may ask for
        // a name. Without queueing, a name that is already taken fails at once rather than leaving
        // the item waiting for it.
        const bool ready = d->dbus_bus_register(conn, &err) &&
                           d->dbus_bus_request_name(conn, name.c_str(), DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) ==
                               DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER &&
                           d->dbus_connection_add_filter(conn, &Impl::Filter, this, nullptr);
        if (ready) {
            // The match is added before the owner is asked for below. A watcher that starts
            // between the two steps is then still reported by a signal; in the other order it
            // could be missed.
            d->dbus_bus_add_match(conn,
                                  "type='signal',sender='org.freedesktop.DBus',interface='org.freedesktop.DBus',"
                                  "member='NameOwnerChanged',arg0='org.kde.StatusNotifierWatcher'",
                                  &err);
        }
        if (!ready || d->dbus_error_is_set(&err)) {
            d->dbus_error_free(&err);
            close();
            return false;
        }
        watcher = d->dbus_bus_name_has_owner(conn, kWatcher, &err);
        d->dbus_error_free(&err);
        return true;
    }

    // Does nothing when already closed, so the destructor and dispatch() can both call it. A
    // private connection has to be closed before its last reference goes. Callbacks waiting in
    // after are kept, and dispatch() still runs them.
    void close() {
        if (!conn) return;
        d->dbus_connection_close(conn);
        d->dbus_connection_unref(conn);
        conn = nullptr;
        watcher = registered = false;
        haveTree = false;
    }

    void registerItem() {
        // Cleared first, so that a message which cannot be made or sent leaves the item
        // unregistered. Once sent, the item counts as registered until an error reply with this
        // serial comes in.
        registered = false;
        DBusMessage* m =
            d->dbus_message_new_method_call(kWatcher, "/StatusNotifierWatcher", kWatcher, "RegisterStatusNotifierItem");
        if (!m) return;
        Out o(*d, m);
        o.str(name);
        // Not waited for: the watcher may well ask the item's properties before it answers.
        if (o.ok() && d->dbus_connection_send(conn, m, &registerSerial)) registered = true;
        d->dbus_message_unref(m);
    }

    // Takes over the caller's reference and releases it whether or not the send worked; libdbus
    // holds its own while the message is queued. A null message, from a constructor that failed,
    // is ignored.
    void send(DBusMessage* m) {
        if (!m) return;
        d->dbus_connection_send(conn, m, nullptr);
        d->dbus_message_unref(m);
    }

    // A caller that asked for no reply gets no error either.
    void error(DBusMessage* call, const char* errorName, const char* text) {
        if (!d->dbus_message_get_no_reply(call)) send(d->dbus_message_new_error(call, errorName, text));
    }

    // Sends the reply `fill` writes, or an error when it could not be written.
    template <class Fill>
    void reply(DBusMessage* call, Fill fill) {
        // fill is not run for a caller that wants no reply, so it may only write the message; work
        // that has to happen in any case belongs before reply().
        if (d->dbus_message_get_no_reply(call)) return;
        DBusMessage* m = d->dbus_message_new_method_return(call);
        if (!m) return;
        Out o(*d, m);
        fill(o);
        if (o.ok()) {
            send(m);
        } else {
            // A half-written reply is thrown away, not sent, and the caller gets an error in its
            // place.
            d->dbus_message_unref(m);
            error(call, "org.freedesktop.DBus.Error.NoMemory", "out of memory");
        }
    }
    void reply(DBusMessage* call) {
        reply(call, [](Out&) {});
    }

    // Builds the menu afresh; true when it differs from the one the desktop had.
    bool refreshMenu() {
        // Without a menu callback the menu is empty. The model is asked for anew at each refresh,
        // so a change in the client shows up when the desktop next asks.
        sni::MenuNode fresh = sni::BuildMenuTree(cb.menu ? cb.menu() : MenuModel{});
        const bool changed = haveTree && !(fresh == tree);
        // The revision grows only with a real change. A first build leaves it alone and returns
        // false, as the desktop holds nothing that could be out of date.
        if (changed) ++revision;
        tree = std::move(fresh);
        haveTree = true;
        return changed;
    }
    const sni::MenuNode& currentMenu() {
        // Deliberately not a refresh once a tree exists: a click or a property request names an id
        // from the layout the desktop already has, and a rebuild might give that number to another
        // item.
        if (!haveTree) refreshMenu();
        return tree;
    }
    void layoutUpdated() {
        DBusMessage* m = d->dbus_message_new_signal(kMenuPath, kMenuInterface, "LayoutUpdated");
        if (!m) return;
        Out o(*d, m);
        o.u32(revision);
        // The parent 0 is the root, so the desktop is told to ask for the whole menu again.
        o.i32(0);
        if (o.ok()) d->dbus_connection_send(conn, m, nullptr);
        d->dbus_message_unref(m);
    }

    // --- properties ---
    bool writeItemProperty(Out& o, const std::string& prop) {
        // Every branch writes exactly one variant, and an unknown name writes nothing and returns
        // false. GetAll relies on this, since a dictionary entry must hold one key and one value.
        auto s = [&](const char* v) {
            o.open(DBUS_TYPE_VARIANT, "s");
            o.str(v);
            o.close();
        };
        if (prop == "Category")
            s("ApplicationStatus");
        else if (prop == "Id")
            s("pinewick");
        else if (prop == "Title")
            s("Pinewick");
        else if (prop == "Status")
            s("Active");
        else if (prop == "IconName")
            s("pinewick");
        else if (prop == "IconThemePath" || prop == "OverlayIconName" || prop == "AttentionIconName" ||
                 prop == "AttentionMovieName")
            s("");
        else if (prop == "WindowId") {
            o.open(DBUS_TYPE_VARIANT, "i");
            o.i32(0);
            o.close();
        } else if (prop == "IconPixmap" || prop == "OverlayIconPixmap" || prop == "AttentionIconPixmap") {
            o.open(DBUS_TYPE_VARIANT, "a(iiay)");
            WritePixmaps(o, prop == "IconPixmap" ? pixmaps : std::vector<TrayPixmap>{});
            o.close();
        } else if (prop == "ToolTip") {
            o.open(DBUS_TYPE_VARIANT, "(sa(iiay)ss)");
            o.open(DBUS_TYPE_STRUCT, nullptr);
            o.str("");
            WritePixmaps(o, {});
            o.str("Pinewick");
            o.str("");
            o.close();
            o.close();
        } else if (prop == "ItemIsMenu") {
            o.open(DBUS_TYPE_VARIANT, "b");
            // False tells the desktop that the item has an action of its own, so that a click can
            // call Activate rather than just open the menu.
            o.boolean(false);
            o.close();
        } else if (prop == "Menu") {
            o.open(DBUS_TYPE_VARIANT, "o");
            o.path(kMenuPath);
            o.close();
        } else {
            return false;
        }
        return true;
    }
    bool writeMenuProperty(Out& o, const std::string& prop) {
        // The branches open the variant and the close() after them ends it; the unknown name
        // returns before that, with nothing opened.
        if (prop == "Version") {
            o.open(DBUS_TYPE_VARIANT, "u");
            o.u32(3);
        } else if (prop == "TextDirection" || prop == "Status") {
            o.open(DBUS_TYPE_VARIANT, "s");
            o.str(prop == "Status" ? "normal" : "ltr");
        } else if (prop == "IconThemePath") {
            o.open(DBUS_TYPE_VARIANT, "as");
            o.open(DBUS_TYPE_ARRAY, "s");
            o.close();
        } else {
            return false;
        }
        o.close();
        return true;
    }

    // Answers the standard property calls for either object; item chooses which list and writer
    // are used. A known member with the wrong signature is reported as wrong arguments, an unknown
    // one as an unknown method.
    void properties(DBusMessage* m, const char* member, const char* sig, bool item) {
        // Get checks names against these lists and GetAll walks them. A name listed here must have
        // a branch in the matching writer, or its dictionary entry would have no value.
        static const char* itemProps[] = {"Category",
                                          "Id",
                                          "Title",
                                          "Status",
                                          "WindowId",
                                          "IconThemePath",
                                          "IconName",
                                          "IconPixmap",
                                          "OverlayIconName",
                                          "OverlayIconPixmap",
                                          "AttentionIconName",
                                          "AttentionIconPixmap",
                                          "AttentionMovieName",
                                          "ToolTip",
                                          "ItemIsMenu",
                                          "Menu"};
        static const char* menuProps[] = {"Version", "TextDirection", "Status", "IconThemePath"};
        const char* own = item ? kItemInterface : kMenuInterface;
        In in(*d, m);
        if (Is(member, "Get") && Is(sig, "ss")) {
            const std::string iface = in.str(), prop = in.str();
            // An empty interface name is accepted as meaning the object's own interface.
            if (!iface.empty() && iface != own) return error(m, kUnknownInterface, "no such interface");
            bool known = false;
            for (const char* p : item ? std::vector<const char*>(std::begin(itemProps), std::end(itemProps))
                                      : std::vector<const char*>(std::begin(menuProps), std::end(menuProps)))
                known = known || prop == p;
            // Checked before reply(), because what the writer returns is not looked at there and
            // an unknown name would send a reply without a value.
            if (!known) return error(m, kUnknownProperty, "no such property");
            reply(m, [&](Out& o) { item ? writeItemProperty(o, prop) : writeMenuProperty(o, prop); });
        } else if (Is(member, "GetAll") && Is(sig, "s")) {
            const std::string iface = in.str();
            if (!iface.empty() && iface != own) return error(m, kUnknownInterface, "no such interface");
            reply(m, [&](Out& o) {
                o.open(DBUS_TYPE_ARRAY, "{sv}");
                auto each = [&](const char* p) {
                    o.open(DBUS_TYPE_DICT_ENTRY, nullptr);
                    o.str(p);
                    item ? writeItemProperty(o, p) : writeMenuProperty(o, p);
                    o.close();
                };
                if (item)
                    for (const char* p : itemProps) each(p);
                else
                    for (const char* p : menuProps) each(p);
                o.close();
            });
        } else if (Is(member, "Set")) {
            error(m, kReadOnly, "the properties are read-only");
        } else if (Is(member, "Get") || Is(member, "GetAll")) {
            error(m, kInvalidArgs, "wrong arguments");
        } else {
            error(m, kUnknownMethod, "no such method");
        }
    }

    void introspect(DBusMessage* m, const char* body) {
        // The body is one or more interface elements, or for the root path the two child nodes.
        std::string xml = std::string(kIntrospectHead) + body + "</node>\n";
        reply(m, [&](Out& o) { o.str(xml); });
    }

    // --- the item's own methods ---
    void itemMethod(DBusMessage* m, const char* member, const char* sig) {
        const bool xy = Is(member, "Activate") || Is(member, "SecondaryActivate") || Is(member, "ContextMenu");
        if (xy && Is(sig, "ii")) {
            In in(*d, m);
            // The two reads are separate initialisers in one declaration, so they run from left to
            // right and x is the first argument. As arguments of one function call their order
            // would be open.
            const int x = in.i32(), y = in.i32();
            // The answer goes out before the client hears of the click: its callback is only
            // queued and runs at the end of dispatch(), so a slow client does not keep the desktop
            // waiting. SecondaryActivate and ContextMenu are answered but do nothing.
            reply(m);
            if (Is(member, "Activate") && cb.activate) after.push_back([this, x, y] { cb.activate(x, y); });
        } else if (Is(member, "Scroll") && Is(sig, "is")) {
            reply(m);
        } else if (xy || Is(member, "Scroll")) {
            error(m, kInvalidArgs, "wrong arguments");
        } else {
            error(m, kUnknownMethod, "no such method");
        }
    }

    // An event on item `id`: false when there is no such item, or it cannot be clicked.
    // A message chooses one item at most: a menu is clicked once.
    bool event(std::int32_t id, const std::string& what, bool& choseOne) {
        // Looks in the tree the desktop was given, without a refresh, so that the id means what it
        // meant when the user clicked.
        const sni::MenuNode* node = sni::FindMenuNode(currentMenu(), id);
        if (!node) return false;
        if (what != "clicked") return true;  // hovered, opened, closed: nothing to do
        // Separators, submenus, disabled entries and the root have no model id to report, so
        // clicking them is an error.
        if (node->modelId < 0) return false;
        const int chosen = node->modelId;
        if (cb.chosen && !choseOne) after.push_back([this, chosen] { cb.chosen(chosen); });
        // Further clicks in the same message still return true, so they are not listed as errors,
        // but they queue no callback.
        choseOne = true;
        return true;
    }

    // A list from the bus, up to a length no menu comes near; false past it.
    static constexpr std::size_t kMaxList = 65536;
    bool readIds(In in, std::vector<std::int32_t>& ids) {
        while (!in.atEnd() && ids.size() <= kMaxList) ids.push_back(in.i32());
        // The loop stops one past the limit: 65536 entries are accepted, and the 65537th makes the
        // result false. The reader is a copy, so the caller's own position does not change.
        return ids.size() <= kMaxList;
    }
    bool readStrings(In in, std::vector<std::string>& out) {
        while (!in.atEnd() && out.size() <= kMaxList) out.push_back(in.str());
        return out.size() <= kMaxList;
    }

    void menuMethod(DBusMessage* m, const char* member, const char* sig) {
        In in(*d, m);
        if (Is(member, "GetLayout") && Is(sig, "iias")) {
            const std::int32_t parent = in.i32(), depth = in.i32();
            std::vector<std::string> names;
            if (!readStrings(in.sub(), names)) return error(m, kInvalidArgs, "too many names");
            // The menu is rebuilt before the lookup, so the layout and the revision in the reply
            // belong together. A change is also signalled, since other parts of the menu may be
            // out of date in the desktop.
            if (refreshMenu()) layoutUpdated();
            const sni::MenuNode* node = sni::FindMenuNode(tree, parent);
            if (!node) return error(m, kInvalidArgs, "no such item");
            const sni::MenuNode layout = sni::LayoutOf(*node, depth, names);
            reply(m, [&](Out& o) {
                o.u32(revision);
                WriteLayout(o, layout);
            });
        } else if (Is(member, "GetGroupProperties") && Is(sig, "aias")) {
            std::vector<std::int32_t> ids;
            std::vector<std::string> names;
            if (!readIds(in.sub(), ids) || !readStrings(in.sub(), names)) return error(m, kInvalidArgs, "too many");
            const sni::MenuNode& root = currentMenu();
            std::vector<sni::MenuNode> found;
            // No ids means every item. The copy is already cut down to the wanted names, so the
            // empty list in the loop keeps what is left. The walk uses a stack in place of
            // recursion, and the items come out in no particular menu order; each carries its id.
            if (ids.empty()) {
                const sni::MenuNode all = sni::LayoutOf(root, -1, names);
                std::vector<const sni::MenuNode*> todo{&all};
                while (!todo.empty()) {
                    const sni::MenuNode* n = todo.back();
                    todo.pop_back();
                    found.push_back(sni::LayoutOf(*n, 0, {}));
                    for (const sni::MenuNode& c : n->children) todo.push_back(&c);
                }
            }
            // An id that is not in the menu is left out of the reply without an error.
            for (std::int32_t id : ids)
                if (const sni::MenuNode* n = sni::FindMenuNode(root, id)) found.push_back(sni::LayoutOf(*n, 0, names));
            reply(m, [&](Out& o) {
                o.open(DBUS_TYPE_ARRAY, "(ia{sv})");
                for (const sni::MenuNode& n : found) {
                    o.open(DBUS_TYPE_STRUCT, nullptr);
                    o.i32(n.id);
                    WriteProps(o, n);
                    o.close();
                }
                o.close();
            });
        } else if (Is(member, "GetProperty") && Is(sig, "is")) {
            const std::int32_t id = in.i32();
            const std::string prop = in.str();
            const sni::MenuNode* n = sni::FindMenuNode(currentMenu(), id);
            if (!n) return error(m, kInvalidArgs, "no such item");
            // The pointer leads into the current tree, which nothing replaces before the reply is
            // written.
            const sni::MenuValue* value = nullptr;
            for (const auto& p : n->props)
                if (p.first == prop) value = &p.second;
            if (!value) return error(m, kUnknownProperty, "the item has no such property");
            reply(m, [&](Out& o) { WriteValue(o, *value); });
        } else if (Is(member, "Event") && Is(sig, "isvu")) {
            const std::int32_t id = in.i32();
            const std::string what = in.str();
            bool choseOne = false;
            if (!event(id, what, choseOne)) return error(m, kInvalidArgs, "no such item to click");
            reply(m);
        } else if (Is(member, "EventGroup") && Is(sig, "a(isvu)")) {
            In events = in.sub();
            std::vector<std::int32_t> errors;
            std::size_t count = 0;
            // Notes how many callbacks were waiting before this message, so that those it adds can
            // be taken back if it proves too long.
            const std::size_t queued = after.size();
            bool choseOne = false;
            while (!events.atEnd() && count <= kMaxList) {
                In e = events.sub();
                const std::int32_t id = e.i32();
                const std::string what = e.str();
                ++count;
                if (!event(id, what, choseOne)) errors.push_back(id);
            }
            if (count > kMaxList) {
                after.resize(queued);
                return error(m, kInvalidArgs, "too many events");
            }
            // With three events of which one fails, the reply lists that one id; only when all
            // three fail is the whole call an error. An empty group gets an empty list.
            if (count > 0 && errors.size() == count) return error(m, kInvalidArgs, "no such items");
            reply(m, [&](Out& o) {
                o.open(DBUS_TYPE_ARRAY, "i");
                for (std::int32_t id : errors) o.i32(id);
                o.close();
            });
        } else if (Is(member, "AboutToShow") && Is(sig, "i")) {
            const std::int32_t id = in.i32();
            // The desktop asks this just before it opens the menu, which is the moment to rebuild
            // it. The reply is true only if the tree differs from the one held before.
            const bool changed = refreshMenu();
            if (changed) layoutUpdated();
            if (!sni::FindMenuNode(tree, id)) return error(m, kInvalidArgs, "no such item");
            reply(m, [&](Out& o) { o.boolean(changed); });
        } else if (Is(member, "AboutToShowGroup") && Is(sig, "ai")) {
            std::vector<std::int32_t> ids;
            if (!readIds(in.sub(), ids)) return error(m, kInvalidArgs, "too many ids");
            const bool changed = refreshMenu();
            if (changed) layoutUpdated();
            std::vector<std::int32_t> updates, errors;
            // Ids that exist go to one list and unknown ones to the other. If the menu did not
            // change, nothing needs an update and the first list is emptied, while the unknown ids
            // are still reported.
            for (std::int32_t id : ids) (sni::FindMenuNode(tree, id) ? updates : errors).push_back(id);
            if (!changed) updates.clear();
            reply(m, [&](Out& o) {
                o.open(DBUS_TYPE_ARRAY, "i");
                for (std::int32_t id : updates) o.i32(id);
                o.close();
                o.open(DBUS_TYPE_ARRAY, "i");
                for (std::int32_t id : errors) o.i32(id);
                o.close();
            });
        } else if (Is(member, "GetLayout") || Is(member, "GetGroupProperties") || Is(member, "GetProperty") ||
                   Is(member, "Event") || Is(member, "EventGroup") || Is(member, "AboutToShow") ||
                   Is(member, "AboutToShowGroup")) {
            error(m, kInvalidArgs, "wrong arguments");
        } else {
            error(m, kUnknownMethod, "no such method");
        }
    }

    // Finds the handler by interface first and object path second. D-Bus lets a call leave out the
    // interface; such a call goes to the item's or the menu's own methods by its path.
    void methodCall(DBusMessage* m) {
        const char* path = d->dbus_message_get_path(m);
        const char* iface = d->dbus_message_get_interface(m);
        const char* member = d->dbus_message_get_member(m);
        const char* sig = d->dbus_message_get_signature(m);
        const bool item = Is(path, kItemPath), menu = Is(path, kMenuPath);
        // Tested before the object check below, because introspection is also answered at "/",
        // where a browser of the bus finds the two children.
        if (Is(iface, kIntrospectable)) {
            if (!Is(member, "Introspect") || !Is(sig, "")) return error(m, kUnknownMethod, "no such method");
            if (item) return introspect(m, (std::string(kIntrospectCommon) + kIntrospectItem).c_str());
            if (menu) return introspect(m, (std::string(kIntrospectCommon) + kIntrospectMenu).c_str());
            if (Is(path, "/"))
                return introspect(m, " <node name=\"StatusNotifierItem\"/>\n <node name=\"MenuBar\"/>\n");
            return error(m, kUnknownObject, "no such object");
        }
        if (!item && !menu) return error(m, kUnknownObject, "no such object");
        if (Is(iface, kProperties)) return properties(m, member, sig, item);
        if (item && (!iface || Is(iface, kItemInterface))) return itemMethod(m, member, sig);
        if (menu && (!iface || Is(iface, kMenuInterface))) return menuMethod(m, member, sig);
        error(m, kUnknownInterface, "no such interface");
    }

    void signal(DBusMessage* m) {
        // Only the bus itself tells who owns a name.
        if (!Is(d->dbus_message_get_sender(m), "org.freedesktop.DBus") ||
            !Is(d->dbus_message_get_interface(m), "org.freedesktop.DBus") ||
            !Is(d->dbus_message_get_member(m), "NameOwnerChanged") || !Is(d->dbus_message_get_signature(m), "sss"))
            return;
        In in(*d, m);
        // The signal carries the name, its old owner and its new one. The old owner is not needed,
        // but it has to be read to get to the new one.
        const std::string owned = in.str(), before = in.str(), now = in.str();
        if (owned != kWatcher) return;
        // An empty new owner means that the watcher has gone. The connection is kept, so shown()
        // is false until another watcher takes the name and the item registers again.
        watcher = !now.empty();
        if (watcher)
            registerItem();  // a new watcher knows nothing of the item
        else
            registered = false;
    }

    // The static entry libdbus calls for each message; self is the Impl passed to add_filter.
    // Method calls are reported as handled in every case, since methodCall has answered them
    // itself, with an error if need be; otherwise libdbus would answer too.
    static DBusHandlerResult Filter(DBusConnection*, DBusMessage* m, void* self) {
        auto* impl = static_cast<Impl*>(self);
        switch (impl->d->dbus_message_get_type(m)) {
            case DBUS_MESSAGE_TYPE_METHOD_CALL:
                impl->methodCall(m);
                return DBUS_HANDLER_RESULT_HANDLED;
            case DBUS_MESSAGE_TYPE_SIGNAL:
                impl->signal(m);
                break;
            case DBUS_MESSAGE_TYPE_ERROR:
                // A serial is never 0 in D-Bus, so 0 here means that no registration was sent yet.
                if (impl->registerSerial && impl->d->dbus_message_get_reply_serial(m) == impl->registerSerial)
                    impl->registered = false;  // the watcher refused the item
                break;
            default:
                break;
        }
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    void dispatch() {
        if (!conn) return;
        dispatching = true;
        // The timeout of 0 reads what has arrived without waiting. Each dispatch call below
        // handles at most one message, hence the loop until none remain.
        d->dbus_connection_read_write(conn, 0);
        while (d->dbus_connection_dispatch(conn) == DBUS_DISPATCH_DATA_REMAINS) {}
        // Pushes the queued replies and signals out now, as nothing else may touch the connection
        // until the next event.
        if (d->dbus_connection_get_is_connected(conn)) d->dbus_connection_flush(conn);
        dispatching = false;
        // Reached with dispatching already false: carries out a hide() asked for during the loop,
        // and drops a connection the bus has ended.
        if (closeAfterDispatch || !d->dbus_connection_get_is_connected(conn)) {
            closeAfterDispatch = false;
            close();
        }
        // The client's callbacks last: one of them may well take the icon away.
        std::vector<std::function<void()>> todo;
        // The queue is emptied before the first callback runs. One that calls show() comes back
        // into dispatch(), and would otherwise run the same callbacks again.
        todo.swap(after);
        for (auto& f : todo) f();
    }
};

StatusNotifier::StatusNotifier() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as unique_ptr needs that to delete it.
StatusNotifier::~StatusNotifier() = default;

// Shows the item, or updates callbacks and icon if it is already connected. The result says
// whether a watcher knows of the item now. False may leave the connection open, and shown() can
// become true later when a watcher starts; without a connection a further call tries again.
bool StatusNotifier::show(Callbacks callbacks, std::vector<TrayPixmap> pixmaps) {
    Impl& s = *impl_;
    s.cb = std::move(callbacks);
    std::vector<TrayPixmap> kept;
    // Drops pixmaps without area, larger than 1024 on a side, or whose pixel count does not fit
    // their size: 22 by 22 needs exactly 484 values. The first tests also keep negative sizes out
    // of the multiplication.
    for (TrayPixmap& p : pixmaps)
        if (p.width > 0 && p.height > 0 && p.width <= 1024 && p.height <= 1024 &&
            p.argb.size() == static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height))
            kept.push_back(std::move(p));
    // Compared before the old pixmaps are replaced. On a new connection no signal is needed,
    // because the desktop reads the icon after the item registers.
    const bool newIcon = s.conn && !s.samePixmaps(kept);
    s.pixmaps = std::move(kept);
    if (!s.conn) {
        if (!s.connect()) return false;
        if (s.watcher) s.registerItem();
    } else {
        if (newIcon) s.send(s.d->dbus_message_new_signal(kItemPath, kItemInterface, "NewIcon"));
        if (s.watcher && !s.registered) s.registerItem();  // refused before: ask again
    }
    // Sends the registration and handles what has already arrived. Skipped when show() is called
    // from inside a handler, where the outer dispatch() is still running its loop.
    if (!s.dispatching) s.dispatch();
    return shown();
}

void StatusNotifier::hide() {
    if (impl_->dispatching)
        impl_->closeAfterDispatch = true;
    else
        impl_->close();
}

// The bus socket to wait on, or -1 without a connection. It may change after hide() and show(), or
// go when dispatch() finds the bus gone, so it should be asked for anew rather than stored.
int StatusNotifier::fd() const {
    int fd = -1;
    if (!impl_->conn || !impl_->d->dbus_connection_get_unix_fd(impl_->conn, &fd)) return -1;
    return fd;
}

void StatusNotifier::dispatch() { impl_->dispatch(); }

bool StatusNotifier::shown() const { return impl_->conn && impl_->watcher && impl_->registered; }

// Builds callbacks that pass tray events to a client. They hold a reference to the caller's
// pointer variable, not a copy of its value, so a client set or cleared later is seen; that
// variable has to outlive the callbacks.
StatusNotifier::Callbacks StatusNotifier::ForClient(PlatformClient* const& client,
                                                    std::function<void(std::function<void()>)> later) {
    // Runs a call through later when one was given, else at once. later is copied into each
    // callback, so the caller need not keep it.
    const auto run = [later](std::function<void()> call) {
        if (later) {
            later(std::move(call));
        } else {
            call();
        }
    };
    Callbacks cb;
    cb.activate = [&client, run](int, int) {
        run([&client] {
            // The pointer is tested when the call runs, not when it is queued, as the client may
            // have gone in between.
            if (client) client->trayActivated();
        });
    };
    // Not sent through later, since the menu is needed as a return value while the desktop's
    // request is being answered. Without a client the menu is empty.
    cb.menu = [&client] { return client ? client->trayMenu() : MenuModel{}; };
    cb.chosen = [&client, run](int id) {
        run([&client, id] {
            if (client) client->trayMenuChosen(id);
        });
    };
    return cb;
}

}  // namespace pw::posix
