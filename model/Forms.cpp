#include "model/Forms.h"

namespace pw {

frmTreeForm::frmTreeForm() : Form("frmTree", WindowKind::Canvas), Timer1(*this) {
    registerTimer(&Timer1);
    Timer1.SetInterval(20);
}

frmBOXForm::frmBOXForm() : Form("frmBOX", WindowKind::Canvas) {}

frmDummyForm::frmDummyForm() : Form("frmDummy", WindowKind::Canvas) {}

frmMenuForm::frmMenuForm() : Form("frmMenu", WindowKind::Hidden) {
    mpop.Items = {&mkazarituke, &mFree, &mtype, &sep0000, &mver, &sep001, &mend};
    mtype.Items = {&mt0, &mt1};
    mpop2.Items = {&mnainai, &sep00000, &mClose};
}

frmSNOW::frmSNOW() : Form("frmSNOW", WindowKind::Flake), Timer1(*this) {
    registerTimer(&Timer1);
    Timer1.SetInterval(100);
    Timer1.SetEnabled(true);
    SetBackColor(0xFFFFFF);
}

}  // namespace pw
