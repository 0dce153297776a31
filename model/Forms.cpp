/*
 * Builds the program's windows with their timers and menu trees. The menu lists hold pointers to
 * the form's own items, so a form must stay where it was built while its menus are in use.
 */
#include "model/Forms.h"

namespace pw {

frmTreeForm::frmTreeForm() : Form("frmTree", WindowKind::Canvas), Timer1(*this) {
    registerTimer(&Timer1);
    Timer1.SetInterval(20);
}

frmBOXForm::frmBOXForm() : Form("frmBOX", WindowKind::Canvas) {}

frmDummyForm::frmDummyForm() : Form("frmDummy", WindowKind::Canvas) {}

frmMenuForm::frmMenuForm() : Form("frmMenu", WindowKind::Hidden) {
    mpop.Items = {&mkazarituke, &mFree, &mtype, &mOption, &sep0000, &mver, &sep001, &mend};
    mtype.Items = {&mt0, &mt1};
    mOption.Items = {&mSize, &mFullScreen, &mAutostart, &mMotion, &mTray};
    mMotion.Items = {&mMotion0, &mMotion1, &mMotion2};
    mSize.Items = {&mScale0, &mScale1, &mScale2, &mScale3, &mScale4};
    mpop2.Items = {&mnainai, &sep00000, &mClose};
    // These are the same objects that mpop2 and mpop list, so a caption or check mark changed for
    // one menu changes in the other.
    mpopTray.Items = {&mnainai, &sep00000, &mClose, &sep002, &mend};
}

// An index outside 0 to 4 falls back to the first item: 7 gives mScale0.
MenuItem& frmMenuForm::mScale(int index) {
    MenuItem* items[] = {&mScale0, &mScale1, &mScale2, &mScale3, &mScale4};
    return *items[index >= 0 && index <= 4 ? index : 0];
}

MenuItem& frmMenuForm::mMotionChoice(int index) {
    MenuItem* items[] = {&mMotion0, &mMotion1, &mMotion2};
    return *items[index >= 0 && index <= 2 ? index : 0];
}

frmSNOW::frmSNOW() : Form("frmSNOW", WindowKind::Flake), Timer1(*this) {
    registerTimer(&Timer1);
    Timer1.SetInterval(100);
    Timer1.SetEnabled(true);
    SetBackColor(0xFFFFFF);
}

}  // namespace pw
