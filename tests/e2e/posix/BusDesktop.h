/*
 * Gives a test its own session bus and plays the desktop's part on it. PrivateBus starts the
 * daemon and puts its address in the environment, where Watcher's constructor reads it, so the bus
 * must be created first and outlive the watcher. Watcher's filter records registrations and
 * signals in public fields while the connection is dispatched, which happens in pumpUntil and
 * drain. Calls to the item return a Reply whose arguments Read has copied into Value trees, and
 * Outline and TopLabels turn menu layouts in that form into text that is easy to compare.
 */
#pragma once
// A desktop on a private session bus, for the tests of the notification-area icon: a
// dbus-daemon of the tests' own, and a StatusNotifierWatcher that does what a desktop
// does (takes registrations, reads the item's properties and menu, calls it).
#include <dbus/dbus.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pw::desk {

using namespace std::chrono_literals;
inline constexpr auto kPatience = 20s;  // only ever reached when something is wrong

// --- a private session bus ----------------------------------------------------
class PrivateBus {
public:
    PrivateBus() {
        // The process id keeps test programs running at the same time in separate directories.
        dir_ = (std::filesystem::temp_directory_path() / ("pw_sni_" + std::to_string(getpid()))).string();
        std::filesystem::create_directories(dir_);
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The daemon's standard output becomes the pipe, which is where --print-address=1
            // writes.
            dup2(out[1], 1);
            ::close(out[0]);
            const std::string listen = "--address=unix:path=" + dir_ + "/bus";
            // --nofork keeps the daemon in this child process, so pid_ is the process the
            // destructor must stop.
            execl(PW_DBUS_DAEMON, PW_DBUS_DAEMON, "--session", "--nofork", "--print-address=1", listen.c_str(),
                  static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit skips the exit handlers and buffered output
            // copied from the parent; the pipe then closes and the parent reads no address.
            _exit(127);
        }
        ::close(out[1]);
        // The daemon prints its address once it listens.
        FILE* f = fdopen(out[0], "r");
        char line[1024] = {};
        // Blocks until the daemon has written its address or closed the pipe, so the constructor
        // does not return before one of these. On failure address_ stays empty.
        if (f && fgets(line, sizeof line, f)) {
            address_ = line;
            while (!address_.empty() && (address_.back() == '\n' || address_.back() == '\r')) address_.pop_back();
        }
        if (f) fclose(f);
        setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
    }
    ~PrivateBus() {
        // pid_ is -1 when the pipe or the fork failed, and kill with -1 would signal every process
        // this user may signal.
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            // Waits for the daemon to end before its directory, with the socket in it, is removed.
            waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(dir_);
    }
    const std::string& address() const { return address_; }

private:
    std::string dir_, address_;
    pid_t pid_ = -1;
};

// --- what comes back from the bus, as plain values ---------------------------
struct Value {
    // The type decides which field holds the content: s for strings, object paths and signatures,
    // n for numbers and booleans, items for containers.
    int type = DBUS_TYPE_INVALID;
    std::string s;
    long long n = 0;
    std::vector<Value> items;
};

// Reads the argument under the iterator without moving past it; the caller advances. A type with
// no case here comes back with its type set and no content.
inline Value Read(DBusMessageIter* it) {
    Value v;
    v.type = dbus_message_iter_get_arg_type(it);
    switch (v.type) {
        case DBUS_TYPE_STRING:
        case DBUS_TYPE_OBJECT_PATH:
        case DBUS_TYPE_SIGNATURE: {
            const char* s = nullptr;
            dbus_message_iter_get_basic(it, &s);
            // libdbus hands out a pointer into the message, so the copy lets the Value outlive it.
            v.s = s;
            break;
        }
        case DBUS_TYPE_INT32: {
            dbus_int32_t i;
            dbus_message_iter_get_basic(it, &i);
            v.n = i;
            break;
        }
        case DBUS_TYPE_UINT32: {
            dbus_uint32_t u;
            dbus_message_iter_get_basic(it, &u);
            v.n = u;
            break;
        }
        case DBUS_TYPE_BOOLEAN: {
            // A dbus_bool_t is 32 bits wide, so reading straight into a bool would write past it.
            dbus_bool_t b;
            dbus_message_iter_get_basic(it, &b);
            v.n = b;
            break;
        }
        case DBUS_TYPE_BYTE: {
            unsigned char c;
            dbus_message_iter_get_basic(it, &c);
            v.n = c;
            break;
        }
        case DBUS_TYPE_ARRAY:
        case DBUS_TYPE_STRUCT:
        case DBUS_TYPE_VARIANT:
        case DBUS_TYPE_DICT_ENTRY: {
            DBusMessageIter sub;
            dbus_message_iter_recurse(it, &sub);
            // Containers of all four kinds are walked alike: a variant yields one item, a
            // dictionary entry its key and value, and an empty array none.
            while (dbus_message_iter_get_arg_type(&sub) != DBUS_TYPE_INVALID) {
                v.items.push_back(Read(&sub));
                dbus_message_iter_next(&sub);
            }
            break;
        }
        default:
            break;
    }
    return v;
}

struct Reply {
    std::string error;  // the error's name; "" for a method return
    std::string signature;
    std::vector<Value> args;
};

using Args = std::function<void(DBusMessageIter*)>;
inline void AppendInt(DBusMessageIter* it, dbus_int32_t v) { dbus_message_iter_append_basic(it, DBUS_TYPE_INT32, &v); }
inline void AppendUint(DBusMessageIter* it, dbus_uint32_t v) {
    dbus_message_iter_append_basic(it, DBUS_TYPE_UINT32, &v);
}
// For strings libdbus expects the address of the pointer, not the pointer itself.
inline void AppendStr(DBusMessageIter* it, const char* s) { dbus_message_iter_append_basic(it, DBUS_TYPE_STRING, &s); }
inline void AppendStrings(DBusMessageIter* it, const std::vector<const char*>& list) {
    DBusMessageIter a;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "s", &a);
    for (const char* s : list) AppendStr(&a, s);
    // The outer iterator must not be used again until the inner container is closed.
    dbus_message_iter_close_container(it, &a);
}
inline void AppendInts(DBusMessageIter* it, const std::vector<dbus_int32_t>& list) {
    DBusMessageIter a;
    dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "i", &a);
    for (dbus_int32_t i : list) AppendInt(&a, i);
    dbus_message_iter_close_container(it, &a);
}
inline void AppendIntVariant(DBusMessageIter* it, dbus_int32_t v) {
    DBusMessageIter var;
    dbus_message_iter_open_container(it, DBUS_TYPE_VARIANT, "i", &var);
    AppendInt(&var, v);
    dbus_message_iter_close_container(it, &var);
}
inline Args EventArgs(dbus_int32_t id, const char* what) {
    // Appends an id, a name, a variant and a timestamp, the arguments of a dbusmenu Event. The
    // capture copies the pointer what, not its text, so the text must live until the call is made.
    return [=](DBusMessageIter* it) {
        AppendInt(it, id);
        AppendStr(it, what);
        AppendIntVariant(it, 0);
        AppendUint(it, 0);
    };
}

// --- the desktop's side: a watcher of our own -------------------------------
class Watcher {
public:
    explicit Watcher(bool ownTheName = true) {
        DBusError err;
        dbus_error_init(&err);
        // A private connection is not shared with other libdbus users in this process, so this
        // class may close it. Unlike a connection from dbus_bus_get, it has to be registered with
        // the bus by hand.
        conn_ = dbus_connection_open_private(std::getenv("DBUS_SESSION_BUS_ADDRESS"), &err);
        if (!conn_ || !dbus_bus_register(conn_, &err)) {
            dbus_error_free(&err);
            return;
        }
        // Keeps libdbus from ending the test program when the bus goes away.
        dbus_connection_set_exit_on_disconnect(conn_, FALSE);
        dbus_connection_add_filter(conn_, &Watcher::Filter, this, nullptr);
        // Broadcast signals reach a connection only if a match rule asks for them; method calls
        // addressed to it need none.
        dbus_bus_add_match(conn_, "type='signal',interface='com.canonical.dbusmenu',member='LayoutUpdated'", &err);
        dbus_bus_add_match(conn_, "type='signal',interface='org.kde.StatusNotifierItem',member='NewIcon'", &err);
        dbus_bus_add_match(conn_, "type='signal',sender='org.freedesktop.DBus',member='NameOwnerChanged'", &err);
        // Requested last, so the filter is in place before an item can find the name and register.
        // DO_NOT_QUEUE makes the request fail at once if another connection owns it. Without
        // ownTheName the watcher still counts as ready and can listen and make calls.
        owner_ = !ownTheName ||
                 dbus_bus_request_name(conn_, "org.kde.StatusNotifierWatcher", DBUS_NAME_FLAG_DO_NOT_QUEUE, &err) ==
                     DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER;
        dbus_error_free(&err);
    }
    ~Watcher() {
        if (conn_) {
            // libdbus requires a private connection to be closed before its last reference is
            // dropped.
            dbus_connection_close(conn_);
            dbus_connection_unref(conn_);
        }
    }
    bool ready() const { return conn_ && owner_; }

    // Serves the bus (registrations, signals) until `done`.
    bool pumpUntil(const std::function<bool()>& done) {
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        // A condition that already holds returns true without reading the bus. Otherwise each
        // round waits at most 100 ms, so the deadline is noticed even when nothing arrives.
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            dbus_connection_read_write_dispatch(conn_, 100);
        }
        return true;
    }
    // Waits for the item to register, and calls it by the name it gave.
    bool awaitRegistration(std::size_t count = 1) {
        // Counts all registrations so far, not new ones: to wait for an item that registers again
        // after a first time, pass 2.
        return pumpUntil([&] { return registered.size() >= count; });
    }

    Reply call(const std::string& path, const char* iface, const char* member, const Args& args = {}) {
        // Goes to the newest registration, so after a restart the calls reach the new item.
        return callTo(registered.empty() ? "" : registered.back(), path, iface, member, args);
    }
    Reply callTo(const std::string& dest, const std::string& path, const char* iface, const char* member,
                 const Args& args = {}) {
        Reply r;
        DBusMessage* m = dbus_message_new_method_call(dest.c_str(), path.c_str(), iface, member);
        if (!m) return {"(no message)", "", {}};
        DBusMessageIter it;
        dbus_message_iter_init_append(m, &it);
        if (args) args(&it);
        DBusError err;
        dbus_error_init(&err);
        // Waits up to ten seconds. Other messages that arrive meanwhile are queued without
        // reaching Filter, so call drain before checking the recorded fields. An error reply also
        // comes back as null, with its name in err.
        DBusMessage* back = dbus_connection_send_with_reply_and_block(conn_, m, 10000, &err);
        dbus_message_unref(m);
        if (!back) {
            r.error = err.name ? err.name : "(failed)";
            dbus_error_free(&err);
            return r;
        }
        r.signature = dbus_message_get_signature(back);
        DBusMessageIter in;
        // False for a reply without arguments, which leaves args empty.
        if (dbus_message_iter_init(back, &in)) {
            do r.args.push_back(Read(&in));
            while (dbus_message_iter_next(&in));
        }
        dbus_message_unref(back);
        return r;
    }

    // Handles what came in meanwhile (say, during a call).
    void drain() {
        // Dispatches what is already queued and does not wait for more.
        while (dbus_connection_dispatch(conn_) == DBUS_DISPATCH_DATA_REMAINS) {}
    }
    // A signal sent to the item alone, as any program on the bus may.
    void sendSignalToItem(const char* iface, const char* member, const Args& args) {
        DBusMessage* m = dbus_message_new_signal("/org/freedesktop/DBus", iface, member);
        // Needs at least one registration, and args must hold a function, since it is called
        // without a test. The bus fills in this connection as the sender, although the path is the
        // bus's own.
        dbus_message_set_destination(m, registered.back().c_str());
        DBusMessageIter it;
        dbus_message_iter_init_append(m, &it);
        args(&it);
        dbus_connection_send(conn_, m, nullptr);
        dbus_message_unref(m);
    }

    std::vector<std::string> registered;
    // The first argument of each LayoutUpdated signal, in order of arrival.
    std::vector<long long> layoutRevisions;
    int newIcons = 0;
    std::vector<std::string> gone;  // names whose owner left the bus

private:
    static DBusHandlerResult Filter(DBusConnection* c, DBusMessage* m, void* self) {
        auto* w = static_cast<Watcher*>(self);
        if (dbus_message_is_method_call(m, "org.kde.StatusNotifierWatcher", "RegisterStatusNotifierItem")) {
            const char* service = nullptr;
            if (dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &service, DBUS_TYPE_INVALID)) {
                w->registered.push_back(service);
                DBusMessage* r = dbus_message_new_method_return(m);
                // The item may be waiting for this answer, so both branches send one. Returning
                // HANDLED then stops libdbus from adding its own unknown-method error.
                dbus_connection_send(c, r, nullptr);
                dbus_message_unref(r);
            } else {
                DBusMessage* r = dbus_message_new_error(m, DBUS_ERROR_INVALID_ARGS, "a name");
                dbus_connection_send(c, r, nullptr);
                dbus_message_unref(r);
            }
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        if (dbus_message_is_signal(m, "org.kde.StatusNotifierItem", "NewIcon")) ++w->newIcons;
        // Only the bus's own signal counts, not one of the same name from another connection. Its
        // arguments are the name, the old owner and the new owner; an empty new owner means that
        // the name has gone.
        if (dbus_message_is_signal(m, DBUS_INTERFACE_DBUS, "NameOwnerChanged") &&
            std::string(dbus_message_get_sender(m) ? dbus_message_get_sender(m) : "") == DBUS_SERVICE_DBUS) {
            const char *name = nullptr, *before = nullptr, *after = nullptr;
            if (dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_STRING, &before, DBUS_TYPE_STRING,
                                      &after, DBUS_TYPE_INVALID) &&
                *after == '\0')
                w->gone.push_back(name);
        }
        if (dbus_message_is_signal(m, "com.canonical.dbusmenu", "LayoutUpdated")) {
            DBusMessageIter it;
            if (dbus_message_iter_init(m, &it)) w->layoutRevisions.push_back(Read(&it).n);
        }
        // Signals are only noted, so other handlers on the connection may still see them.
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
    }

    DBusConnection* conn_ = nullptr;
    bool owner_ = false;
};

// A layout as an outline: one line an item, "  " deeper a level, its properties sorted.
inline void Outline(const Value& node, int depth, std::string& out, std::map<std::string, int>* ids) {
    // node: (i a{sv} av)
    std::map<std::string, std::string> props;
    // Each entry is a key and a variant, so items[1].items[0] unwraps the value. The indexes are
    // unchecked: the node must have the shape given above.
    for (const Value& entry : node.items[1].items) {
        const Value& v = entry.items[1].items[0];
        props[entry.items[0].s] = v.type == DBUS_TYPE_STRING
                                      ? v.s
                                      : (v.type == DBUS_TYPE_BOOLEAN ? (v.n ? "true" : "false") : std::to_string(v.n));
    }
    // A start depth of -1 leaves the root out and puts its children at depth 0, without indent.
    if (depth >= 0) {
        std::string line(static_cast<std::size_t>(depth) * 2, ' ');
        for (const auto& [k, v] : props) line += k + "=" + v + " ";
        out += line + "\n";
        // Maps a label to its item id, for use in later calls. When two items share a label, the
        // later one replaces the earlier.
        if (ids && props.count("label")) (*ids)[props["label"]] = static_cast<int>(node.items[0].n);
    }
    for (const Value& child : node.items[2].items) Outline(child.items[0], depth + 1, out, ids);
}

// The labels of a layout's top items (GetLayout's second argument), separators left out.
inline std::vector<std::string> TopLabels(const Value& root) {
    std::vector<std::string> out;
    for (const Value& child : root.items.at(2).items) {
        // Each child is wrapped in a variant, hence the first at(0). Unlike the indexing in
        // Outline, at throws when the reply has another shape.
        for (const Value& entry : child.items.at(0).items.at(1).items)
            if (entry.items.at(0).s == "label") out.push_back(entry.items.at(1).items.at(0).s);
    }
    return out;
}

}  // namespace pw::desk
