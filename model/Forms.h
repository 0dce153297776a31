#pragma once
// The program's forms as every part of it sees them: their names, timers, menu
// items and public variables. Their handlers belong to the scene (scene/SceneForms.h)
// and to the snow.
#include "runtime/Forms.h"
#include "runtime/Texts.h"

namespace pw {

// The tree canvas and start-up window.
class frmTreeForm : public Form {
public:
    frmTreeForm();
    Timer Timer1;  // 20 ms: the lights
};

// The toolbox canvas.
class frmBOXForm : public Form {
public:
    frmBOXForm();
};

// The backdrop that stands in for a canvas while an ornament is dragged.
class frmDummyForm : public Form {
public:
    frmDummyForm();
};

// Hidden owner of the two pop-up menus; their captions are in the user's language.
class frmMenuForm : public Form {
public:
    frmMenuForm();

    MenuItem mpop{"mpop", "mpop"};
    MenuItem mkazarituke{"mkazarituke", Text(TextId::Decorate)};
    MenuItem mFree{"mFree", Text(TextId::FreePlacement)};
    MenuItem mtype{"mtype", Text(TextId::SceneType)};
    MenuItem mt0{"mt", Text(TextId::Tree), 0};
    MenuItem mt1{"mt", Text(TextId::Wreath), 1};
    MenuItem mOption{"mOption", Text(TextId::Options)};
    MenuItem mSize{"mSize", Text(TextId::Size)};
    MenuItem mScale0{"mScale", Text(TextId::SizeAuto), 0};
    MenuItem mScale1{"mScale", Text(TextId::Size1), 1};
    MenuItem mScale2{"mScale", Text(TextId::Size2), 2};
    MenuItem mScale3{"mScale", Text(TextId::Size3), 3};
    MenuItem mScale4{"mScale", Text(TextId::Size4), 4};
    MenuItem mFullScreen{"mFullScreen", Text(TextId::HideInFullScreen)};
    MenuItem mAutostart{"mAutostart", Text(TextId::StartWithDesktop)};
    MenuItem mTray{"mTray", Text(TextId::TrayIcon)};
    MenuItem mMotion{"mMotion", Text(TextId::ReduceMotion)};
    MenuItem mMotion0{"mMotionChoice", Text(TextId::MotionAuto), 0};
    MenuItem mMotion1{"mMotionChoice", Text(TextId::MotionOn), 1};
    MenuItem mMotion2{"mMotionChoice", Text(TextId::MotionOff), 2};
    MenuItem sep0000{"sep0000", "-"};
    MenuItem mver{"mver", Text(TextId::About)};
    MenuItem sep001{"sep001", "-"};
    MenuItem mend{"mend", Text(TextId::Exit)};
    MenuItem mpop2{"mpop2", "mpop2"};
    MenuItem mnainai{"mnainai", Text(TextId::Tidy)};
    MenuItem sep00000{"sep00000", "-"};
    MenuItem mClose{"mClose", Text(TextId::CloseToolbox)};
    // The tray icon's menu while the toolbox is open: the toolbox's, and a way out.
    MenuItem mpopTray{"mpop2", "mpop2"};
    MenuItem sep002{"sep002", "-"};
    MenuItem& mt(int index) { return index == 0 ? mt0 : mt1; }
    // The size: 0 follows the display, 1 to 4 times the pictures' own size.
    MenuItem& mScale(int index);
    // Less motion: 0 follows the desktop, 1 always, 2 never.
    MenuItem& mMotionChoice(int index);
};

// One snowflake: a tiny window whose background colour is the flake.
class frmSNOW : public Form {
public:
    frmSNOW();
    Timer Timer1;  // 100 ms: one step
    double xPos = 0, yPos = 0;
    float xi = 0, xie = 0;
    double xis = 0;
    bool raised = false;  // made topmost once; a flake made while the snow is held back is not yet
};

}  // namespace pw
