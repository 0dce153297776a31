// A desktop's tray for scripts: owns org.kde.StatusNotifierWatcher on the session bus
// (DBUS_SESSION_BUS_ADDRESS) and answers one line on stdout for each command read:
//   registered          waits for an item; "registered NAME"
//   property NAME       "property VALUE" (a string property of the item)
//   labels              the menu's top labels, as the desktop reads them before showing
//                       it: "labels A<TAB>B..."
//   click LABEL         a click on the menu item of that label: "ok", or "error WHY"
//   activate X Y        a click on the icon: "ok", or "error WHY"
//   gone                waits until the item's name leaves the bus: "gone"
// A wait that runs out answers "timeout". It prints "ready" once it owns the name.
#include <cstdio>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "tests/e2e/posix/BusDesktop.h"

using namespace pw::desk;

namespace {

Reply Layout(Watcher& w) {
    w.call("/MenuBar", "com.canonical.dbusmenu", "AboutToShow", [](DBusMessageIter* it) { AppendInt(it, 0); });
    return w.call("/MenuBar", "com.canonical.dbusmenu", "GetLayout", [](DBusMessageIter* it) {
        AppendInt(it, 0);
        AppendInt(it, -1);
        AppendStrings(it, {});
    });
}

std::string Answer(Watcher& w, const std::string& line) {
    std::istringstream in(line);
    std::string command;
    in >> command;
    std::string rest;
    std::getline(in >> std::ws, rest);
    if (command == "registered") {
        if (!w.awaitRegistration()) return "timeout";
        return "registered " + w.registered.back();
    }
    if (w.registered.empty()) return "error nothing registered";
    if (command == "property") {
        Reply r = w.call("/StatusNotifierItem", DBUS_INTERFACE_PROPERTIES, "Get", [&](DBusMessageIter* it) {
            AppendStr(it, "org.kde.StatusNotifierItem");
            AppendStr(it, rest.c_str());
        });
        if (!r.error.empty()) return "error " + r.error;
        return "property " + r.args.at(0).items.at(0).s;
    }
    if (command == "labels" || command == "click") {
        Reply r = Layout(w);
        if (!r.error.empty() || r.args.size() < 2) return "error " + r.error;
        if (command == "labels") {
            std::string out = "labels";
            for (const std::string& label : TopLabels(r.args[1])) out += (out == "labels" ? " " : "\t") + label;
            return out;
        }
        std::map<std::string, int> ids;
        std::string outline;
        Outline(r.args[1], -1, outline, &ids);
        if (!ids.count(rest)) return "error no item " + rest;
        Reply e = w.call("/MenuBar", "com.canonical.dbusmenu", "Event", EventArgs(ids[rest], "clicked"));
        return e.error.empty() ? "ok" : "error " + e.error;
    }
    if (command == "activate") {
        int x = 0, y = 0;
        std::istringstream(rest) >> x >> y;
        Reply r = w.call("/StatusNotifierItem", "org.kde.StatusNotifierItem", "Activate", [&](DBusMessageIter* it) {
            AppendInt(it, x);
            AppendInt(it, y);
        });
        return r.error.empty() ? "ok" : "error " + r.error;
    }
    if (command == "gone") {
        const std::string name = w.registered.back();
        const bool gone = w.pumpUntil([&] {
            for (const std::string& g : w.gone)
                if (g == name) return true;
            return false;
        });
        return gone ? "gone" : "timeout";
    }
    return "error unknown command " + command;
}

}  // namespace

int main() {
    Watcher w;
    if (!w.ready()) {
        std::cout << "error no bus, or the watcher's name is taken" << std::endl;
        return 1;
    }
    std::cout << "ready" << std::endl;
    std::string line;
    while (std::getline(std::cin, line)) {
        w.drain();
        std::cout << Answer(w, line) << std::endl;
    }
    return 0;
}
