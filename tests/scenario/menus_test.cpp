// The pop-up menus and the commands behind them, driven by right-clicks: what the
// menus offer, opening, tidying and closing the toolbox, switching the scene,
// the version dialog and the exit.
#include <gtest/gtest.h>

#include <set>

#include "pinewick/Version.h"  // project(VERSION) of CMakeLists.txt
#include "snow/Snow.h"
#include "engine/frm_RGN_Picture.h"
#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

using Kind = PlatformEvent::Kind;

// Positions are in twips, 15 to the pixel. 11985 is 799 px; with the scene's 675 twips (45 px) of
// width the right edge falls at 844 px, which is 1024 - 180.
constexpr std::int32_t kDefaultX = 11985;  // 1024 px screen, right edge 180 px in
// 670 px; the scene's 1020 twips (68 px) of height take it down to 738 px, so it stands on the
// lower edge of the work area.
constexpr std::int32_t kRestingY = 10050;  // 738 px work area

// Fixes the date a run starts on, written month then day. The tests that need snow pass "1224", on
// which 20 flakes fall; the others leave the date at the config's default.
RunConfig OnDate(const char* mmdd) {
    RunConfig config;
    config.start.date = mmdd;
    return config;
}

// Lists one level only, in menu order, so a submenu's captions have to be asked for through its
// parent's children. A separator becomes "-", which lets one comparison cover the grouping as
// well.
std::vector<std::string> Captions(const std::vector<MenuItemModel>& items) {
    std::vector<std::string> out;
    for (const MenuItemModel& item : items) out.push_back(item.separator ? "-" : item.caption);
    return out;
}

// Walks the submenus too and merges everything into one set, so the result tells neither the order
// nor the depth of a checked item. The callers compare it with the full expected set, and a stray
// check mark anywhere in the menu therefore fails them.
std::set<std::string> Checked(const std::vector<MenuItemModel>& items) {
    std::set<std::string> out;
    for (const MenuItemModel& item : items) {
        if (item.checked) out.insert(item.caption);
        for (const std::string& c : Checked(item.children)) out.insert(c);
    }
    return out;
}

// An item without children ends the recursion, because an empty list counts as enabled. One
// disabled entry at any depth makes the whole result false.
bool AllEnabled(const std::vector<MenuItemModel>& items) {
    for (const MenuItemModel& item : items)
        if (!item.enabled || !AllEnabled(item.children)) return false;
    return true;
}

// Searches the top level only. The reference points into the menu passed in, so that menu must
// outlive it; a missing caption throws, which fails the test instead of going on with a wrong
// item.
const MenuItemModel& Item(const MenuModel& menu, const std::string& caption) {
    for (const MenuItemModel& item : menu.items)
        if (item.caption == caption) return item;
    throw std::runtime_error("no item " + caption + " in " + menu.name);
}

// The keys of every ornament section, as the file holds them.
std::string OrnamentKeys(const PinewickRun& run) {
    // Sections count from 1 while slots count from 0. The ";" after each value keeps neighbours
    // apart: without it "1" then "23" would read the same as "12" then "3", and a changed file
    // could pass for an unchanged one.
    std::string out;
    for (int i = 1; i <= kSlotCount; ++i)
        for (const char* key : {"INBOX", "Type", "X", "Y", "INBOX2", "Type2", "X2", "Y2"})
            out += run.setting("Item" + std::to_string(i), key) + ";";
    return out;
}

// A light on the scene, 20 px right of and 30 px below the scene's corner. The
// scene's own X is written, or the file would count as one of the older form.
IniText WithLightOnTheScene(bool wreath) {
    // Picture 19 is the light's unlit form and 20 its lit one, which is what the blink checks look
    // for. The offsets 300 and 450 are those 20 and 30 px in twips. The wreath has its own place
    // keys, X2 and Y2, apart from the tree's X and Y.
    IniText ini;
    if (wreath)
        ini.main("TYPE", "Lease").main("X2", "11985").main("Y2", "120").wreathSlot(0, false, 19, 300, 450);
    else
        ini.main("X", "11985").main("Y", "10050").treeSlot(0, false, 19, 300, 450);
    return ini;
}

// Lets the tree's timer run until slot 0's light has just turned on.
void RunUntilTheLightIsLit(SceneRun& r) {
    // Has to be called while the light is at the start of its unlit phase, so the tests call it
    // right after building the run. A failed ASSERT leaves only this helper, not the test that
    // called it.
    const DecorationSlot& light = DecorationTable()[0];
    ASSERT_GT(light.BlinkPeriod, 0);
    // The timer ticks every 20 ms and the light turns on at tick P / 20 + 2. With a period of 500
    // that is tick 27, or 540 ms; stopping exactly there leaves the whole lit phase ahead for the
    // caller.
    r.sim().advance((light.BlinkPeriod / 20 + 2) * 20);
    ASSERT_EQ(light.BlinkPhase, 1);
    ASSERT_TRUE(ScreenShows(r.screen(), 20, r.slotAt(0).x, r.slotAt(0).y));
}

// From now, the light stays unlit for P / 20 + 1 ticks and is lit on the next.
void ExpectTheLightStartsUnlit(SceneRun& r) {
    // The place is read once, so the scene must stay put during the check. With a period of 500
    // the light is still dark after 26 ticks (520 ms) and lit on the 27th. A light that had kept
    // some of its elapsed time would turn on too early.
    const int period = DecorationTable()[0].BlinkPeriod;
    const Point at = r.slotAt(0);
    EXPECT_TRUE(ScreenShows(r.screen(), 19, at.x, at.y));
    r.sim().advance((period / 20 + 1) * 20);
    EXPECT_TRUE(ScreenShows(r.screen(), 19, at.x, at.y));
    r.sim().advance(20);
    EXPECT_TRUE(ScreenShows(r.screen(), 20, at.x, at.y));
}

// --- what the menus offer -----------------------------------------------------------

TEST(Menus, TheScenesMenuWithTheToolboxHiddenAndTheToolboxMenuWhileItIsOpen) {
    // The same right-click on the scene gives two different menus: mpop while the toolbox is
    // hidden, mpop2 once it is open. Each case runs through both, with a fresh run built from its
    // own file text.
    struct Case {
        const char* name;
        std::string ini;
        std::set<std::string> checked;
    } cases[] = {
        // A file without options: automatic size, hiding in full-screen.
        {"tree", "", {"ツリー", "自動", "全画面表示中は隠す"}},
        {"tree, free placement",
         IniText().main("FREE", "ON").str(),
         {"ツリー", "配置Ｆｒｅｅ", "自動", "全画面表示中は隠す"}},
        {"wreath", IniText().main("TYPE", "Lease").str(), {"リース", "自動", "全画面表示中は隠す"}},
        {"wreath, free placement",
         IniText().main("TYPE", "Lease").main("FREE", "ON").str(),
         {"リース", "配置Ｆｒｅｅ", "自動", "全画面表示中は隠す"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRun r({}, c.ini);
        // An empty path opens the menu and dismisses it without choosing a command.
        r.chooseOnScene({});
        ASSERT_EQ(r.sim().menusShown().size(), 1u);
        // Taken as a copy, because more menus are shown later in this pass and Item hands out
        // references into the menu it is given.
        const MenuModel mpop = r.sim().menusShown().back();
        EXPECT_EQ(mpop.name, "mpop");
        EXPECT_EQ(Captions(mpop.items), (std::vector<std::string>{"飾り付け", "配置Ｆｒｅｅ", "種類", "オプション", "-",
                                                                  "バージョン情報", "-", "終了"}));
        EXPECT_EQ(Captions(Item(mpop, "種類").children), (std::vector<std::string>{"ツリー", "リース"}));
        EXPECT_EQ(Checked(mpop.items), c.checked);
        EXPECT_TRUE(AllEnabled(mpop.items));
        EXPECT_FALSE(r.window("frmBOX").visible);

        r.openToolbox();
        r.chooseOnScene({});
        r.chooseOnBox({});
        // Entry 0 is the menu dismissed above and entry 1 the one openToolbox went through.
        // Entries 2 and 3 come from the right-clicks on the scene and on the toolbox, and both
        // must be the same short menu.
        ASSERT_EQ(r.sim().menusShown().size(), 4u);
        for (std::size_t shown : {2u, 3u}) {
            const MenuModel& mpop2 = r.sim().menusShown()[shown];
            EXPECT_EQ(mpop2.name, "mpop2");
            EXPECT_EQ(Captions(mpop2.items), (std::vector<std::string>{"かたづける", "-", "道具箱を閉じる"}));
            EXPECT_TRUE(Checked(mpop2.items).empty());
            EXPECT_TRUE(AllEnabled(mpop2.items));
        }
        EXPECT_TRUE(r.window("frmBOX").visible);  // dismissing the toolbox's menus keeps it open
        EXPECT_FALSE(r.sim().scriptsLeft());
    }
}

// An open menu must freeze the blinking without resetting it. The test stops partway into the lit
// phase, holds the menu open for 3000 ms, which would be 150 ticks, and then checks that the phase
// ends after exactly the ticks it still had left.
TEST(Menus, TheLightsHoldTheirStateWhileAMenuIsOpenAndCarryOnAfterwards) {
    SceneRun r({}, WithLightOnTheScene(false).str());
    RunUntilTheLightIsLit(r);
    // Puts BlinkElapsed partway through its count, so that a reset to the start of the phase would
    // show as clearly as a count that ran on.
    r.sim().advance(10 * 20);  // ten ticks into the lit state
    r.run().catchUp();
    const auto before = DecorationTable();
    const Surface screen = r.screen();
    const std::uint64_t opened = r.sim().now();
    const std::size_t mark = r.rec().mark();
    r.chooseOnScene({}, 3000);

    EXPECT_GE(r.sim().now(), opened + 3000);
    // find gives the index of the first matching event from the mark on, or the size of the list
    // when there is none, hence the check on the next line before the indexes are used.
    const std::size_t open = r.rec().find(mark, Kind::MenuOpen), closed = r.rec().find(mark, Kind::MenuClosed);
    ASSERT_LT(closed, r.rec().events.size());
    // Everything recorded since the closing is also part of what was recorded since the opening.
    // Equal counts therefore mean that no image was set on the tree's window between the two.
    EXPECT_TRUE(r.rec().since(open, Kind::Image, "frmTree").size() ==
                r.rec().since(closed, Kind::Image, "frmTree").size())
        << "the tree was redrawn while the menu was open";
    for (int i = 0; i < kSlotCount; ++i) {
        EXPECT_EQ(DecorationTable()[i].BlinkPhase, before[i].BlinkPhase) << i;
        EXPECT_EQ(DecorationTable()[i].BlinkElapsed, before[i].BlinkElapsed) << i;
    }
    EXPECT_TRUE(r.screen().sameImage(screen));

    // Ten ticks of the lit state were used up before the menu; the rest follow it.
    const int period = DecorationTable()[0].BlinkPeriod;
    // A whole lit phase ends on tick P / 20 + 2, and ten ticks are 200 ms of it. For a period of
    // 500 that leaves 300 / 20 + 2 = 17 ticks: still lit after 16, dark on the 17th.
    const int rest = (period - 200) / 20 + 2;
    const Point at = r.slotAt(0);
    r.sim().advance((rest - 1) * 20);
    EXPECT_TRUE(ScreenShows(r.screen(), 20, at.x, at.y));
    r.sim().advance(20);
    EXPECT_TRUE(ScreenShows(r.screen(), 19, at.x, at.y));
}

// One middle press pauses and resumes in one go. Place, shape, file and ornaments must come
// through untouched; only the flakes may change, as they start afresh.
TEST(Menus, AMiddlePressOnTheSceneOnlyPausesAndResumes) {
    SceneRun r(OnDate("1224"), WithLightOnTheScene(false).str());
    r.sim().advance(300);
    r.run().catchUp();
    const auto table = DecorationTable();
    // A reference to the live state, so the values to compare with later are copied out of it
    // first.
    const SceneStateRecord& s = SceneState();
    const std::int32_t x = s.SceneX, y = s.SceneY;
    const sim::SimWindow tree = r.window("frmTree");
    const std::string file = r.run().iniText();
    std::vector<std::pair<double, double>> flakesBefore;
    for (frmSNOW* f : s.SnowFlakes) flakesBefore.push_back({f->xPos, f->yPos});
    const std::size_t mark = r.rec().mark();

    const Point p = r.bareScenePoint();
    EXPECT_FALSE(r.run().press(p.x, p.y, kMiddleButton));

    EXPECT_TRUE(r.sim().menusShown().empty());
    EXPECT_TRUE(r.sim().messagesShown().empty());
    EXPECT_TRUE(r.sim().dialogsShown().empty());
    // An index equal to the size of the list means that no drag was started since the mark.
    EXPECT_EQ(r.rec().find(mark, Kind::DragStart), r.rec().events.size());
    EXPECT_EQ(s.SceneX, x);
    EXPECT_EQ(s.SceneY, y);
    EXPECT_EQ(r.window("frmTree").x, tree.x);
    EXPECT_EQ(r.window("frmTree").y, tree.y);
    EXPECT_EQ(r.window("frmTree").shape, tree.shape);
    EXPECT_EQ(r.run().iniText(), file);
    // BlinkElapsed has to survive this kind of pause. Opening the toolbox is different: it sets
    // the counts back to zero.
    for (int i = 0; i < kSlotCount; ++i) {
        EXPECT_EQ(DecorationTable()[i].BlinkElapsed, table[i].BlinkElapsed);
        EXPECT_EQ(DecorationTable()[i].OffsetX, table[i].OffsetX);
        EXPECT_EQ(DecorationTable()[i].InBox, table[i].InBox);
    }
    // Every flake was hidden (paused), then shown again at a fresh start (resumed).
    const auto shown = r.rec().since(mark, Kind::Visible, "frmSNOW");
    // 20 flakes hidden, then the same number shown, 40 events in all. The loop below also fixes
    // the order: all the hiding comes before the first showing.
    ASSERT_EQ(shown.size(), 40u);
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_FALSE(shown[i].visible);
        EXPECT_TRUE(shown[20 + i].visible);
    }
    int moved = 0;
    for (std::size_t i = 0; i < s.SnowFlakes.size(); ++i)
        moved += std::make_pair(s.SnowFlakes[i]->xPos, s.SnowFlakes[i]->yPos) != flakesBefore[i];
    // Leaves room for two of the 20 flakes to start, by chance, where they were before the press.
    EXPECT_GE(moved, 18);
    EXPECT_TRUE(frmTree().Timer1.Enabled());
}

// While the toolbox is open the animation is already paused. Presses on the toolbox must not reach
// the scene's pause and resume, or the flakes and lights would start moving during decorating.
TEST(Menus, PressesOnTheOpenToolboxNeitherPauseNorResume) {
    SceneRun r(OnDate("1224"));
    r.openToolbox();
    // Set after the toolbox has opened, since opening it hides the flakes and those events must
    // not be counted below.
    const std::size_t mark = r.rec().mark();
    const Point p = r.bareBoxPoint();
    // The press returns the name of the window that received it, which proves that it landed on
    // the toolbox and not on the scene behind.
    EXPECT_EQ(r.sim().press(p.x, p.y, kMiddleButton), "frmBOX");
    EXPECT_EQ(r.sim().menusShown().size(), 1u);  // the decorate command's
    r.chooseOnBox({});
    EXPECT_EQ(r.sim().menusShown().size(), 2u);
    EXPECT_TRUE(r.rec().since(mark, Kind::Visible, "frmSNOW").empty());
    EXPECT_FALSE(frmTree().Timer1.Enabled());
    for (frmSNOW* f : SceneState().SnowFlakes) EXPECT_FALSE(f->Timer1.Enabled());
    EXPECT_TRUE(r.window("frmBOX").visible);
}

// --- opening and closing the toolbox ------------------------------------------------------

TEST(Toolbox, OpensBesideTheSceneTouchingItsCorner) {
    // The screen is 15360 by 11520 twips, so the halves lie at 7680 and 5760. From half the width
    // on, the toolbox goes to the left by its own width of 1815, otherwise to the right by the
    // scene's 675. From half the height on it goes up by 1365, otherwise down by 1020. A scene at
    // X 7680 gives 5865, one at 7679 gives 8354, so the two sides of each limit have a case of
    // their own.
    struct Case {
        const char* name;
        std::string ini;
        std::int32_t sceneX, sceneY, boxX, boxY;
    } cases[] = {
        {"tree in the lower right", "", kDefaultX, kRestingY, kDefaultX - 1815, kRestingY - 1365},
        {"wreath near the top", IniText().main("TYPE", "Lease").str(), kDefaultX, 120, kDefaultX - 1815, 120 + 1020},
        {"tree at exactly half the width", IniText().main("X", "7680").main("Y", "10050").str(), 7680, kRestingY,
         7680 - 1815, kRestingY - 1365},
        {"tree a twip left of half", IniText().main("X", "7679").main("Y", "10050").str(), 7679, kRestingY, 7679 + 675,
         kRestingY - 1365},
        {"tree in the upper left", IniText().main("FREE", "ON").main("X", "1500").main("Y", "1500").str(), 1500, 1500,
         1500 + 675, 1500 + 1020},
        {"tree at exactly half the height", IniText().main("FREE", "ON").main("X", "1500").main("Y", "5760").str(),
         1500, 5760, 1500 + 675, 5760 - 1365},
        {"tree a twip above half", IniText().main("FREE", "ON").main("X", "1500").main("Y", "5759").str(), 1500, 5759,
         1500 + 675, 5759 + 1020},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRun r({}, c.ini);
        // Makes sure the scene really stands where the case says. If the start had moved it, the
        // expected toolbox place would be worked out from the wrong corner.
        ASSERT_EQ(SceneState().SceneX, c.sceneX);
        ASSERT_EQ(SceneState().SceneY, c.sceneY);
        r.openToolbox();
        EXPECT_EQ(SceneState().BoxX, c.boxX);
        EXPECT_EQ(SceneState().BoxY, c.boxY);

        const sim::SimWindow& box = r.window("frmBOX");
        EXPECT_TRUE(box.visible);
        EXPECT_TRUE(box.topmost);
        ASSERT_TRUE(box.shape);
        // The window's shape is the toolbox outline joined with the outline of every ornament
        // lying in it, including any part that sticks out past the edge.
        Region expected = r.boxShape();
        for (int i = 0; i < kSlotCount; ++i)
            if (DecorationTable()[i].InBox) expected.unite(r.slotShape(i));
        EXPECT_EQ(*box.shape, expected);
        const Point bare = r.bareBoxPoint(), at = r.boxAt();
        // Picture 33 is the toolbox. The screen point is turned into a point inside the picture by
        // taking off the window's corner, and it is a bare one so that no ornament covers it.
        EXPECT_EQ(r.screen().pixel(bare.x, bare.y), PicturePixel(33, bare.x - at.x, bare.y - at.y));
        EXPECT_TRUE(r.window("frmTree").visible);
        EXPECT_FALSE(r.window("frmDummy").visible);
    }
}

// The toolbox is opened while the light is lit on purpose: opening has to switch it off as well as
// stop it. Starting from an unlit light would not show the difference.
TEST(Toolbox, TheLightsAreUnlitAndStillWhileItIsOpen) {
    SceneRun r({}, WithLightOnTheScene(false).str());
    RunUntilTheLightIsLit(r);
    r.openToolbox();
    const Point at = r.slotAt(0);
    EXPECT_TRUE(ScreenShows(r.screen(), 19, at.x, at.y));
    // Leaves out the redraws made by the opening itself, so that any image set from here on counts
    // as a failure.
    const std::size_t mark = r.rec().mark();
    r.sim().advance(3000);
    EXPECT_TRUE(ScreenShows(r.screen(), 19, at.x, at.y));
    EXPECT_TRUE(r.rec().since(mark, Kind::Image).empty());
    EXPECT_FALSE(frmTree().Timer1.Enabled());
    for (const DecorationSlot& slot : DecorationTable()) {
        EXPECT_EQ(slot.BlinkPhase, 0);
        EXPECT_EQ(slot.BlinkElapsed, 0);
    }
}

// Compared field by field and exactly, the floating-point values included. That works because two
// runs that draw the same random numbers end up with identical flakes, and that sameness is what
// the closing test looks for.
struct FlakeSeen {
    int x, y, size;
    std::uint32_t colour;
    float xi, xie;
    double xis;
    friend bool operator==(const FlakeSeen&, const FlakeSeen&) = default;
};

// Opens the toolbox, puts one ornament on the tree, closes the toolbox from one of
// the two menus (and presses the middle button after, when asked), checks what the
// user sees and keeps, and returns the flakes as they were straight after.
std::vector<FlakeSeen> CloseTheToolbox(bool fromTheTreesMenu, bool thenAMiddlePress) {
    SceneRun r(OnDate("1224"), WithLightOnTheScene(false).str());
    r.sim().advance(1000);
    r.openToolbox();
    // Places where the picture of slot 31, the top ornament, fits inside the scene's shape, so
    // that the drop counts as being on the tree.
    const std::vector<Point> places = PlacesInside(DecorationTable()[31].Picture, r.sceneShape());
    EXPECT_FALSE(places.empty());
    // ASSERT macros need a function that returns void, so the failure is recorded by the EXPECT
    // above and the function leaves by hand before front() is called on an empty list.
    if (places.empty()) return {};
    EXPECT_EQ(r.dragSlot(31, places.front()), "frmBOX");
    EXPECT_FALSE(DecorationTable()[31].InBox);

    r.closeToolbox(fromTheTreesMenu);
    if (thenAMiddlePress) r.run().press(r.bareScenePoint().x, r.bareScenePoint().y, kMiddleButton);
    // Collected before any more time passes, because the blink check at the end runs the clock on
    // and would move the flakes. Nothing that advances the time may be put between closing and
    // this loop.
    std::vector<FlakeSeen> flakes;
    for (frmSNOW* f : SceneState().SnowFlakes) {
        const sim::SimWindow& w = *r.sim().window(f->hwnd());
        flakes.push_back({w.x, w.y, w.width, w.image.background(), f->xi, f->xie, f->xis});
        EXPECT_TRUE(w.visible);
        EXPECT_TRUE(f->Timer1.Enabled());
        const SnowArea a = CurrentSnowArea();
        EXPECT_GE(f->Left(), a.L);
        EXPECT_LT(f->Top(), a.B);
    }
    EXPECT_EQ(flakes.size(), 20u);

    EXPECT_FALSE(r.window("frmBOX").visible);
    EXPECT_FALSE(r.window("frmDummy").visible);
    EXPECT_TRUE(frmTree().Timer1.Enabled());

    // The scene and every ornament are in the file now.
    const PinewickRun& run = r.run();
    EXPECT_EQ(run.setting("ItemTree", "INBOX"), "False");
    EXPECT_EQ(run.setting("ItemTree", "TYPE"), "Tree");
    EXPECT_EQ(run.setting("ItemTree", "X"), std::to_string(SceneState().SceneX));
    EXPECT_EQ(run.setting("ItemTree", "Y"), std::to_string(SceneState().SceneY));
    // The expected values come from the live table, so this holds for whatever place the drag gave
    // the ornament. Slot 0 is section Item1 and slot 31 is Item32.
    for (int i = 0; i < kSlotCount; ++i) {
        const DecorationSlot& slot = DecorationTable()[i];
        const std::string section = "Item" + std::to_string(i + 1);
        EXPECT_EQ(run.setting(section, "INBOX"), slot.InBox ? "True" : "False") << section;
        EXPECT_EQ(run.setting(section, "Type"), std::to_string(slot.Picture)) << section;
        EXPECT_EQ(run.setting(section, "X"), std::to_string(slot.OffsetX)) << section;
        EXPECT_EQ(run.setting(section, "Y"), std::to_string(slot.OffsetY)) << section;
        EXPECT_EQ(run.setting(section, "INBOX2"), "") << section;  // the wreath's slots are not touched
    }
    // The lights blink again, starting unlit.
    ExpectTheLightStartsUnlit(r);
    return flakes;
}

TEST(Toolbox, ClosingFromEitherMenuSavesTheOrnamentsAndResumesTheAnimation) {
    // Each call builds a fresh run that takes the same steps up to the closing, so the flakes can
    // differ only by the number of resumes, each of which draws new starts from the same random
    // sequence.
    std::vector<FlakeSeen> fromTheTree, fromTheBox, fromTheBoxThenResumedOnceMore;
    {
        SCOPED_TRACE("closed from the tree's menu");
        fromTheTree = CloseTheToolbox(true, false);
    }
    {
        SCOPED_TRACE("closed from the toolbox's menu");
        fromTheBox = CloseTheToolbox(false, false);
    }
    {
        SCOPED_TRACE("closed from the toolbox's menu, then a middle press");
        fromTheBoxThenResumedOnceMore = CloseTheToolbox(false, true);
    }
    // The tree's menu resumes twice: once in the command, once in the press handler.
    EXPECT_NE(fromTheTree, fromTheBox);
    // One extra resume makes the two ways of closing equal. This pins the number of resumes
    // itself, which a mere difference between the two lists would not.
    EXPECT_EQ(fromTheTree, fromTheBoxThenResumedOnceMore);
}

// --- tidying ---------------------------------------------------------------------------

TEST(Tidy, YesScattersEveryOrnamentIntoTheToolboxNoChangesNothing) {
    struct Case {
        const char* name;
        MessageAnswer answer;
        bool fromTheTreesMenu;
    } cases[] = {{"yes, from the tree's menu", MessageAnswer::Yes, true},
                 {"no, from the tree's menu", MessageAnswer::No, true},
                 {"yes, from the toolbox's menu", MessageAnswer::Yes, false}};
    IniText ini;
    // Slots 0 to 3 hang on the tree and the other 28 lie in the toolbox in rows of eight. Slot 12,
    // for example, is at 150 + 4 * 180 = 870 across and 150 + 1 * 225 = 375 down.
    ini.main("X", "11985").main("Y", "10050");
    for (int i = 0; i < kSlotCount; ++i) {
        if (i < 4)
            ini.treeSlot(i, false, i, 150 + 75 * i, 450 + 90 * i);
        else
            ini.treeSlot(i, true, TreeLayoutPicture(i), 150 + (i % 8) * 180, 150 + (i / 8) * 225);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SceneRun r({}, ini.str());
        r.openToolbox();
        // Slot 0 is on the tree and slot 20 in the toolbox, so each of the two windows has one
        // ornament whose place on screen is out of date by 60 twips, or 4 px.
        if (c.answer == MessageAnswer::No) {
            // Moved behind the program's back, so that only a redraw of each canvas shows them there.
            DecorationTable()[0].OffsetX += 60;
            DecorationTable()[20].OffsetY += 60;
        }
        // A copy taken after the shift, so the moved offsets are the ones that have to survive.
        // The reference t further down follows the live table instead.
        const auto before = DecorationTable();
        const Surface screen = r.screen();
        const std::string file = r.run().iniText();

        // Queued before the command is chosen, because the question comes up while the command is
        // still running and needs its answer at once.
        r.sim().queueMessageAnswer(c.answer);
        if (c.fromTheTreesMenu)
            r.chooseOnScene({"かたづける"});
        else
            r.chooseOnBox({"かたづける"});

        ASSERT_EQ(r.sim().messagesShown().size(), 1u);
        EXPECT_EQ(r.sim().messagesShown()[0].text, "ツリーにある飾りを全て箱に戻しますか？");
        EXPECT_EQ(r.sim().messagesShown()[0].title, "PWK");
        EXPECT_EQ(r.sim().messagesShown()[0].buttons, MessageButtons::YesNo);
        EXPECT_EQ(r.run().iniText(), file);  // nothing is saved
        EXPECT_TRUE(r.window("frmBOX").visible);
        EXPECT_TRUE(r.window("frmTree").visible);

        const auto& t = DecorationTable();
        if (c.answer == MessageAnswer::No) {
            for (int i = 0; i < kSlotCount; ++i) {
                EXPECT_EQ(t[i].InBox, before[i].InBox) << i;
                EXPECT_EQ(t[i].OffsetX, before[i].OffsetX) << i;
                EXPECT_EQ(t[i].OffsetY, before[i].OffsetY) << i;
            }
            // The table is unchanged but the picture is not: answering No still redraws, and the
            // redraw brings the two shifted ornaments to their new places.
            EXPECT_FALSE(r.screen().sameImage(screen));
            // Checks both windows with one body, false being the tree and true the toolbox. Each
            // shape must be built from the shifted offsets, just like the image.
            for (bool box : {false, true}) {
                Region shape = box ? r.boxShape() : r.sceneShape();
                for (int i = 0; i < kSlotCount; ++i)
                    if (t[i].InBox == box) shape.unite(r.slotShape(i));
                ASSERT_TRUE(r.window(box ? "frmBOX" : "frmTree").shape);
                EXPECT_EQ(*r.window(box ? "frmBOX" : "frmTree").shape, shape) << (box ? "toolbox" : "tree");
            }
            // The checks below are for the answer Yes only.
            continue;
        }
        int moved = 0;
        for (int i = 0; i < kSlotCount; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(t[i].InBox);
            EXPECT_EQ(t[i].Picture, before[i].Picture);
            EXPECT_EQ(t[i].BlinkPeriod, before[i].BlinkPeriod);
            EXPECT_EQ(t[i].OffsetX % 15, 0);
            EXPECT_EQ(t[i].OffsetY % 15, 0);
            // The scatter keeps to whole pixels from 10 to 101 across and 10 to 71 down, both ends
            // included. That is 150 to 1515 and 150 to 1065 twips, which leaves 20 px to the
            // toolbox's right and lower edges.
            EXPECT_GE(t[i].OffsetX, 10 * 15);
            EXPECT_LE(t[i].OffsetX, 101 * 15);
            EXPECT_GE(t[i].OffsetY, 10 * 15);
            EXPECT_LE(t[i].OffsetY, 71 * 15);
            // Counts only the ornaments that were in the toolbox before. The offsets of the other
            // four were measured from the tree's corner, so comparing them would say nothing.
            if (before[i].InBox) moved += t[i].OffsetX != before[i].OffsetX || t[i].OffsetY != before[i].OffsetY;
        }
        EXPECT_GE(moved, 26);  // of 28 already in the box, each at a new random place
        // The tree stands bare; the top ornament lies in the toolbox, on view.
        ASSERT_TRUE(r.window("frmTree").shape);
        // Equal to the plain outline, so no ornament's shape is left behind in the tree's window.
        EXPECT_EQ(*r.window("frmTree").shape, r.sceneShape());
        EXPECT_TRUE(ScreenShows(r.screen(), t[31].Picture, r.slotAt(31).x, r.slotAt(31).y));
        Region box = r.boxShape();
        for (int i = 0; i < kSlotCount; ++i) box.unite(r.slotShape(i));
        ASSERT_TRUE(r.window("frmBOX").shape);
        EXPECT_EQ(*r.window("frmBOX").shape, box);
    }
}

// The new place must not depend on the old one or on where the ornament was. Every starting place
// used here breaks at least one of the checks at the end, so an ornament that is skipped or only
// nudged gets noticed.
TEST(Tidy, EveryOrnamentGetsANewPlaceInsideTheToolbox) {
    // Places the scatter never gives: off the whole pixel, left of and above the
    // toolbox, beyond its right and bottom edges.
    IniText ini;
    ini.main("X", "11985").main("Y", "10050");
    const int places[][2] = {{7, 300}, {-300, 450}, {600, -150}, {3000, 600}, {450, 3000}, {-45, -45}};
    // Even slots start in the toolbox and odd ones on the tree. As the places repeat every six
    // slots, the first, third and fifth are used in the toolbox only and the other three on the
    // tree only.
    for (int i = 0; i < kSlotCount; ++i)
        ini.treeSlot(i, i % 2 == 0, TreeLayoutPicture(i), places[i % 6][0], places[i % 6][1]);
    SceneRun r({}, ini.str());
    r.openToolbox();
    r.sim().queueMessageAnswer(MessageAnswer::Yes);
    r.chooseOnBox({"かたづける"});
    for (const DecorationSlot& slot : DecorationTable()) {
        EXPECT_TRUE(slot.InBox);
        EXPECT_EQ(slot.OffsetX % 15, 0) << slot.OffsetX;
        EXPECT_EQ(slot.OffsetY % 15, 0) << slot.OffsetY;
        EXPECT_GE(slot.OffsetX, 10 * 15);
        EXPECT_LE(slot.OffsetX, 101 * 15);
        EXPECT_GE(slot.OffsetY, 10 * 15);
        EXPECT_LE(slot.OffsetY, 71 * 15);
    }
}

// The icon appears twice, as the dialog's own icon and as the control Image1, and both must match
// the program's picture pixel by pixel. Differences are summed so that a wrong picture gives one
// failure and not one for each pixel.
TEST(Version, TheDialogShowsTheProgramsIcon) {
    SceneRun r;
    r.chooseOnScene({"バージョン情報"});
    ASSERT_EQ(r.sim().dialogsShown().size(), 1u);
    const DialogModel& d = r.sim().dialogsShown()[0];
    const DialogControl* image = nullptr;
    for (const DialogControl& c : d.controls)
        if (c.name == "Image1") image = &c;
    ASSERT_NE(image, nullptr);
    const rgn_data::PictureBits& icon = frm_RGN_Picture::Icon();
    for (const Surface* shown : {d.icon, image->image}) {
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->width(), icon.width);
        EXPECT_EQ(shown->height(), icon.height);
        int differ = 0;
        for (int y = 0; y < icon.height; ++y)
            for (int x = 0; x < icon.width; ++x) differ += shown->pixel(x, y) != icon.pixels[y * icon.width + x];
        EXPECT_EQ(differ, 0);
    }
}

// --- the scene type ----------------------------------------------------------------------

TEST(SceneType, TreeToWreathToTreeKeepsEachScenesPlaceAndOrnaments) {
    // The two scenes are opposites: slot 0 is on the tree but in the wreath's toolbox, slot 1 the
    // other way round, with different pictures and offsets. Values taken from the wrong scene's
    // keys therefore show up at once.
    const std::string ini = IniText()
                                .main("TYPE", "Tree")
                                .main("X", "3000")
                                .main("Y", "10050")
                                .main("X2", "6000")
                                .main("Y2", "120")
                                .treeSlot(0, false, 10, 300, 450)
                                .wreathSlot(0, true, 10, 600, 300)
                                .treeSlot(1, true, 1, 900, 600)
                                .wreathSlot(1, false, 32, 90, 420)
                                .str();
    SceneRun r({}, ini);
    const SceneStateRecord& s = SceneState();
    const auto& t = DecorationTable();
    // Switching may write the place of the scene being left but none of the ornament keys, so this
    // text has to stay the same through both switches.
    const std::string ornaments = OrnamentKeys(r.run());

    // 100 px are 1500 twips, which takes X from 3000 to 4500. With the file still at 3000, the
    // switch below is the only step that can bring the new value into it.
    r.dragScene(100, 0);  // the tree moves right, not written yet
    ASSERT_EQ(s.SceneX, 4500);
    ASSERT_EQ(r.run().setting("ItemTree", "X"), "3000");

    // The tree's place is saved before the wreath's is read. TYPE still says Tree afterwards,
    // although the wreath is showing: the switch leaves that key alone, and the exit command is
    // what writes it.
    r.chooseOnScene({"種類", "リース"});
    EXPECT_EQ(r.run().setting("ItemTree", "X"), "4500");
    EXPECT_EQ(r.run().setting("ItemTree", "Y"), "10050");
    EXPECT_EQ(r.run().setting("ItemTree", "TYPE"), "Tree");
    EXPECT_EQ(OrnamentKeys(r.run()), ornaments);
    EXPECT_FALSE(frmMenu().mt(0).Checked);
    EXPECT_TRUE(frmMenu().mt(1).Checked);
    EXPECT_EQ(s.ScenePicture, 30);
    EXPECT_EQ(s.SceneX, 6000);
    EXPECT_EQ(s.SceneY, 120);
    // The table now holds the wreath's slots, read from the keys ending in 2.
    EXPECT_TRUE(t[0].InBox);
    EXPECT_FALSE(t[1].InBox);
    EXPECT_EQ(t[1].Picture, 32);
    EXPECT_EQ(t[1].OffsetX, 90);
    EXPECT_EQ(t[1].OffsetY, 420);
    // Only slot 1 hangs on the wreath, so the window's shape is the wreath and that one ornament.
    // Any remainder of the tree's slot 0 would make it larger.
    Region wreath = r.sceneShape();
    wreath.unite(r.slotShape(1));
    ASSERT_TRUE(r.window("frmTree").shape);
    EXPECT_EQ(*r.window("frmTree").shape, wreath);
    EXPECT_TRUE(ScreenShows(r.screen(), 32, r.slotAt(1).x, r.slotAt(1).y));
    r.chooseOnScene({});
    // With the options as a file without them has them: automatic size, hiding in full-screen.
    EXPECT_EQ(Checked(r.sim().menusShown().back().items),
              (std::set<std::string>{"リース", "自動", "全画面表示中は隠す"}));

    r.dragScene(-50, 0);  // the wreath moves left
    ASSERT_EQ(s.SceneX, 6000 - 750);

    // The same the other way: the wreath's new X goes to X2, and the tree comes back at 4500, the
    // value saved by the first switch and not the 3000 the file began with.
    r.chooseOnScene({"種類", "ツリー"});
    EXPECT_EQ(r.run().setting("ItemTree", "X2"), "5250");
    EXPECT_EQ(r.run().setting("ItemTree", "Y2"), "120");
    EXPECT_EQ(r.run().setting("ItemTree", "TYPE"), "Tree");
    EXPECT_EQ(OrnamentKeys(r.run()), ornaments);
    EXPECT_TRUE(frmMenu().mt(0).Checked);
    EXPECT_FALSE(frmMenu().mt(1).Checked);
    EXPECT_EQ(s.ScenePicture, 27);
    EXPECT_EQ(s.SceneX, 4500);
    EXPECT_EQ(s.SceneY, 10050);
    EXPECT_FALSE(t[0].InBox);
    EXPECT_EQ(t[0].Picture, 10);
    EXPECT_EQ(t[0].OffsetX, 300);
    EXPECT_TRUE(t[1].InBox);
    EXPECT_EQ(t[1].Picture, 1);
    Region tree = r.sceneShape();
    tree.unite(r.slotShape(0));
    ASSERT_TRUE(r.window("frmTree").shape);
    EXPECT_EQ(*r.window("frmTree").shape, tree);
    EXPECT_TRUE(ScreenShows(r.screen(), 10, r.slotAt(0).x, r.slotAt(0).y));

    // A third switch shows that the wreath's moved place was read back from the file too.
    r.chooseOnScene({"種類", "リース"});
    EXPECT_EQ(s.SceneX, 5250);
}

// Choosing the type already in use skips both the saving and the loading, yet the lights are given
// new periods and start again from unlit.
TEST(SceneType, ChoosingTheCheckedTypeWritesNothingLoadsNothingAndRestartsTheLights) {
    for (bool wreath : {false, true}) {
        SCOPED_TRACE(wreath ? "wreath" : "tree");
        SceneRun r({}, WithLightOnTheScene(wreath).str());
        RunUntilTheLightIsLit(r);
        // Puts the scene and the file at odds, so that a save would change the file and a load
        // would pull the scene back. Without this move neither would be noticed.
        r.dragScene(-60, 0);  // a place the file does not know
        const std::int32_t x = SceneState().SceneX;
        const std::string file = r.run().iniText();
        std::vector<int> periods;
        for (const DecorationSlot& slot : DecorationTable()) periods.push_back(slot.BlinkPeriod);
        ASSERT_TRUE(ScreenShows(r.screen(), 20, r.slotAt(0).x, r.slotAt(0).y));

        r.chooseOnScene({"種類", wreath ? "リース" : "ツリー"});
        EXPECT_EQ(r.run().iniText(), file);
        EXPECT_EQ(SceneState().SceneX, x);
        EXPECT_EQ(SceneState().ScenePicture, wreath ? 30 : 27);
        EXPECT_EQ(frmMenu().mt(1).Checked, wreath);
        std::vector<int> drawnAgain;
        for (const DecorationSlot& slot : DecorationTable()) {
            drawnAgain.push_back(slot.BlinkPeriod);
            EXPECT_EQ(slot.BlinkPhase, 0);
            EXPECT_EQ(slot.BlinkElapsed, 0);
            // Pictures 19 to 26 are the lights and have a period above zero; every other picture
            // has zero and never blinks.
            EXPECT_EQ(slot.BlinkPeriod > 0, slot.Picture >= 19 && slot.Picture <= 26);
        }
        // Compares the whole list, so a single light may happen to draw the period it had.
        EXPECT_NE(drawnAgain, periods);
        ExpectTheLightStartsUnlit(r);
    }
}

// --- version and exit -----------------------------------------------------------------------

TEST(SceneType, LeavingAFreelyPlacedSceneWritesBothItsCoordinates) {
    // Free placement is on, so the drags go both ways and Y has to be saved along with X. The tree
    // ends at 3450, 5100 and the wreath at 5700, 2250.
    const std::string ini =
        IniText().main("FREE", "ON").main("X", "3000").main("Y", "4500").main("X2", "6000").main("Y2", "1500").str();
    SceneRun r({}, ini);
    r.dragScene(30, 40);
    r.chooseOnScene({"種類", "リース"});
    EXPECT_EQ(r.run().setting("ItemTree", "X"), std::to_string(3000 + 30 * 15));
    EXPECT_EQ(r.run().setting("ItemTree", "Y"), std::to_string(4500 + 40 * 15));
    r.dragScene(-20, 50);
    r.chooseOnScene({"種類", "ツリー"});
    EXPECT_EQ(r.run().setting("ItemTree", "X2"), std::to_string(6000 - 20 * 15));
    EXPECT_EQ(r.run().setting("ItemTree", "Y2"), std::to_string(1500 + 50 * 15));
}

TEST(SceneType, ALightsPaceGoesWithTheLightNotWithItsSlot) {
    // Slot 0 is a light on the tree and a bell on the wreath.
    const std::string ini =
        WithLightOnTheScene(false).main("X2", "11985").main("Y2", "120").wreathSlot(0, false, 0, 300, 450).str();
    SceneRun r({}, ini);
    // A reference into the live table: after the switch the same slot shows the wreath's picture
    // and period.
    const DecorationSlot& slot = DecorationTable()[0];
    ASSERT_EQ(slot.Picture, 19);
    ASSERT_GT(slot.BlinkPeriod, 0);
    r.chooseOnScene({"種類", "リース"});
    ASSERT_EQ(slot.Picture, 0);
    EXPECT_EQ(slot.BlinkPeriod, 0);
    const Point at = r.slotAt(0);
    // Checked after each tick, because one look at the end could miss a blink that had already
    // gone back.
    for (int tick = 0; tick < 100; ++tick) {
        r.sim().advance(20);
        ASSERT_TRUE(ScreenShows(r.screen(), 0, at.x, at.y)) << "tick " << tick;
    }
}

// Compares the dialog's description with a table of places and sizes in twips, then looks at fonts
// and colours one by one. The controls are found by name, so their order in the dialog does not
// matter.
TEST(Version, TheDialogDescribesItsControls) {
    SceneRun r;
    r.chooseOnScene({"バージョン情報"});
    ASSERT_EQ(r.sim().dialogsShown().size(), 1u);
    const DialogModel& d = r.sim().dialogsShown()[0];
    EXPECT_EQ(d.name, "frm_Version");
    EXPECT_EQ(d.title, "バージョン情報");
    EXPECT_EQ(d.clientWidth, 3945);
    EXPECT_EQ(d.clientHeight, 1125);
    EXPECT_NE(d.icon, nullptr);

    using K = DialogControl::Kind;
    // The lines begin left of the dialog, at a negative x, and end at 10330, far past its width of
    // 3945, so they cross it from edge to edge. Their width is the end minus the start: 10330 +
    // 135 for the first.
    struct Row {
        const char* name;
        K kind;
        int x, y, width, height;
        const char* text;  // null: any text but an empty one
    } rows[] = {
        {"Image1", K::Image, 180, 210, 480, 480, ""},
        {"Label3", K::Label, 765, 180, 2190, 285, "Pinewick"},
        {"Label2(1)", K::Label, 1515, 525, 1515, 285, "Version " PW_VERSION_STRING},
        {"Line1(2)", K::Line, -135, 870, 10330 + 135, 0, ""},
        {"Line1(4)", K::Line, -60, 870, 10330 + 60, 0, ""},
        {"Line1(3)", K::Line, -45, 885, 10330 + 45, 0, ""},
        {"Label1", K::Label, 780, 930, 2775, 225, nullptr},
        {"Command1", K::Button, 3075, 120, 795, 345, "OK"},
    };
    // Looking up the rows finds missing controls; this count finds additional ones.
    ASSERT_EQ(d.controls.size(), std::size(rows));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const DialogControl* c = nullptr;
        for (const DialogControl& each : d.controls)
            if (each.name == row.name) c = &each;
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->kind, row.kind);
        EXPECT_EQ(c->x, row.x);
        EXPECT_EQ(c->y, row.y);
        EXPECT_EQ(c->width, row.width);
        EXPECT_EQ(c->height, row.height);
        if (row.text)
            EXPECT_EQ(c->text, row.text);
        else
            EXPECT_FALSE(c->text.empty());
        // The OK button is the default one, and no other control may claim to be.
        EXPECT_EQ(c->isDefault, row.kind == K::Button);
    }
    // Returns a copy. A name that is not there gives an empty control, which fails the
    // expectations below without a crash.
    const auto control = [&](const char* name) {
        for (const DialogControl& c : d.controls)
            if (c.name == name) return c;
        return DialogControl{};
    };
    EXPECT_NE(control("Image1").image, nullptr);
    EXPECT_EQ(control("Label3").fontName, "ＭＳ Ｐ明朝");
    EXPECT_EQ(control("Label3").fontPoints, 11.25);
    EXPECT_TRUE(control("Label3").bold);
    EXPECT_TRUE(control("Label3").japaneseCharset);
    EXPECT_EQ(control("Label2(1)").fontName, "Times New Roman");
    EXPECT_EQ(control("Label2(1)").fontPoints, 9.75);
    EXPECT_TRUE(control("Label2(1)").bold);
    EXPECT_EQ(control("Line1(2)").colour, 0xFFFFFFu);
    EXPECT_EQ(control("Line1(4)").colour, 0xFFFFFFu);
    EXPECT_EQ(control("Line1(3)").colour, kDefaultColour);
    EXPECT_EQ(control("Line1(3)").lineWidthPixels, 2);

    // The dialog has closed; the scene lives on.
    EXPECT_FALSE(r.run().ended());
    EXPECT_TRUE(frmTree().Timer1.Enabled());
}

// Leaving by the menu saves the type, the place of the scene on show and the free-placement
// option, but not the ornaments. The case list crosses both scenes with both settings of that
// option.
TEST(Exit, WritesTheSceneTypeItsPlaceAndFreePlacementThenEnds) {
    struct Case {
        const char* name;
        bool wreath, free;
    } cases[] = {{"tree", false, false},
                 {"tree, free placement", false, true},
                 {"wreath", true, false},
                 {"wreath, free placement", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string ini = IniText()
                                    .main("TYPE", c.wreath ? "Lease" : "Tree")
                                    .main("X", "3000")
                                    .main("Y", "10050")
                                    .main("X2", "6000")
                                    .main("Y2", "120")
                                    .main("FREE", c.free ? "ON" : "OFF")
                                    .treeSlot(0, false, 4, 300, 450)
                                    .str();
        // The date brings snow, so that there are flake windows to be closed as well.
        SceneRun r(OnDate("1224"), ini);
        r.dragScene(-40, 0);
        const std::string ornaments = OrnamentKeys(r.run());
        // 40 px to the left are 600 twips, giving 2400 for the tree or 5400 for the wreath. The
        // scene not on show must keep the X it had in the file.
        const std::string x = std::to_string((c.wreath ? 6000 : 3000) - 600);

        EXPECT_TRUE(r.chooseOnScene({"終了"}));
        EXPECT_TRUE(r.run().ended());
        const PinewickRun& run = r.run();
        EXPECT_EQ(run.setting("ItemTree", "TYPE"), c.wreath ? "Lease" : "Tree");
        EXPECT_EQ(run.setting("ItemTree", "X"), c.wreath ? "3000" : x);
        EXPECT_EQ(run.setting("ItemTree", "Y"), "10050");
        EXPECT_EQ(run.setting("ItemTree", "X2"), c.wreath ? x : "6000");
        EXPECT_EQ(run.setting("ItemTree", "Y2"), "120");
        EXPECT_EQ(run.setting("ItemTree", "FREE"), c.free ? "ON" : "OFF");
        EXPECT_EQ(OrnamentKeys(run), ornaments);
        // Every window of the program is gone, the flakes too, and no timer is left.
        for (const char* name : {"frmTree", "frmBOX", "frmDummy", "frmSNOW"})
            EXPECT_TRUE(r.sim().windowsNamed(name).empty()) << name;
        // Whatever window is still listed after the end has to be hidden.
        for (WindowId id : r.sim().zOrder()) EXPECT_FALSE(r.sim().window(id)->visible);
        EXPECT_EQ(r.sim().liveTimers(), 0u);
    }
}

// Two runs in a row, joined only by the file's text. The switch alone leaves TYPE as it was, so
// the second run can start with the new scene only if the exit wrote it.
TEST(Exit, TheSceneLastShownComesBackAtTheNextStart) {
    for (bool toWreath : {true, false}) {
        SCOPED_TRACE(toWreath ? "tree, then wreath" : "wreath, then tree");
        std::string file = IniText().main("TYPE", toWreath ? "Tree" : "Lease").str();
        {
            // The inner block ends this run before the next one is built, as the scene's state and
            // the ornament table are shared by the whole program.
            SceneRun r({}, file);
            r.chooseOnScene({"種類", toWreath ? "リース" : "ツリー"});  // the toolbox is never opened
            ASSERT_TRUE(r.chooseOnScene({"終了"}));
            file = r.run().iniText();
        }
        SceneRun again({}, file);
        EXPECT_EQ(IsTreeScene(), !toWreath);
        EXPECT_EQ(SceneState().ScenePicture, toWreath ? 30 : 27);
    }
}

// The session ends (log-off, shutdown, a signal): what the exit command keeps is kept,
// and with the toolbox open the decoration too, in one save, and the program ends.
TEST(Exit, ACloseRequestFromTheDesktopKeepsTheSceneThenEndsTheProgram) {
    for (const bool toolboxOpen : {false, true}) {
        SCOPED_TRACE(toolboxOpen ? "toolbox open" : "toolbox closed");
        SceneRun r({}, IniText().main("X", "3000").main("Y", "10050").str());
        r.dragScene(-40, 0);
        if (toolboxOpen) {
            r.openToolbox();
            r.dragSlot(0, Offset(r.sceneAt(), 10, 20));
            ASSERT_FALSE(DecorationTable()[31].InBox);  // the dropped ornament went to the top slot
        }
        // Counted after the set-up, so that only saves made by the close request add to it.
        const std::size_t saves = r.sim().savedFiles().size();
        bool ended = false;
        // In the simulation the end of the program arrives as an exception thrown out of the call.
        // Catching it here lets the test go on and look at what was left in the file.
        try {
            Runtime::get().closeRequested();
        } catch (const sim::ProgramEnded&) {
            ended = true;
        }
        EXPECT_TRUE(ended);
        EXPECT_TRUE(r.sim().windowsNamed("frmTree").empty());
        // With the toolbox open there are two things to keep, the decoration and the scene, and
        // both must go into the same single save.
        EXPECT_EQ(r.sim().savedFiles().size(), saves + 1);  // one replacement of the file
        EXPECT_EQ(r.run().setting("ItemTree", "X"), std::to_string(3000 - 40 * 15));
        EXPECT_EQ(r.run().setting("ItemTree", "TYPE"), "Tree");
        EXPECT_EQ(r.run().setting("ItemTree", "FREE"), "OFF");
        // Item32 is slot 31, where the dropped ornament went. With the toolbox closed the
        // ornaments are not saved, and as the starting file has no such section, the key reads as
        // empty.
        EXPECT_EQ(r.run().setting("Item32", "INBOX"), toolboxOpen ? "False" : "");
    }
}

}  // namespace
}  // namespace pw::test
