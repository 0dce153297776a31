// Scene state, start-up and the two redraws; the blinking lights.
#include <stdexcept>

#include "engine/mod_RGN_Proc.h"
#include "engine/mod_RGN_UserFunction.h"
#include "runtime/Numeric.h"
#include "runtime/Random.h"
#include "scene/Program.h"
#include "scene/Scene.h"
#include "settings/Settings.h"
#include "snow/Snow.h"

namespace pw {

using namespace mod_RGN_UserFunction;

namespace {
std::unique_ptr<ProgramState> g_program;
}

// Every access to the forms or the state before a start, or after DiscardProgram, ends in this
// exception instead of a null dereference.
ProgramState& Program() {
    if (!g_program) throw std::logic_error("Pinewick has not started");
    return *g_program;
}

void DiscardProgram() { g_program.reset(); }

frmTreeForm::frmTreeForm() : Form("frmTree", WindowKind::Canvas), Timer1(*this) {
    registerTimer(&Timer1);
    Timer1.SetInterval(20);
    Timer1.Tick = [this] {
        StepBlink();
        RedrawTree();
    };
}

frmBOXForm::frmBOXForm() : Form("frmBOX", WindowKind::Canvas) {}
void frmBOXForm::OnLoad() { RedrawBox(); }

frmDummyForm::frmDummyForm() : Form("frmDummy", WindowKind::Canvas) {}

void StartPinewick(Platform& platform) {
    // The earlier run's forms are destroyed before the platform is installed for the new one.
    g_program.reset();
    Runtime::get().install(platform);
    mod_RGN_Proc::ResetEngine();
    // Must exist before the Load below, whose handler reaches the state and the forms through
    // Program().
    g_program = std::make_unique<ProgramState>();
    Runtime::get().onCloseRequested = [] { frmMenu().Unload(); };
    frmTree().Load();
}

int RunPinewick(Platform& platform) {
    StartPinewick(platform);
    platform.run();
    return 0;
}

// The menu's check mark is itself the record of the scene type, so changing the mark changes the
// answer at once.
bool IsTreeScene() { return frmMenu().mt(0).Checked; }

void frmTreeForm::OnLoad() {
    SceneStateRecord& s = SceneState();
    s.DefaultLayoutTree = kDefaultLayoutTree;
    s.DefaultLayoutWreath = kDefaultLayoutWreath;

    // A command line argument takes the place of today's date, in the same month-and-day form, and
    // so also decides the snow.
    const std::string command = Command();
    s.TodayMMDD = command.empty() ? TodayMMDD() : command;

    LoadSettings();
    RedrawTree();
    mod_RGN_UserFunction::MakeTopmost(frmTree());

    for (DecorationSlot& slot : DecorationTable()) ApplyBlinkPeriodRule(slot);

    s.SnowCount = SnowCountFor(s.TodayMMDD);
    if (s.SnowCount > 0) CreateSnowFlakes(s.SnowCount);

    BeginCanvas(frmDummy(), 1);

    frmBOX().Load();
    mod_RGN_UserFunction::MakeTopmost(frmBOX());
    frmBOX().Hide();

    // The timer starts last, so that no tick meets slots whose blink periods are not yet set.
    Timer1.SetEnabled(true);
}

// Only pictures 19 to 26 blink; the others get period 0, which StepBlink skips. With Rnd from 0 up
// to but not including 1, the period is one of 400, 420 and so on to 580: a draw of 0.37 gives 400
// + 20 * 3 = 460.
void ApplyBlinkPeriodRule(DecorationSlot& slot) {
    if (slot.Picture > 26 || slot.Picture < 19) {
        slot.BlinkPeriod = 0;
        return;
    }
    slot.BlinkPeriod = 400 + 20 * int(10 * Rnd());
}

// The first two characters are the month, the rest the day. "1224" gives month 12 and day 24,
// found in the last row, so 20; "1209" is before the first row and gives 0. A text of two
// characters or fewer has day 0, which is in no row.
float SnowCountFor(const std::string& mmdd) {
    const double month = NumericValue(mmdd.substr(0, std::min<std::size_t>(2, mmdd.size())));
    const double day = mmdd.size() > 2 ? NumericValue(mmdd.substr(2)) : 0.0;
    if (month != 12) return 0;
    struct Row { double first, last; float count; };
    static constexpr Row kTable[] = {{10, 12, 3},  {13, 14, 6},  {15, 16, 9}, {17, 18, 12},
                                     {19, 20, 15}, {21, 22, 18}, {23, 25, 20}};
    for (const Row& row : kTable)
        for (double d = row.first; d <= row.last; ++d)
            if (day == d) return row.count;  // 24.5 matches no day
    return 0;
}

// The random part is rounded to whole pixels by going to pixels and back. The margin of 10 pixels
// and the 30 taken off the width keep the ornament's left edge at least about 20 pixels short of
// the right edge.
std::int32_t ToolboxScatterX() {
    return PixelsToTwipsX(10) + PixelsToTwipsX(TwipsToPixelsX(Rnd() * (PictureWidth(33) - PixelsToTwipsX(30))));
}

std::int32_t ToolboxScatterY() {
    return PixelsToTwipsY(10) + PixelsToTwipsY(TwipsToPixelsY(Rnd() * (PictureHeight(33) - PixelsToTwipsY(30))));
}

void RedrawTree() {
    SceneStateRecord& s = SceneState();
    BeginCanvas(frmTree(), 1);
    DrawPicture(s.ScenePicture, frmTree(), s.SceneX, s.SceneY);
    for (const DecorationSlot& slot : DecorationTable())
        if (!slot.InBox)
            DrawPicture(slot.Picture + slot.BlinkPhase, frmTree(), double(s.SceneX) + slot.OffsetX,
                        double(s.SceneY) + slot.OffsetY);
    PresentCanvas(frmTree());
}

void RedrawBox() {
    SceneStateRecord& s = SceneState();
    BeginCanvas(frmBOX(), 1);
    DrawPicture(33, frmBOX(), s.BoxX, s.BoxY);
    for (const DecorationSlot& slot : DecorationTable())
        if (slot.InBox)
            DrawPicture(slot.Picture + slot.BlinkPhase, frmBOX(), double(s.BoxX) + slot.OffsetX,
                        double(s.BoxY) + slot.OffsetY);
    PresentCanvas(frmBOX());
}

// The test comes before the addition and is strict. With period 400 and an interval of 20, 21
// ticks bring the elapsed time to 420 and the 22nd changes the phase and starts again from 0.
void frmTreeForm::StepBlink() {
    for (DecorationSlot& slot : DecorationTable()) {
        if (slot.BlinkPeriod <= 0) continue;
        if (slot.BlinkPeriod < slot.BlinkElapsed) {
            slot.BlinkPhase = slot.BlinkPhase == 1 ? 0 : 1;
            slot.BlinkElapsed = 0;
        } else {
            slot.BlinkElapsed += Timer1.Interval();
        }
    }
}

}  // namespace pw
