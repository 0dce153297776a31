#pragma once
// The scene: its one global record, the decoration table, and the program's forms.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Forms.h"

namespace pw {

class frmSNOW;

constexpr int kSlotCount = 32;

struct DecorationSlot {
    std::int32_t Picture = 0;
    std::int32_t OffsetX = 0, OffsetY = 0;  // twips from the origin of the picture it lies on
    bool InBox = false;
    std::int32_t BlinkPeriod = 0;  // ms; 0: does not blink
    std::int32_t BlinkElapsed = 0;
    std::int32_t BlinkPhase = 0;   // added to Picture when drawn
};

struct SceneStateRecord {
    std::int32_t ScenePicture = 0;
    std::int32_t SceneX = 0, SceneY = 0;
    std::int32_t BoxX = 0, BoxY = 0;
    std::string TodayMMDD;
    float SnowCount = 0;
    std::string DefaultLayoutTree, DefaultLayoutWreath;
    bool LegacyPositions = false;
    std::vector<frmSNOW*> SnowFlakes;
};

inline constexpr const char* kDefaultLayoutTree =
    "0001020304050607080910111213141516171819212325192123251921232529";
inline constexpr const char* kDefaultLayoutWreath =
    "0001020304050632080910111213141516171819212325192123251921232529";

// The tree canvas and start-up window.
class frmTreeForm : public Form {
public:
    frmTreeForm();
    Timer Timer1;
    void OnLoad() override;  // start-up
    void OnMouseDown(int button, int shift, double x, double y) override;
    void MoveKazari();
    void MoveTree();
    void StepBlink();
};

// The toolbox canvas.
class frmBOXForm : public Form {
public:
    frmBOXForm();
    void OnLoad() override;
    void OnMouseDown(int button, int shift, double x, double y) override;
    void MoveKazari();
};

// The backdrop that stands in for a canvas while an ornament is dragged.
class frmDummyForm : public Form {
public:
    frmDummyForm();
};

// Hidden owner of the two pop-up menus.
class frmMenuForm : public Form {
public:
    frmMenuForm();
    void OnQueryUnload(bool& cancel) override;

    MenuItem mpop{"mpop", "mpop"};
    MenuItem mkazarituke{"mkazarituke", "飾り付け"};
    MenuItem mFree{"mFree", "配置Ｆｒｅｅ"};
    MenuItem mtype{"mtype", "種類"};
    MenuItem mt0{"mt", "ツリー", 0};
    MenuItem mt1{"mt", "リース", 1};
    MenuItem sep0000{"sep0000", "-"};
    MenuItem mver{"mver", "バージョン情報"};
    MenuItem sep001{"sep001", "-"};
    MenuItem mend{"mend", "終了"};
    MenuItem mpop2{"mpop2", "mpop2"};
    MenuItem mnainai{"mnainai", "かたづける"};
    MenuItem sep00000{"sep00000", "-"};
    MenuItem mClose{"mClose", "道具箱を閉じる"};
    MenuItem& mt(int index) { return index == 0 ? mt0 : mt1; }
};

// One snowflake: a tiny window whose background colour is the flake.
class frmSNOW : public Form {
public:
    frmSNOW();
    Timer Timer1;
    double xPos = 0, yPos = 0;
    float xi = 0, xie = 0;
    double xis = 0;
};

// Everything a run of the program holds; one per run.
struct ProgramState {
    SceneStateRecord SceneState;
    std::array<DecorationSlot, kSlotCount> DecorationTable{};
    frmTreeForm frmTree;
    frmBOXForm frmBOX;
    frmDummyForm frmDummy;
    frmMenuForm frmMenu;
    std::vector<std::unique_ptr<frmSNOW>> flakeForms;
};

ProgramState& Program();
inline SceneStateRecord& SceneState() { return Program().SceneState; }
inline std::array<DecorationSlot, kSlotCount>& DecorationTable() { return Program().DecorationTable; }
inline frmTreeForm& frmTree() { return Program().frmTree; }
inline frmBOXForm& frmBOX() { return Program().frmBOX; }
inline frmDummyForm& frmDummy() { return Program().frmDummy; }
inline frmMenuForm& frmMenu() { return Program().frmMenu; }

// Ends the current run's state without ending the process (tests run many).
void DiscardProgram();

// mod_Subroutine
void RedrawTree();
void RedrawBox();
void ApplyBlinkPeriodRule(DecorationSlot& slot);
float SnowCountFor(const std::string& mmdd);  // the December table
bool IsTreeScene();                           // mt(0) checked
// A random whole-pixel offset inside the toolbox picture, 10 pixels in from its left
// and top and at least 20 from its right and bottom; each call draws one value.
std::int32_t ToolboxScatterX();
std::int32_t ToolboxScatterY();

// Commands behind the menus.
void DecorateCommand();
void CloseToolboxCommand();
void TidyCommand();
void TypeCommand(int index);
void VersionCommand();
void ExitCommand();
void FreePlacementCommand();


// The three sequences of moving the scene.
void LiftScene();
void SettleScene();
void FinishMove();

}  // namespace pw
