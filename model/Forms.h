#pragma once
// The program's forms as every part of it sees them: their names, timers, menu
// items and public variables. Their handlers belong to the scene (scene/SceneForms.h)
// and to the snow.
#include "runtime/Forms.h"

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

// Hidden owner of the two pop-up menus.
class frmMenuForm : public Form {
public:
    frmMenuForm();

    MenuItem mpop{"mpop", "mpop"};
    MenuItem mkazarituke{"mkazarituke", "飾り付け"};
    MenuItem mFree{"mFree", "配置Ｆｒｅｅ"};
    MenuItem mtype{"mtype", "種類"};
    MenuItem mt0{"mt", "ツリー", 0};
    MenuItem mt1{"mt", "リース", 1};
    MenuItem mOption{"mOption", "オプション"};
    MenuItem mSize{"mSize", "大きさ"};
    MenuItem mScale0{"mScale", "自動", 0};
    MenuItem mScale1{"mScale", "1倍", 1};
    MenuItem mScale2{"mScale", "2倍", 2};
    MenuItem mScale3{"mScale", "3倍", 3};
    MenuItem mScale4{"mScale", "4倍", 4};
    MenuItem mFullScreen{"mFullScreen", "全画面表示中は隠す"};
    MenuItem sep0000{"sep0000", "-"};
    MenuItem mver{"mver", "バージョン情報"};
    MenuItem sep001{"sep001", "-"};
    MenuItem mend{"mend", "終了"};
    MenuItem mpop2{"mpop2", "mpop2"};
    MenuItem mnainai{"mnainai", "かたづける"};
    MenuItem sep00000{"sep00000", "-"};
    MenuItem mClose{"mClose", "道具箱を閉じる"};
    MenuItem& mt(int index) { return index == 0 ? mt0 : mt1; }
    // The size: 0 follows the display, 1 to 4 times the pictures' own size.
    MenuItem& mScale(int index);
};

// One snowflake: a tiny window whose background colour is the flake.
class frmSNOW : public Form {
public:
    frmSNOW();
    Timer Timer1;  // 100 ms: one step
    double xPos = 0, yPos = 0;
    float xi = 0, xie = 0;
    double xis = 0;
};

}  // namespace pw
