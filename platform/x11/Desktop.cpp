// What the desktop says about being looked at: its wish for less motion (XSETTINGS'
// Gtk/EnableAnimations, as the desktops publish it for X11 programs) and whether
// anything can be seen at all (the MIT-SCREEN-SAVER extension: the screensaver or the
// locker runs).
#include "platform/common/XSettings.h"
#include "platform/x11/Backend.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <string_view>

namespace pw::x11 {

// Follows the owner of _XSETTINGS_S<screen>: its property's changes and its end are
// heard on its window, a new owner by the MANAGER message it sends to the root (whose
// StructureNotify the main connection selects). The server is held while the owner is
// looked up and its window selected, so that it cannot go in between unheard. True
// when the wish for less motion changed.
bool X11Platform::Impl::followXSettingsOwner() {
    XGrabServer(x.dpy);
    xsettingsOwner = XGetSelectionOwner(x.dpy, x.atoms.xsettingsSelection);
    if (xsettingsOwner != None) XSelectInput(x.dpy, xsettingsOwner, PropertyChangeMask | StructureNotifyMask);
    XUngrabServer(x.dpy);
    return readXSettings();
}

// Reads the owner's settings; true when the wish for less motion changed.
bool X11Platform::Impl::readXSettings() {
    std::optional<bool> now;
    if (xsettingsOwner != None) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        // A window gone meanwhile is an error, let go (OnXError): no settings.
        if (XGetWindowProperty(x.dpy, xsettingsOwner, x.atoms.xsettingsSettings, 0, 1 << 16, False,
                               x.atoms.xsettingsSettings, &type, &format, &items, &after, &data) == Success &&
            data && type == x.atoms.xsettingsSettings && format == 8) {
            now = common::XSettingsReduceMotion(
                std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(items)));
        }
        if (data) XFree(data);
    }
    const bool changed = now != reducesMotion;
    reducesMotion = now;
    return changed;
}

void X11Platform::Impl::watchScreenSaver() {
    int error = 0;
    if (!XScreenSaverQueryExtension(x.dpy, &saverEvent, &error)) return;
    hasSaver = true;
    XScreenSaverSelectInput(x.dpy, x.root, ScreenSaverNotifyMask);
    if (XScreenSaverInfo* info = XScreenSaverAllocInfo()) {
        if (XScreenSaverQueryInfo(x.dpy, x.root, info)) saverOn = info->state == ScreenSaverOn;
        XFree(info);
    }
}

bool X11Platform::Impl::desktopEvent(const XEvent& e) {
    bool motion = false, hidden = false;
    if (hasSaver && e.type == saverEvent + ScreenSaverNotify) {
        const auto& n = reinterpret_cast<const XScreenSaverNotifyEvent&>(e);
        // Cycle: the screensaver goes on to its next picture; it still runs.
        const bool on = n.state == ScreenSaverOn || n.state == ScreenSaverCycle;
        hidden = on != saverOn;
        saverOn = on;
    } else if (e.type == ClientMessage && e.xclient.window == x.root && e.xclient.message_type == x.atoms.manager &&
               static_cast<Atom>(e.xclient.data.l[1]) == x.atoms.xsettingsSelection) {
        motion = followXSettingsOwner();
    } else if (xsettingsOwner != None && e.type == PropertyNotify && e.xproperty.window == xsettingsOwner &&
               e.xproperty.atom == x.atoms.xsettingsSettings) {
        motion = readXSettings();
    } else if (xsettingsOwner != None && e.type == DestroyNotify && e.xdestroywindow.window == xsettingsOwner) {
        // The desktop's settings went with it, unless another owner took over already.
        motion = followXSettingsOwner();
    } else {
        return false;
    }
    if (client && motion) client->motionPreferenceChanged();
    if (client && hidden) client->sessionHiddenChanged();
    return e.type != DestroyNotify;  // a client's end matters to the full-screen watch too
}

std::optional<bool> X11Platform::desktopReducesMotion() { return impl_->reducesMotion; }
bool X11Platform::sessionHidden() { return impl_->saverOn; }

}  // namespace pw::x11
