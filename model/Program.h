#pragma once
// Everything one run of the program holds, and the accessors every part uses.
#include <memory>
#include <vector>

#include "model/Forms.h"
#include "model/SceneState.h"

namespace pw {

struct ProgramState {
    SceneStateRecord SceneState;
    DecorationTableArray DecorationTable{};
    // Made by the scene, which gives them their handlers.
    std::unique_ptr<frmTreeForm> frmTree;
    std::unique_ptr<frmBOXForm> frmBOX;
    std::unique_ptr<frmDummyForm> frmDummy;
    std::unique_ptr<frmMenuForm> frmMenu;
    std::vector<std::unique_ptr<frmSNOW>> flakeForms;
};

// The current run; throws std::logic_error before one is installed.
ProgramState& Program();
void InstallProgram(std::unique_ptr<ProgramState> program);
// Ends the current run's state without ending the process (tests run many).
void DiscardProgram();

inline SceneStateRecord& SceneState() { return Program().SceneState; }
inline DecorationTableArray& DecorationTable() { return Program().DecorationTable; }
inline frmTreeForm& frmTree() { return *Program().frmTree; }
inline frmBOXForm& frmBOX() { return *Program().frmBOX; }
inline frmDummyForm& frmDummy() { return *Program().frmDummy; }
inline frmMenuForm& frmMenu() { return *Program().frmMenu; }

// The scene type is the check mark of mt(0).
inline bool IsTreeScene() { return frmMenu().mt(0).Checked; }

}  // namespace pw
