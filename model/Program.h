#pragma once
// Everything one run of the program holds, and the accessors every part uses.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/Forms.h"
#include "model/SceneState.h"

namespace pw {

// What the command line asked of the run.
struct StartOptions {
    std::string settingsFile;  // "": the usual one (beside the program, or the user's)
    std::string date;          // the date text, unchecked ("": today)
};

// Where the user left the scene, and the monitor it stood on then. Each size shows it
// at that spot of the monitor, as near as the monitor allows, so that trying a size
// and going back leaves it where it was; until the scene is moved otherwise.
struct ChosenPlace {
    bool known = false;
    std::int32_t x = 0, y = 0;  // twips
    std::size_t monitor = 0;    // among the monitors
    Monitor then;               // that monitor, at the size it was left at
    Point shown;                // where the last new size put the scene
    bool sizeChanging = false;  // a placement for a new size is under way
};

struct ProgramState {
    StartOptions options;
    SceneStateRecord SceneState;
    DecorationTableArray DecorationTable{};
    // A press runs modal loops (menus, drags, the glide) that handle events; what the
    // desktop asks for meanwhile waits for the press to end.
    int pressDepth = 0;
    bool placePending = false, asidePending = false;
    ChosenPlace chosenPlace;
    // While lifted, the scene stands this far (whole pixels, in twips) inside the tree
    // window, so that ornaments hanging past its left or top edge are drawn whole.
    double liftX = 0, liftY = 0;
    // The tree's ornaments of an older file as loaded, turned into offsets: the save that
    // gives the file its tree place must write them too, or the next start would read
    // the screen positions still in the file as offsets.
    DecorationTableArray convertedTree{};
    // Made by the scene, which gives them their handlers.
    std::unique_ptr<frmTreeForm> frmTree;
    std::unique_ptr<frmBOXForm> frmBOX;
    std::unique_ptr<frmDummyForm> frmDummy;
    std::unique_ptr<frmMenuForm> frmMenu;
    std::vector<std::unique_ptr<frmSNOW>> flakeForms;
};

// The run under way's, which the runtime keeps; throws std::logic_error before a run
// has one. A new run (Runtime::install) drops it with the rest of the run's state.
ProgramState& Program();
ProgramState& InstallProgram(std::unique_ptr<ProgramState> program);

inline SceneStateRecord& SceneState() { return Program().SceneState; }
inline DecorationTableArray& DecorationTable() { return Program().DecorationTable; }
inline frmTreeForm& frmTree() { return *Program().frmTree; }
inline frmBOXForm& frmBOX() { return *Program().frmBOX; }
inline frmDummyForm& frmDummy() { return *Program().frmDummy; }
inline frmMenuForm& frmMenu() { return *Program().frmMenu; }

// The scene type is the check mark of mt(0).
inline bool IsTreeScene() { return frmMenu().mt(0).Checked; }

}  // namespace pw
