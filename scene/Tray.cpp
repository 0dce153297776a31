// The program's icon in the notification area: a way back to the scene, and to the
// program's menu, when the tree is stepped aside, hidden or cannot be found.
#include "scene/Scene.h"
#include "scene/SceneForms.h"
#include "settings/Settings.h"

namespace pw {

void ShowTrayIcon() { Runtime::get().platform().showTrayIcon(frmMenu().mTray.Checked); }

void TrayIconCommand() {
    MenuItem& item = frmMenu().mTray;
    item.Checked = !item.Checked;
    SaveOptions();
    ShowTrayIcon();
}

MenuItem* TrayMenu() {
    ShowWhatStartsWithTheDesktop();
    // With the toolbox open the tree's menu is the toolbox's; the tray adds the way out.
    return frmBOX().Visible() ? &frmMenu().mpopTray : &frmMenu().mpop;
}

}  // namespace pw
