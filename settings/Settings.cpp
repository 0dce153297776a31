// The settings file: the scene type, both scenes' places, free placement, and the
// 32 ornament slots of each scene side by side.
#include "settings/Settings.h"

#include <array>
#include <string>

#include "engine/mod_RGN_UserFunction.h"
#include "model/Pictures.h"
#include "model/Program.h"
#include "runtime/Numeric.h"
#include "settings/Placement.h"

namespace pw {

using namespace mod_RGN_UserFunction;

namespace {

constexpr const char* kMain = "ItemTree";
constexpr const char* kOptions = "Options";

// The table counts slots from 0 and the file from 1, so slot 0 is section "Item1" and slot 31 is
// "Item32".
std::string SlotSection(int slot) { return "Item" + std::to_string(slot + 1); }

// The tree's ornaments of an older file as loaded, turned into offsets: the save that
// gives the file its tree place must write them too, or the next start would read
// the screen positions still in the file as offsets.
std::array<DecorationSlot, kSlotCount> g_convertedTree;

// One scene type's keys; the wreath's carry a 2.
struct SceneKeys {
    bool wreath;
    // key("X") gives "X" for the tree and "X2" for the wreath, so the two scenes share a section
    // without overwriting each other.
    std::string key(const char* base) const { return wreath ? std::string(base) + "2" : std::string(base); }
};

void LoadScene(SceneKeys k) {
    SceneStateRecord& s = SceneState();
    frmMenuForm& menu = frmMenu();

    using namespace pictures;
    s.ScenePicture = k.wreath ? kWreath : kTree;
    if (s.TodayMMDD == "1224" || s.TodayMMDD == "1225") s.ScenePicture = k.wreath ? kSnowyWreath : kSnowyTree;

    s.SceneX = NumericInt(ReadSetting(kMain, k.key("X")));
    s.SceneY = NumericInt(ReadSetting(kMain, k.key("Y")));
    menu.mFree.Checked = ReadSetting(kMain, "FREE") == "ON";

    // A place off its resting line, or on a monitor that is no longer there, gives way
    // to the default place on the primary monitor.
    const bool onItsLine = s.SceneY == RestingLine(k.wreath);
    if ((!onItsLine && !menu.mFree.Checked) || !OnAMonitor(s.SceneX, s.SceneY)) {
        s.SceneX = DefaultSceneX();
        s.SceneY = RestingLineOn(PrimaryMonitor(), k.wreath);
    }

    const std::string& layout = k.wreath ? s.DefaultLayoutWreath : s.DefaultLayoutTree;
    for (int i = 0; i < kSlotCount; ++i) {
        DecorationSlot& slot = DecorationTable()[i];
        const std::string section = SlotSection(i);
        slot.OffsetX = NumericInt(ReadSetting(section, k.key("X")));
        slot.OffsetY = NumericInt(ReadSetting(section, k.key("Y")));

        const std::int32_t layoutPicture = NumericInt(layout.substr(std::size_t(2 * i), 2));
        const std::string type = ReadSetting(section, k.wreath ? "Type2" : "Type");
        slot.Picture = type.empty() ? layoutPicture : NumericInt(type);
        // A number that names no picture would end the program at every start.
        if (!Exists(slot.Picture)) slot.Picture = layoutPicture;

        const std::string inBox = ReadSetting(section, k.key("INBOX"));
        if (inBox == "True" || inBox.empty()) {
            slot.InBox = true;
            if (slot.OffsetX == 0 && slot.OffsetY == 0) {
                slot.OffsetX = ToolboxScatterX();
                slot.OffsetY = ToolboxScatterY();
            }
        } else {
            slot.InBox = false;
            if (!k.wreath && s.LegacyPositions) {
                // Older files kept screen positions of the ornaments on the tree.
                slot.OffsetX = ToInt32(double(slot.OffsetX) - s.SceneX);
                slot.OffsetY = ToInt32(double(slot.OffsetY) - s.SceneY);
            }
        }
    }
    if (!k.wreath && s.LegacyPositions)
        std::copy(DecorationTable().begin(), DecorationTable().end(), g_convertedTree.begin());
}

void WriteSlot(SceneKeys k, int i, const DecorationSlot& slot) {
    const std::string section = SlotSection(i);
    WriteSetting(section, k.key("INBOX"), slot.InBox ? "True" : "False");
    WriteSetting(section, k.wreath ? "Type2" : "Type", std::to_string(slot.Picture));
    WriteSetting(section, k.key("X"), std::to_string(slot.OffsetX));
    WriteSetting(section, k.key("Y"), std::to_string(slot.OffsetY));
}

void SaveScene(SceneKeys k) {
    SceneStateRecord& s = SceneState();
    // From now on the file holds the tree's ornaments as offsets: never convert again.
    if (!k.wreath) s.LegacyPositions = false;
    WriteSetting(kMain, "INBOX", "False");
    WriteSetting(kMain, "TYPE", k.wreath ? "Lease" : "Tree");
    WriteSetting(kMain, k.key("X"), std::to_string(s.SceneX));
    WriteSetting(kMain, k.key("Y"), std::to_string(s.SceneY));
    for (int i = 0; i < kSlotCount; ++i) WriteSlot(k, i, DecorationTable()[i]);
}

}  // namespace

// The order matters: the menu is loaded first, LoadOptions sets its check marks, ChosenScale reads
// the scale back from them, and the scene comes last.
void LoadSettings() {
    SceneStateRecord& s = SceneState();
    frmMenuForm& menu = frmMenu();
    menu.Load();
    LoadOptions();
    Screen::SetScale(ChosenScale());
    // An ornament has a place but the scene has none: that marks a file with screen positions.
    // LoadScene relies on this flag.
    s.LegacyPositions = ReadSetting(kMain, "X").empty() && !ReadSetting("Item1", "X").empty();

    const std::string type = ReadSetting(kMain, "TYPE");
    // Any text other than "Tree" or nothing selects the wreath.
    const bool tree = type == "Tree" || type.empty();
    menu.mt(0).Checked = tree;
    menu.mt(1).Checked = !tree;
    if (tree)
        LoadTreeScene();
    else
        LoadWreathScene();
}

void SaveScenePlace(bool wreath) {
    const SceneKeys k{wreath};
    SceneStateRecord& s = SceneState();
    if (!wreath && s.LegacyPositions) {
        // This save makes the file one of offsets: its tree ornaments become offsets
        // in the same save (as loaded; moves made with the toolbox open are not kept).
        s.LegacyPositions = false;
        for (int i = 0; i < kSlotCount; ++i) WriteSlot(k, i, g_convertedTree[std::size_t(i)]);
    }
    WriteSetting(kMain, k.key("X"), std::to_string(SceneState().SceneX));
    WriteSetting(kMain, k.key("Y"), std::to_string(SceneState().SceneY));
}

// The ornament slots are not written here; SaveTreeScene and SaveWreathScene do that.
void SaveExitState() {
    const bool wreath = !IsTreeScene();
    WriteSetting(kMain, "TYPE", wreath ? "Lease" : "Tree");
    SaveScenePlace(wreath);
    SaveFreePlacement(frmMenu().mFree.Checked);
}

void SaveFreePlacement(bool on) { WriteSetting(kMain, "FREE", on ? "ON" : "OFF"); }

void LoadOptions() {
    frmMenuForm& menu = frmMenu();
    const std::string scale = ReadSetting(kOptions, "Scale");
    int chosen = 0;  // "Auto", empty or anything else
    for (int k = 1; k <= 4; ++k)
        if (scale == std::to_string(k)) chosen = k;
    for (int k = 0; k <= 4; ++k) menu.mScale(k).Checked = k == chosen;
    menu.mFullScreen.Checked = ReadSetting(kOptions, "HideInFullScreen") != "OFF";
    const std::string motion = ReadSetting(kOptions, "ReduceMotion");
    const int choice = motion == "ON" ? 1 : motion == "OFF" ? 2 : 0;  // "Auto", empty or anything else
    for (int i = 0; i <= 2; ++i) menu.mMotionChoice(i).Checked = i == choice;
    const std::string tray = ReadSetting(kOptions, "TrayIcon");
    menu.mTray.Checked = tray == "ON" || (tray != "OFF" && Runtime::get().platform().trayIconByDefault());
}

void SaveOptions() {
    const int k = ChosenScale();
    WriteSetting(kOptions, "Scale", k == 0 ? "Auto" : std::to_string(k));
    WriteSetting(kOptions, "HideInFullScreen", frmMenu().mFullScreen.Checked ? "ON" : "OFF");
    const char* motion[] = {"Auto", "ON", "OFF"};
    for (int i = 0; i <= 2; ++i)
        if (frmMenu().mMotionChoice(i).Checked) WriteSetting(kOptions, "ReduceMotion", motion[i]);
    WriteSetting(kOptions, "TrayIcon", frmMenu().mTray.Checked ? "ON" : "OFF");
}

// The menu's check marks are what holds the choice; if several were set, the lowest number would
// win.
int ChosenScale() {
    for (int k = 1; k <= 4; ++k)
        if (frmMenu().mScale(k).Checked) return k;
    return 0;
}

void LoadTreeScene() { LoadScene({false}); }
void LoadWreathScene() { LoadScene({true}); }
void SaveTreeScene() { SaveScene({false}); }
void SaveWreathScene() { SaveScene({true}); }

}  // namespace pw
