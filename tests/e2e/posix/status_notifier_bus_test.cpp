// The notification-area icon on a private session bus, seen by a watcher of our own
// that does what a desktop does: it takes the item's registration, reads its
// properties and menu, clicks a menu item, clicks the icon; and it restarts, and
// calls the item with what no desktop would send.
#include <dbus/dbus.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/os/posix/StatusNotifier.h"

#include "tests/e2e/posix/BusDesktop.h"

namespace pw::posix {
namespace {

using namespace desk;

// --- the program's side: the item, served from a thread of its own ----------
MenuItemModel Item(int id, const char* caption, bool checked = false, bool enabled = true) {
    // This id is the program's own number, the one the chosen callback hands back. It is not the
    // id the menu item has on the bus.
    MenuItemModel m;
    m.id = id;
    m.caption = caption;
    m.checked = checked;
    m.enabled = enabled;
    return m;
}
MenuModel TreeMenu() {
    // One menu holds the kinds of entry a desktop must tell apart: plain, separator, submenu,
    // checked and disabled. The separator and the submenu's header are given no id here, so only
    // 0, 7, 8 and 9 are set as ids a click could report.
    MenuItemModel sep;
    sep.separator = true;
    sep.caption = "-";
    MenuItemModel options;
    options.caption = "オプション";
    options.children = {Item(7, "トレイにアイコンを表示", true), Item(8, "動きを減らす", false, false)};
    MenuModel m;
    m.name = "mpop";
    m.items = {Item(0, "飾り付け"), sep, options, Item(9, "終了")};
    return m;
}

// Runs a StatusNotifier on a thread of its own, so that the test's thread is free to play the
// desktop and wait for replies. The notifier is made, used and destroyed on that thread alone. The
// test reaches it through posted jobs, and learns of it through a State copied out under the
// mutex.
class ItemThread {
public:
    struct State {
        bool showed = false, showResult = false, shown = false;
        // Starts at a value that is neither a descriptor nor -1, so a wait for -1 can't be met by
        // a State nobody has written yet.
        int fd = -2;
        std::vector<std::pair<int, int>> activations;
        std::vector<int> chosen;
        // The menu callback copies this each time it is asked, so a test changes the program's
        // menu by changing the model through update().
        MenuModel model = TreeMenu();
    };

    // The thread starts in the body, not the initializer list, so the pipe is set up and every
    // member is built before run() reads them.
    ItemThread() {
        if (pipe2(wake_, O_CLOEXEC) != 0) wake_[0] = wake_[1] = -1;
        thread_ = std::thread([this] { run(); });
    }
    ~ItemThread() {
        // An empty function tells run() to return. It goes through the same queue as other jobs,
        // so those posted earlier still run first.
        post({});
        // The join comes before the closes because the thread polls and reads the pipe until it
        // returns. By then the notifier, a local of run(), is destroyed too.
        thread_.join();
        ::close(wake_[0]);
        ::close(wake_[1]);
    }

    void show(TrayPixmap icon = {2, 1, {0xFF102030u, 0x80405060u}}) {
        // The job runs after show() has returned, so the icon is captured by value; a reference
        // would dangle. Callers wait for showed before they look at the result.
        post([this, icon](StatusNotifier& sn) {
            StatusNotifier::Callbacks cb;
            // The callbacks take the mutex themselves through update(), so the notifier must be
            // called with it released. run() sees to that.
            cb.activate = [this](int x, int y) { update([&](State& s) { s.activations.emplace_back(x, y); }); };
            cb.chosen = [this](int id) { update([&](State& s) { s.chosen.push_back(id); }); };
            cb.menu = [this] {
                // The copy is made under the lock, so a test that swaps the model at the same
                // moment can't leave a half-changed menu here.
                std::lock_guard<std::mutex> lock(mutex_);
                return state_.model;
            };
            // The second pixmap claims 3 by 3, which is nine pixels, and brings two. Only the
            // first should reach the desktop.
            const bool r = sn.show(cb, {icon, TrayPixmap{3, 3, {1, 2}}});  // the second is malformed: left out
            update([&](State& s) {
                // showed means that the call has returned, whatever its result. The four fields
                // change under one lock, so whoever sees showed also sees the values that belong
                // to it.
                s.showed = true;
                s.showResult = r;
                s.shown = sn.shown();
                s.fd = sn.fd();
            });
        });
    }
    void hide() {
        // Only queues the call. A test that needs the item gone waits for fd to become -1.
        post([](StatusNotifier& sn) { sn.hide(); });
    }
    template <class Pred>
    bool waitFor(Pred pred) {
        // The predicate is tested before the first sleep, so a change that came before the call is
        // not missed. It runs with the mutex held, so it must look only at the State it is given:
        // calling state() or update() from it would deadlock. When kPatience runs out, the result
        // is the predicate's last answer.
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, kPatience, [&] { return pred(state_); });
    }
    template <class F>
    void update(F f) {
        {
            // f runs under the lock and must not call state(), update() or post(), which take the
            // same mutex. The waiters are woken after the lock is let go, so they can take it at
            // once.
            std::lock_guard<std::mutex> lock(mutex_);
            f(state_);
        }
        cv_.notify_all();
    }
    State state() {
        // Returns a copy, so two calls in a row may describe two different moments. Values that
        // must agree should come from one call or one predicate.
        std::lock_guard<std::mutex> lock(mutex_);
        return state_;
    }

private:
    void post(std::function<void(StatusNotifier&)> job) {
        {
            // The job is queued before the byte is written, so a thread woken by the byte finds
            // it. In the other order it could wake, see an empty queue and go back to sleep.
            std::lock_guard<std::mutex> lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        // The byte's value means nothing; its arrival ends the poll.
        const char c = 1;
        (void)!write(wake_[1], &c, 1);
    }
    void run() {
        // Each round runs the queued jobs, publishes the state, sleeps until the pipe or the bus
        // has something, lets the notifier handle its messages, and publishes again.
        StatusNotifier sn;
        for (;;) {
            std::vector<std::function<void(StatusNotifier&)>> jobs;
            {
                // The queue is swapped out so that the jobs run without the lock. The job from
                // show() calls update(), which would deadlock if the mutex were still held.
                std::lock_guard<std::mutex> lock(mutex_);
                jobs.swap(jobs_);
            }
            for (auto& job : jobs) {
                // The stop job ends the thread at once; jobs behind it in the same batch are
                // dropped.
                if (!job) return;
                job(sn);
            }
            // Needed before the poll, which has no time limit: after hide() nothing more may
            // arrive, and a test waiting for fd == -1 would otherwise never be told.
            update([&](State& s) {
                s.shown = sn.shown();
                s.fd = sn.fd();
            });
            // The descriptor is asked for anew each round because a job may have opened or closed
            // the connection. Without one it is negative, and the count of 1 leaves only the pipe
            // to wait on.
            pollfd fds[2] = {{wake_[0], POLLIN, 0}, {sn.fd(), POLLIN, 0}};
            poll(fds, sn.fd() >= 0 ? 2 : 1, -1);
            // The pipe is blocking, so it is read only when poll reports it; a read after a wake
            // from the bus would hang the thread. One read takes up to 64 wakes, and bytes left
            // over only cause another round.
            if (fds[0].revents) {
                char buf[64];
                (void)!read(wake_[0], buf, sizeof buf);
            }
            // Called on every round, also when only the pipe woke the thread, so it has to cope
            // with having no connection or no message.
            sn.dispatch();
            update([&](State& s) {
                s.shown = sn.shown();
                s.fd = sn.fd();
            });
        }
    }

    // The read end is [0], which run() polls; the write end is [1], which post() writes.
    int wake_[2];
    // Guards state_ and jobs_, which both threads use.
    std::mutex mutex_;
    std::condition_variable cv_;
    State state_;
    std::vector<std::function<void(StatusNotifier&)>> jobs_;
    std::thread thread_;
};

// The item lives in the test's own process, so its name carries this pid. The trailing 1 has to
// stay the same when a watcher restarts, as the test below compares it in both rounds.
std::string ItemName() { return "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-1"; }

class StatusNotifierBus : public testing::Test {
protected:
    // The fatal assertion keeps the test's body from running without a bus. Each test gets a new
    // fixture and so a bus of its own, which outlives the watcher and item declared in the body.
    void SetUp() override { ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start"; }
    PrivateBus bus_;
};

TEST_F(StatusNotifierBus, WithoutAWatcherNoIconAndAWatcherThatComesOrComesBackIsToldOfIt) {
    ItemThread item;
    item.show();
    // The result means something only once show() has returned on the other thread, so this wait
    // comes before the reads.
    ASSERT_TRUE(item.waitFor([](const ItemThread::State& s) { return s.showed; }));
    EXPECT_FALSE(item.state().showResult) << "no watcher, no icon";
    EXPECT_FALSE(item.state().shown);
    EXPECT_GE(item.state().fd, 0) << "it keeps watching the bus";

    // Both rounds use the same item and show() is not called again: the item has to notice each
    // watcher by itself.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "a watcher comes" : "the watcher restarts");
        {
            Watcher watcher;
            ASSERT_TRUE(watcher.ready());
            ASSERT_TRUE(watcher.awaitRegistration());
            // The whole list is compared, so a second registration with the same watcher would
            // fail as well as a wrong name.
            EXPECT_EQ(watcher.registered, std::vector<std::string>{ItemName()});
            // The watcher may get the registration before the item's thread has published its new
            // state, hence a wait and not a plain check.
            EXPECT_TRUE(item.waitFor([](const ItemThread::State& s) { return s.shown; }));
            // The registered name answers: the watcher can show it.
            Reply id = watcher.call("/StatusNotifierItem", DBUS_INTERFACE_PROPERTIES, "Get", [](DBusMessageIter* it) {
                // Get takes the interface and then the property. It replies with one variant, so
                // the value sits one level down, in items[0] of the first argument.
                AppendStr(it, "org.kde.StatusNotifierItem");
                AppendStr(it, "Id");
            });
            ASSERT_EQ(id.error, "");
            EXPECT_EQ(id.args.at(0).items.at(0).s, "pinewick");
        }
        // The inner block has ended, so the watcher is destroyed and its name has left the bus.
        // The item must drop shown but keep its connection, or the next round would find nobody
        // listening.
        EXPECT_TRUE(item.waitFor([](const ItemThread::State& s) { return !s.shown; })) << "the watcher went";
    }

    // Taken away, the item leaves the bus: a watcher that comes later hears nothing.
    item.hide();
    // The wait makes sure the hide job has run. Asked earlier, the bus could still name the item
    // as an owner.
    EXPECT_TRUE(item.waitFor([](const ItemThread::State& s) { return s.fd == -1; }));
    Watcher late;
    ASSERT_TRUE(late.ready());
    Reply owner = late.callTo(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "NameHasOwner",
                              [](DBusMessageIter* it) { AppendStr(it, ItemName().c_str()); });
    ASSERT_EQ(owner.error, "");
    EXPECT_EQ(owner.args.at(0).n, 0) << "the name was given up";
}

TEST_F(StatusNotifierBus, TheDesktopReadsTheItemsPropertiesAndMenuAndItsClicksReachTheProgram) {
    // The watcher is on the bus before the item here, so show() itself can succeed, unlike in the
    // test above.
    Watcher watcher;
    ASSERT_TRUE(watcher.ready());
    ItemThread item;
    item.show();
    ASSERT_TRUE(watcher.awaitRegistration());
    // Registration can reach the watcher while show() is still running on the item's thread, so
    // its result needs a wait of its own.
    ASSERT_TRUE(item.waitFor([](const ItemThread::State& s) { return s.showed; }));
    EXPECT_TRUE(item.state().showResult);
    EXPECT_TRUE(item.state().shown);

    // Its properties, all at once.
    Reply all = watcher.call("/StatusNotifierItem", DBUS_INTERFACE_PROPERTIES, "GetAll",
                             [](DBusMessageIter* it) { AppendStr(it, "org.kde.StatusNotifierItem"); });
    ASSERT_EQ(all.error, "");
    ASSERT_EQ(all.signature, "a{sv}");
    std::map<std::string, Value> props;
    // Each dictionary entry holds the key in items[0] and a variant in items[1], whose content is
    // one level deeper.
    for (const Value& entry : all.args[0].items) props[entry.items[0].s] = entry.items[1].items.at(0);
    const std::pair<const char*, const char*> strings[] = {
        {"Category", "ApplicationStatus"}, {"Id", "pinewick"},  {"Title", "Pinewick"}, {"Status", "Active"},
        {"IconName", "pinewick"},          {"Menu", "/MenuBar"}};
    // A property that is missing gives an empty Value through operator[], so it fails its own
    // comparison under its name and the others are still checked.
    for (const auto& [name, want] : strings) EXPECT_EQ(props[name].s, want) << name;
    // An object path is also held as text, so the comparison above would pass for a plain string.
    // Only the type tells them apart.
    EXPECT_EQ(props["Menu"].type, DBUS_TYPE_OBJECT_PATH);
    EXPECT_EQ(props["ItemIsMenu"].type, DBUS_TYPE_BOOLEAN);
    EXPECT_EQ(props["ItemIsMenu"].n, 0);
    // IconPixmap a(iiay): one size (the malformed one left out), ARGB in network order.
    const Value& pixmaps = props["IconPixmap"];
    ASSERT_EQ(pixmaps.items.size(), 1u);
    EXPECT_EQ(pixmaps.items[0].items.at(0).n, 2);
    EXPECT_EQ(pixmaps.items[0].items.at(1).n, 1);
    std::vector<long long> bytes;
    for (const Value& b : pixmaps.items[0].items.at(2).items) bytes.push_back(b.n);
    // Each pixel goes out with its highest byte first: 0xFF102030 becomes FF 10 20 30, whatever
    // the byte order of the machine.
    EXPECT_EQ(bytes, (std::vector<long long>{0xFF, 0x10, 0x20, 0x30, 0x80, 0x40, 0x50, 0x60}));
    // ToolTip (sa(iiay)ss): no icon name or pixmaps, the title "Pinewick", no text.
    const Value& tip = props["ToolTip"];
    ASSERT_EQ(tip.items.size(), 4u);
    EXPECT_EQ(tip.items[0].s, "");
    EXPECT_TRUE(tip.items[1].items.empty());
    EXPECT_EQ(tip.items[2].s, "Pinewick");
    EXPECT_EQ(tip.items[3].s, "");

    // The menu's own properties.
    Reply version = watcher.call("/MenuBar", DBUS_INTERFACE_PROPERTIES, "Get", [](DBusMessageIter* it) {
        AppendStr(it, "com.canonical.dbusmenu");
        AppendStr(it, "Version");
    });
    ASSERT_EQ(version.error, "");
    EXPECT_EQ(version.args.at(0).items.at(0).n, 3);

    // The whole layout is the program's menu.
    auto layout = [&](std::map<std::string, int>* ids, long long* revision) {
        // The arguments are the parent, the depth and the wanted properties: 0 is the root, -1
        // means all levels, and an empty list asks for every property.
        Reply r = watcher.call("/MenuBar", "com.canonical.dbusmenu", "GetLayout", [](DBusMessageIter* it) {
            AppendInt(it, 0);
            AppendInt(it, -1);
            AppendStrings(it, {});
        });
        // These are EXPECTs because a fatal assertion returns without a value, which a lambda that
        // returns a string can't do. The size check below keeps a failed call from being indexed.
        EXPECT_EQ(r.error, "");
        EXPECT_EQ(r.signature, "u(ia{sv}av)");
        std::string out;
        if (r.args.size() == 2) {
            *revision = r.args[0].n;
            Outline(r.args[1], -1, out, ids);
        }
        return out;
    };
    std::map<std::string, int> ids;
    long long revision = 0;
    // What is at its default is left out of the layout: enabled appears only on the disabled item,
    // and the toggle properties only on the checked one.
    EXPECT_EQ(layout(&ids, &revision),
              "label=飾り付け \n"
              "type=separator \n"
              "children-display=submenu label=オプション \n"
              "  label=トレイにアイコンを表示 toggle-state=1 toggle-type=checkmark \n"
              "  enabled=false label=動きを減らす \n"
              "label=終了 \n");
    // On the bus an item's id is the program's id plus one, because 0 is the root of the layout:
    // the program's 0 becomes 1 and its 9 becomes 10.
    EXPECT_EQ(ids["飾り付け"], 1);
    EXPECT_EQ(ids["終了"], 10);

    // A click on a menu item, then on the icon.
    for (const char* label : {"終了", "トレイにアイコンを表示", "飾り付け"}) {
        // The click is sent with the bus id, and the callback must get the program's id back: 10
        // comes out as 9, and 1 as 0.
        Reply r = watcher.call("/MenuBar", "com.canonical.dbusmenu", "Event", EventArgs(ids[label], "clicked"));
        EXPECT_EQ(r.error, "") << label;
    }
    Reply hovered = watcher.call("/MenuBar", "com.canonical.dbusmenu", "Event", EventArgs(ids["終了"], "hovered"));
    EXPECT_EQ(hovered.error, "");
    EXPECT_TRUE(item.waitFor([](const ItemThread::State& s) { return s.chosen.size() >= 3; }));
    // The wait is content with three or more, so it is this exact comparison that would show a
    // hover counted as a fourth choice.
    EXPECT_EQ(item.state().chosen, (std::vector<int>{9, 7, 0})) << "a hover chooses nothing";
    Reply activate =
        watcher.call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", [](DBusMessageIter* it) {
            AppendInt(it, 640);
            AppendInt(it, 12);
        });
    EXPECT_EQ(activate.error, "");
    EXPECT_TRUE(item.waitFor([](const ItemThread::State& s) { return !s.activations.empty(); }));
    EXPECT_EQ(item.state().activations, (std::vector<std::pair<int, int>>{{640, 12}}));

    // The menu changes (the toolbox opened): about to show it, the desktop hears so.
    item.update([](ItemThread::State& s) { s.model.items = {Item(3, "かたづける"), Item(9, "終了")}; });
    // Nothing has told the item that the model changed. It can find out only by asking for the
    // menu again, which this call has to make it do.
    Reply about = watcher.call("/MenuBar", "com.canonical.dbusmenu", "AboutToShow",
                               [](DBusMessageIter* it) { AppendInt(it, 0); });
    ASSERT_EQ(about.error, "");
    EXPECT_EQ(about.args.at(0).n, 1) << "needUpdate";
    // The layout signal is a message apart from the reply, so it is pumped for. Its revision must
    // be the one the next GetLayout reports.
    EXPECT_TRUE(watcher.pumpUntil([&] { return !watcher.layoutRevisions.empty(); }));
    long long newRevision = 0;
    // Cleared because the labels of the old menu would stay in the map along with their ids.
    ids.clear();
    EXPECT_EQ(layout(&ids, &newRevision), "label=かたづける \nlabel=終了 \n");
    EXPECT_GT(newRevision, revision);
    EXPECT_EQ(watcher.layoutRevisions.back(), newRevision);
    Reply again = watcher.call("/MenuBar", "com.canonical.dbusmenu", "AboutToShow",
                               [](DBusMessageIter* it) { AppendInt(it, 0); });
    EXPECT_EQ(again.args.at(0).n, 0) << "unchanged since";
    // The group mixes a real item with an unknown one. The call as a whole succeeds, the real one
    // is clicked, and only the unknown id is listed in the reply.
    Reply group = watcher.call("/MenuBar", "com.canonical.dbusmenu", "EventGroup", [&](DBusMessageIter* it) {
        DBusMessageIter a, e;
        dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(isvu)", &a);
        for (int id : {ids["かたづける"], 999}) {
            dbus_message_iter_open_container(&a, DBUS_TYPE_STRUCT, nullptr, &e);
            EventArgs(id, "clicked")(&e);
            dbus_message_iter_close_container(&a, &e);
        }
        dbus_message_iter_close_container(it, &a);
    });
    ASSERT_EQ(group.error, "");
    ASSERT_EQ(group.args.at(0).items.size(), 1u);
    EXPECT_EQ(group.args[0].items[0].n, 999) << "the unknown id comes back as an error";
    EXPECT_TRUE(item.waitFor([](const ItemThread::State& s) { return s.chosen.size() >= 4; }));
    EXPECT_EQ(item.state().chosen.back(), 3);

    // Shown again with another icon: the desktop hears of it and reads the new one.
    item.show({1, 1, {0xFFABCDEFu}});
    // show() only queues the job, so the signal has to come first. Read sooner, the property could
    // still hold the old icon of two pixels.
    ASSERT_TRUE(watcher.pumpUntil([&] { return watcher.newIcons > 0; }));
    Reply icon = watcher.call("/StatusNotifierItem", DBUS_INTERFACE_PROPERTIES, "Get", [](DBusMessageIter* it) {
        AppendStr(it, "org.kde.StatusNotifierItem");
        AppendStr(it, "IconPixmap");
    });
    ASSERT_EQ(icon.error, "");
    const Value& sizes = icon.args.at(0).items.at(0);
    ASSERT_EQ(sizes.items.size(), 1u);
    bytes.clear();
    for (const Value& b : sizes.items[0].items.at(2).items) bytes.push_back(b.n);
    EXPECT_EQ(bytes, (std::vector<long long>{0xFF, 0xAB, 0xCD, 0xEF}));
    EXPECT_EQ(watcher.registered.size(), 1u) << "still the one registration";
}

TEST_F(StatusNotifierBus, CallsNoDesktopWouldSendAreAnsweredWithErrorsAndChooseNothing) {
    Watcher watcher;
    ASSERT_TRUE(watcher.ready());
    ItemThread item;
    item.show();
    ASSERT_TRUE(watcher.awaitRegistration());
    // The ids a desktop would see.
    Reply r = watcher.call("/MenuBar", "com.canonical.dbusmenu", "GetLayout", [](DBusMessageIter* it) {
        AppendInt(it, 0);
        AppendInt(it, -1);
        AppendStrings(it, {});
    });
    ASSERT_EQ(r.error, "");
    std::map<std::string, int> ids;
    std::string outline;
    Outline(r.args.at(1), -1, outline, &ids);
    // A label that is missing gives 0 here, and 0 is the root. The check stops the test before the
    // submenu case could turn into a second click on the root.
    const int header = ids["オプション"], disabled = ids["動きを減らす"];
    ASSERT_GT(header, 0);

    const char* kItem = "/StatusNotifierItem";
    const char* kMenu = "/MenuBar";
    const char* kSni = "org.kde.StatusNotifierItem";
    const char* kDbusmenu = "com.canonical.dbusmenu";
    const char* kProps = DBUS_INTERFACE_PROPERTIES;
    // Two ints are what Activate takes, so the unknown method, object and interface are refused
    // for what they are and not for their arguments. For Introspect the same two are the mistake.
    auto ii = [](DBusMessageIter* it) {
        AppendInt(it, 1);
        AppendInt(it, 2);
    };
    // Each row is one call and the error name it must get. Most rows are wrong in a single
    // respect, so that the expected error has one cause.
    struct Case {
        const char* what;
        const char* path;
        const char* iface;
        const char* member;
        Args args;
        const char* error;
    } cases[] = {
        {"Activate of a string", kItem, kSni, "Activate", [](DBusMessageIter* it) { AppendStr(it, "x"); },
         DBUS_ERROR_INVALID_ARGS},
        {"Activate of nothing", kItem, kSni, "Activate", {}, DBUS_ERROR_INVALID_ARGS},
        {"Activate of three", kItem, kSni, "Activate",
         [](DBusMessageIter* it) {
             AppendInt(it, 1);
             AppendInt(it, 2);
             AppendInt(it, 3);
         },
         DBUS_ERROR_INVALID_ARGS},
        {"an unknown method", kItem, kSni, "Explode", ii, DBUS_ERROR_UNKNOWN_METHOD},
        {"an unknown object", "/Elsewhere", kSni, "Activate", ii, DBUS_ERROR_UNKNOWN_OBJECT},
        {"the menu's interface on the item", kItem, kDbusmenu, "AboutToShow",
         [](DBusMessageIter* it) { AppendInt(it, 0); }, DBUS_ERROR_UNKNOWN_INTERFACE},
        {"an unknown property", kItem, kProps, "Get",
         [](DBusMessageIter* it) {
             AppendStr(it, "org.kde.StatusNotifierItem");
             AppendStr(it, "Secret");
         },
         DBUS_ERROR_UNKNOWN_PROPERTY},
        {"a property of another interface", kItem, kProps, "Get",
         [](DBusMessageIter* it) {
             AppendStr(it, "com.canonical.dbusmenu");
             AppendStr(it, "Version");
         },
         DBUS_ERROR_UNKNOWN_INTERFACE},
        {"Get of an int", kItem, kProps, "Get", [](DBusMessageIter* it) { AppendInt(it, 1); }, DBUS_ERROR_INVALID_ARGS},
        {"GetAll of another interface", kMenu, kProps, "GetAll",
         [](DBusMessageIter* it) { AppendStr(it, "org.kde.StatusNotifierItem"); }, DBUS_ERROR_UNKNOWN_INTERFACE},
        {"Set", kItem, kProps, "Set",
         [](DBusMessageIter* it) {
             // Status does exist, so the refusal is about writing. It is expected even though the
             // value has the wrong type as well.
             AppendStr(it, "org.kde.StatusNotifierItem");
             AppendStr(it, "Status");
             AppendIntVariant(it, 1);
         },
         DBUS_ERROR_PROPERTY_READ_ONLY},
        {"GetLayout without names", kMenu, kDbusmenu, "GetLayout",
         [](DBusMessageIter* it) {
             AppendInt(it, 0);
             AppendInt(it, -1);
         },
         DBUS_ERROR_INVALID_ARGS},
        {"GetLayout of a string depth", kMenu, kDbusmenu, "GetLayout",
         [](DBusMessageIter* it) {
             AppendInt(it, 0);
             AppendStr(it, "deep");
             AppendStrings(it, {});
         },
         DBUS_ERROR_INVALID_ARGS},
        {"GetLayout of an unknown item", kMenu, kDbusmenu, "GetLayout",
         [](DBusMessageIter* it) {
             AppendInt(it, 999);
             AppendInt(it, -1);
             AppendStrings(it, {});
         },
         DBUS_ERROR_INVALID_ARGS},
        {"GetLayout of a negative item", kMenu, kDbusmenu, "GetLayout",
         [](DBusMessageIter* it) {
             // As bus ids lie one above the program's, INT_MIN is the id from which taking one
             // away would overflow.
             AppendInt(it, INT_MIN);
             AppendInt(it, INT_MAX);
             AppendStrings(it, {});
         },
         DBUS_ERROR_INVALID_ARGS},
        {"a click on an unknown item", kMenu, kDbusmenu, "Event", EventArgs(999, "clicked"), DBUS_ERROR_INVALID_ARGS},
        {"a click on the root", kMenu, kDbusmenu, "Event", EventArgs(0, "clicked"), DBUS_ERROR_INVALID_ARGS},
        {"a click on a submenu", kMenu, kDbusmenu, "Event", EventArgs(header, "clicked"), DBUS_ERROR_INVALID_ARGS},
        {"a click on a disabled item", kMenu, kDbusmenu, "Event", EventArgs(disabled, "clicked"),
         DBUS_ERROR_INVALID_ARGS},
        {"an event without its timestamp", kMenu, kDbusmenu, "Event",
         [](DBusMessageIter* it) {
             // Item 1 exists and can be clicked, so the missing timestamp is the only ground for
             // the error.
             AppendInt(it, 1);
             AppendStr(it, "clicked");
             AppendIntVariant(it, 0);
         },
         DBUS_ERROR_INVALID_ARGS},
        {"an event of a string id", kMenu, kDbusmenu, "Event",
         [](DBusMessageIter* it) {
             AppendStr(it, "1");
             AppendStr(it, "clicked");
             AppendIntVariant(it, 0);
             AppendUint(it, 0);
         },
         DBUS_ERROR_INVALID_ARGS},
        {"a group of unknown items only", kMenu, kDbusmenu, "EventGroup",
         [](DBusMessageIter* it) {
             // With no known id in the group the whole call fails, unlike a mixed group, which
             // succeeds and lists the unknown ones. Containers are closed from the inside out, as
             // libdbus demands.
             DBusMessageIter a, e;
             dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(isvu)", &a);
             dbus_message_iter_open_container(&a, DBUS_TYPE_STRUCT, nullptr, &e);
             EventArgs(-5, "clicked")(&e);
             dbus_message_iter_close_container(&a, &e);
             dbus_message_iter_close_container(it, &a);
         },
         DBUS_ERROR_INVALID_ARGS},
        {"a group of ints", kMenu, kDbusmenu, "EventGroup",
         [](DBusMessageIter* it) {
             AppendInts(it, {1, 2});
         },
         DBUS_ERROR_INVALID_ARGS},
        {"AboutToShow of an unknown item", kMenu, kDbusmenu, "AboutToShow",
         [](DBusMessageIter* it) { AppendInt(it, 999); }, DBUS_ERROR_INVALID_ARGS},
        {"AboutToShow of a string", kMenu, kDbusmenu, "AboutToShow", [](DBusMessageIter* it) { AppendStr(it, "0"); },
         DBUS_ERROR_INVALID_ARGS},
        {"GetProperty of an unknown property", kMenu, kDbusmenu, "GetProperty",
         [](DBusMessageIter* it) {
             AppendInt(it, 1);
             AppendStr(it, "secret");
         },
         DBUS_ERROR_UNKNOWN_PROPERTY},
        {"GetProperty of an unknown item", kMenu, kDbusmenu, "GetProperty",
         [](DBusMessageIter* it) {
             AppendInt(it, 999);
             AppendStr(it, "label");
         },
         DBUS_ERROR_INVALID_ARGS},
        {"GetGroupProperties of strings", kMenu, kDbusmenu, "GetGroupProperties",
         [](DBusMessageIter* it) {
             AppendStrings(it, {"1"});
             AppendStrings(it, {});
         },
         DBUS_ERROR_INVALID_ARGS},
        {"GetGroupProperties of too many ids", kMenu, kDbusmenu, "GetGroupProperties",
         [](DBusMessageIter* it) {
             // Every id is a real item, so it is the number of them that is refused. A list of
             // 10000 is accepted further down, so the limit has to lie between the two.
             AppendInts(it, std::vector<dbus_int32_t>(70000, 1));
             AppendStrings(it, {});
         },
         DBUS_ERROR_INVALID_ARGS},
        {"AboutToShowGroup of too many ids", kMenu, kDbusmenu, "AboutToShowGroup",
         [](DBusMessageIter* it) { AppendInts(it, std::vector<dbus_int32_t>(70000, 0)); }, DBUS_ERROR_INVALID_ARGS},
        {"a group of too many clicks", kMenu, kDbusmenu, "EventGroup",
         [](DBusMessageIter* it) {
             DBusMessageIter a, e;
             dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(isvu)", &a);
             // Each of these clicks would be good alone. The group must be refused before the
             // first is carried out, or the list of choices checked at the end would hold one from
             // here.
             for (int i = 0; i < 70000; ++i) {
                 dbus_message_iter_open_container(&a, DBUS_TYPE_STRUCT, nullptr, &e);
                 EventArgs(1, "clicked")(&e);
                 dbus_message_iter_close_container(&a, &e);
             }
             dbus_message_iter_close_container(it, &a);
         },
         DBUS_ERROR_INVALID_ARGS},
        {"Introspect with arguments", kItem, DBUS_INTERFACE_INTROSPECTABLE, "Introspect", ii,
         DBUS_ERROR_UNKNOWN_METHOD},
    };
    for (const Case& c : cases) {
        // The calls go one after another to the same item, so an answer to a later row also shows
        // that the earlier ones did not stop it.
        Reply reply = watcher.call(c.path, c.iface, c.member, c.args);
        EXPECT_EQ(reply.error, c.error) << c.what;
    }

    // Odd but well-formed calls are answered.
    struct Fine {
        const char* what;
        const char* path;
        const char* iface;
        const char* member;
        Args args;
        const char* signature;
    } fine[] = {
        {"the deepest layout, a few properties", kMenu, kDbusmenu, "GetLayout",
         [](DBusMessageIter* it) {
             // INT_MAX as the depth must work like a very deep limit without overflowing, and a
             // property name nobody knows is passed over, not refused.
             AppendInt(it, 0);
             AppendInt(it, INT_MAX);
             AppendStrings(it, {"label", "nothing"});
         },
         "u(ia{sv}av)"},
        {"many ids, most unknown", kMenu, kDbusmenu, "GetGroupProperties",
         [](DBusMessageIter* it) {
             std::vector<dbus_int32_t> many;
             // The ids run from -5000000 to 4999000 in steps of 1000. Only i = 0 gives one that
             // exists, the root.
             for (int i = -5000; i < 5000; ++i) many.push_back(i * 1000);
             AppendInts(it, many);
             AppendStrings(it, {});
         },
         "a(ia{sv})"},
        {"an unknown event", kMenu, kDbusmenu, "Event", EventArgs(1, "exploded"), ""},
        {"a method without an interface", kItem, nullptr, "SecondaryActivate", ii, ""},
        {"Scroll", kItem, kSni, "Scroll",
         [](DBusMessageIter* it) {
             AppendInt(it, INT_MIN);
             AppendStr(it, "sideways");
         },
         ""},
        {"ContextMenu", kItem, kSni, "ContextMenu", ii, ""},
        {"Introspect", kMenu, DBUS_INTERFACE_INTROSPECTABLE, "Introspect", {}, "s"},
        {"Ping", kItem, DBUS_INTERFACE_PEER, "Ping", {}, ""},
    };
    for (const Fine& f : fine) {
        // D-Bus lets a method call leave out its interface, so the null one in the table must
        // still find the method by its name.
        Reply reply = watcher.call(f.path, f.iface, f.member, f.args);
        EXPECT_EQ(reply.error, "") << f.what;
        EXPECT_EQ(reply.signature, f.signature) << f.what;
    }
    // A group that clicks two items chooses the first only: a menu is clicked once.
    Reply two = watcher.call(kMenu, kDbusmenu, "EventGroup", [&](DBusMessageIter* it) {
        DBusMessageIter a, e;
        dbus_message_iter_open_container(it, DBUS_TYPE_ARRAY, "(isvu)", &a);
        // Both items could be chosen alone, with the program's ids 9 and 0. Only 9, the first in
        // the group, may arrive.
        for (int id : {ids["終了"], ids["飾り付け"]}) {
            dbus_message_iter_open_container(&a, DBUS_TYPE_STRUCT, nullptr, &e);
            EventArgs(id, "clicked")(&e);
            dbus_message_iter_close_container(&a, &e);
        }
        dbus_message_iter_close_container(it, &a);
    });
    EXPECT_EQ(two.error, "");
    EXPECT_TRUE(item.waitFor([](const ItemThread::State& s) { return !s.chosen.empty(); }));
    // fine[1] is the row with many ids. It is taken by position, so a row put in before it would
    // change what is asked here.
    Reply many = watcher.call(kMenu, kDbusmenu, "GetGroupProperties", fine[1].args);
    ASSERT_EQ(many.args.size(), 1u);
    EXPECT_EQ(many.args[0].items.size(), 1u) << "only id 0 of those is an item";

    // Only the bus says who owns a name: a program that claims a new watcher came is
    // not believed (the item would register again).
    watcher.sendSignalToItem(DBUS_INTERFACE_DBUS, "NameOwnerChanged", [](DBusMessageIter* it) {
        // The arguments are those of the bus's own signal: the name, its old owner and its new
        // one. Only the sender gives it away.
        AppendStr(it, "org.kde.StatusNotifierWatcher");
        AppendStr(it, "");
        AppendStr(it, ":1.999");
    });
    ASSERT_EQ(watcher.call(kItem, DBUS_INTERFACE_PEER, "Ping").error, "");  // after the signal, in order
    // A registration caused by the signal could be waiting unread. Draining handles it before the
    // count, which would then be 2.
    watcher.drain();
    EXPECT_EQ(watcher.registered.size(), 1u);

    // Nothing of all that chose or activated anything, and the item still serves.
    ASSERT_TRUE(item.waitFor([](const ItemThread::State& s) { return s.shown; }));
    // The exact list covers the whole test: a click let through by any row of the error table
    // would show up here beside the 9.
    EXPECT_EQ(item.state().chosen, std::vector<int>{9}) << "only the one group's first click chose";
    EXPECT_TRUE(item.state().activations.empty());
    Reply id = watcher.call(kItem, kProps, "Get", [](DBusMessageIter* it) {
        AppendStr(it, "");
        AppendStr(it, "Title");
    });
    ASSERT_EQ(id.error, "");
    EXPECT_EQ(id.args.at(0).items.at(0).s, "Pinewick");
}

TEST(StatusNotifierNoBus, WithoutASessionBusNoIconAndNothingToPoll) {
    // With no address given, libdbus looks for a socket in XDG_RUNTIME_DIR. An empty directory
    // keeps it from finding the real session's bus, and the pid keeps runs side by side apart.
    const std::string empty = testing::TempDir() + "pw_sni_nobus_" + std::to_string(getpid());
    std::filesystem::create_directories(empty);
    struct Case {
        const char* address;  // nullptr: unset
    } cases[] = {{nullptr}, {"autolaunch:"}, {"unix:path=/nonexistent/pinewick-bus"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address ? c.address : "(unset)");
        if (c.address)
            setenv("DBUS_SESSION_BUS_ADDRESS", c.address, 1);
        else
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        setenv("XDG_RUNTIME_DIR", empty.c_str(), 1);
        StatusNotifier sn;
        // With a bus but no watcher the item keeps a descriptor to watch. Without a bus there is
        // nothing to watch, so fd has to be -1 and callers leave it out of their poll.
        EXPECT_FALSE(sn.show({}, {}));
        EXPECT_FALSE(sn.shown());
        EXPECT_EQ(sn.fd(), -1);
        sn.dispatch();  // harmless
        sn.hide();
    }
    std::filesystem::remove_all(empty);
}

}  // namespace
}  // namespace pw::posix
