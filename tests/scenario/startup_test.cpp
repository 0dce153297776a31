// Start-up on the simulated backend: the settings file turned into a scene.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "engine/internal/mod_RGN_Proc.h"
#include "runtime/Ini.h"
#include "settings/Placement.h"
#include "snow/Snow.h"
#include "tests/support/Harness.h"
#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

// In twips, 15 to a pixel: 1024 * 15 = 15360, less the tree's width of 675 (45 px) and the gap of
// 180 * 15 = 2700, gives 11985.
constexpr std::int32_t kDefaultX = 11985;  // 1024 px screen: right edge 180 px from the screen's
// 738 * 15 = 11070, less the tree's height of 1020 twips (68 px), gives 10050. Without free
// placement a saved Y must equal this value exactly for the saved place to be kept.
constexpr std::int32_t kRestingY = 10050;  // 738 px work area: bottom on its edge

// Plain keys belong to the tree and keys ending in 2 to the wreath, so one section holds both
// layouts of a slot. Sections count from 1 and the table from 0: [Item8] is DecorationTable()[7].
// Only four slots are listed; the others take their defaults.
const char* kExampleFile =
    "[ItemTree]\nINBOX=False\nTYPE=Tree\nX=11985\nY=10050\nFREE=OFF\nX2=11985\nY2=120\n"
    "[Item1]\nINBOX=False\nType=0\nX=285\nY=480\nINBOX2=True\nType2=0\nX2=570\nY2=315\n"
    "[Item2]\nINBOX=False\nType=1\nX=405\nY=675\nINBOX2=False\nType2=1\nX2=90\nY2=420\n"
    "[Item8]\nINBOX=True\nType=7\nX=1200\nY=810\nINBOX2=False\nType2=32\nX2=180\nY2=150\n"
    "[Item32]\nINBOX=True\nType=29\nX=1245\nY=855\nINBOX2=True\nType2=29\nX2=300\nY2=960\n";

// The layout is one string with two decimal digits a slot and no separators: slot 5 is read from
// characters 10 and 11, and "07" there gives 0 * 10 + 7 = 7. The slot must lie within the layout,
// as nothing is checked here.
int DefaultPicture(const char* layout, int slot) {
    return (layout[2 * slot] - '0') * 10 + (layout[2 * slot + 1] - '0');
}

// With no settings at all, each value seen here is a default. The test first checks the scene's
// records, then what the simulated windows show of them.
TEST(FirstStart, BareTreeOnTheWorkAreaEdgeWithEveryOrnamentScatteredInTheToolbox) {
    PinewickRun run;
    const SceneStateRecord& s = SceneState();
    EXPECT_EQ(s.ScenePicture, 27);
    EXPECT_EQ(s.SceneX, kDefaultX);
    EXPECT_EQ(s.SceneY, kRestingY);
    EXPECT_TRUE(frmMenu().mt(0).Checked);
    EXPECT_FALSE(frmMenu().mt(1).Checked);
    EXPECT_FALSE(frmMenu().mFree.Checked);
    EXPECT_FALSE(s.LegacyPositions);
    for (int i = 0; i < kSlotCount; ++i) {
        SCOPED_TRACE(i);
        const DecorationSlot& slot = DecorationTable()[i];
        EXPECT_TRUE(slot.InBox);
        // Expected pictures come from the layout string itself, so a change to the default layout
        // needs no change here.
        EXPECT_EQ(slot.Picture, DefaultPicture(kDefaultLayoutTree, i));
        // On whole pixels, 10..101 from the toolbox's left and 10..71 from its top.
        EXPECT_EQ(slot.OffsetX % 15, 0);
        EXPECT_EQ(slot.OffsetY % 15, 0);
        EXPECT_GE(slot.OffsetX, 150);
        EXPECT_LE(slot.OffsetX, 101 * 15);
        EXPECT_GE(slot.OffsetY, 150);
        EXPECT_LE(slot.OffsetY, 71 * 15);
    }

    // The user sees the bare tree, topmost, standing on the work area's bottom edge.
    const sim::SimWindow& tree = run.window("frmTree");
    EXPECT_TRUE(tree.visible);
    EXPECT_TRUE(tree.topmost);
    ASSERT_TRUE(tree.shape);
    // The region is built at the origin and then moved to the tree's place in pixels: 11985 / 15 =
    // 799 and 10050 / 15 = 670. Its bottom is then 670 + 68 = 738, the edge of the work area.
    Region expected = mod_RGN_Proc::RegionFromTable(27, 0, 0);
    expected.offset(799, 670);
    EXPECT_EQ(*tree.shape, expected);
    EXPECT_EQ(expected.bounds().bottom, 738);
    // Hit testing follows the window's shape, not its rectangle: the tip belongs to the tree,
    // while the rectangle's own top-left corner lies outside the shape and falls through to the
    // desktop.
    EXPECT_EQ(run.sim().windowAt(799 + 22, 670 + 21), "frmTree");  // the tip
    EXPECT_EQ(run.sim().windowAt(799, 670), "");                   // background: the desktop

    EXPECT_FALSE(run.window("frmBOX").visible);
    EXPECT_FALSE(run.window("frmDummy").visible);
    EXPECT_TRUE(run.sim().windowsNamed("frmSNOW").empty());
    EXPECT_FALSE(run.ended());
}

TEST(FirstStart, TheScatterReachesEveryWholePixelFromTenInToTwentyShortOfTheFarEdges) {
    PinewickRun run;
    std::set<int> across, down;
    // With 3000 draws over about 90 columns, a value within reach is practically certain to turn
    // up, so a gap means that the range is wrong and not that the draw was unlucky.
    for (int draw = 0; draw < 3000; ++draw) {
        const std::int32_t x = ToolboxScatterX(), y = ToolboxScatterY();
        ASSERT_EQ(x % 15, 0);
        ASSERT_EQ(y % 15, 0);
        across.insert(x / 15);
        down.insert(y / 15);
    }
    // 10 pixels in, and the corner at most 121 - 20 = 101 across and 91 - 20 = 71 down.
    EXPECT_EQ(*across.begin(), 10);
    EXPECT_EQ(*down.begin(), 10);
    EXPECT_LE(*across.rbegin(), 101);
    EXPECT_LE(*down.rbegin(), 71);
    // The bounds above allow 10 to 101, which is 92 values, and 91 are asked for; down, 10 to 71
    // is 62 values and 61 are asked for. One value may thus go undrawn, such as the far end.
    EXPECT_GE(across.size(), 91u);  // 10 to 100, each of them
    EXPECT_GE(down.size(), 61u);
}

TEST(FirstStart, ScatterIsTheSameAtEveryFirstStart) {
    std::array<DecorationSlot, kSlotCount> first;
    {
        PinewickRun run;
        // This must be a copy: the table is shared by the whole program and the second start fills
        // it anew. A reference would compare the table with itself.
        first = DecorationTable();
    }
    PinewickRun second;
    for (int i = 0; i < kSlotCount; ++i) {
        EXPECT_EQ(DecorationTable()[i].OffsetX, first[i].OffsetX) << i;
        EXPECT_EQ(DecorationTable()[i].OffsetY, first[i].OffsetY) << i;
    }
    // ...and it is a scatter, not one place.
    std::set<std::pair<int, int>> places;
    // Two ornaments may fall on the same place by chance, so the test asks for more than 20
    // different places and not for one a slot.
    for (auto& slot : first) places.insert({slot.OffsetX, slot.OffsetY});
    EXPECT_GT(places.size(), 20u);
}

// The comparison is exact, case included. A missing TYPE means the tree, but a value that is
// present and not "Tree" gives the wreath, so "tree" and "x" do too. Picture 27 is the bare tree
// and 30 the wreath.
TEST(Settings, TypeChoosesTheScene) {
    struct Case {
        const char* type;
        int picture;
        bool tree;
    } cases[] = {{"Tree", 27, true}, {nullptr, 27, true}, {"Lease", 30, false}, {"tree", 30, false}, {"x", 30, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "(missing)");
        std::string ini = "[ItemTree]\nFREE=OFF\n";
        if (c.type) ini += std::string("TYPE=") + c.type + "\n";
        PinewickRun run({}, ini);
        EXPECT_EQ(SceneState().ScenePicture, c.picture);
        EXPECT_EQ(frmMenu().mt(0).Checked, c.tree);
        EXPECT_EQ(frmMenu().mt(1).Checked, !c.tree);
    }
}

// Without free placement the saved Y must match the resting line to the twip: 10050 for the tree,
// 120 for the wreath. One twip off and X is dropped along with Y. The wreath reads X2 and Y2 only,
// so the tree's X and Y do not place it. A place off every monitor is replaced, but FREE stays on.
TEST(Settings, SavedPlaceIsKeptOnlyOnTheRestingLineOrWithFreePlacement) {
    struct Case {
        const char* ini;
        std::int32_t x, y;
        bool free;
    } cases[] = {
        {"[ItemTree]\nX=300\nY=10050\n", 300, 10050, false},
        {"[ItemTree]\nX=300\nY=10049\n", kDefaultX, kRestingY, false},
        {"[ItemTree]\nX=300\nY=10049\nFREE=ON\n", 300, 10049, true},
        {"[ItemTree]\nX=300\nY=10049\nFREE=on\n", kDefaultX, kRestingY, false},
        {"[ItemTree]\nX=-300\nY=9999\nFREE=ON\n", -300, 9999, true},  // partly off the screen
        // Off every monitor (one that has gone): back on the primary one.
        {"[ItemTree]\nX=-5000\nY=99999\nFREE=ON\n", kDefaultX, kRestingY, true},
        {"[ItemTree]\nTYPE=Lease\nX2=300\nY2=120\n", 300, 120, false},
        {"[ItemTree]\nTYPE=Lease\nX2=300\nY2=121\n", kDefaultX, 120, false},
        {"[ItemTree]\nTYPE=Lease\nX=300\nY=10050\n", kDefaultX, 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        PinewickRun run({}, c.ini);
        EXPECT_EQ(SceneState().SceneX, c.x);
        EXPECT_EQ(SceneState().SceneY, c.y);
        EXPECT_EQ(frmMenu().mFree.Checked, c.free);
    }
}

// The scene's size stays 675 by 1020 twips whatever the scale; only the screen's measures are
// multiplied by the twips per pixel.
TEST(Settings, RestingLineFollowsTheWorkAreaAndTheTwipsPerPixel) {
    sim::SimConfig config;
    config.screenWidth = 1600;
    config.screenHeight = 1200;
    config.workAreaHeight = 1160;
    config.twipsPerPixel = 12;
    PinewickRun run(config);
    // 1160 * 12 - 1020 = 12900, and for X 1600 * 12 - 675 - 180 * 12 = 16365.
    EXPECT_EQ(SceneState().SceneY, 1160 * 12 - 1020);
    EXPECT_EQ(SceneState().SceneX, 1600 * 12 - 675 - 180 * 12);
    // The tree picture is 68 pixels high; at 12 twips per pixel its 1020 twips are 85.
    const sim::SimWindow& tree = run.window("frmTree");
    ASSERT_TRUE(tree.shape);
    // The top is at 12900 / 12 = 1075 and the picture adds its 68 pixels, so it ends at 1143, 17
    // pixels above the work area's edge at 1160: the difference between 85 and 68.
    EXPECT_EQ(tree.shape->bounds().bottom, (1160 * 12 - 1020) / 12 + 68);
}

TEST(Settings, SlotKeysAndTheirDefaults) {
    // Each section holds one odd case, and the sections not named here are missing altogether. X
    // and Y in [ItemTree] keep the file from being taken for a legacy one, which would turn the
    // offsets of ornaments on the tree into something else.
    const std::string ini =
        "[ItemTree]\nX=11985\nY=10050\n"
        "[Item1]\nX=0\nY=0\n"                             // INBOX missing, no offset: scattered
        "[Item2]\nX=0\nY=15\n"                            // INBOX missing, an offset: kept
        "[Item3]\nINBOX=False\nX=12.5\nY=13.5\nType=4\n"  // on the tree, numbers rounded half-even
        "[Item4]\nINBOX=False\nX=abc\nY= 7e2x\n"          // letters read as 0
        "[Item5]\nINBOX=true\nX=30\nY=45\n"               // "true" is not "True": on the tree
        "[Item6]\nINBOX=True\nType=34\n"                  // names no picture: the default one
        "[Item7]\nINBOX=True\nType=-1\n"
        "[Item8]\nINBOX=True\nType=27\n"  // a picture, though not an ornament
        "[Item9]\nINBOX=True\nType=99999999999999999999\n";
    PinewickRun run({}, ini);
    const auto& t = DecorationTable();
    EXPECT_TRUE(t[0].InBox);
    // An offset of exactly (0, 0) with INBOX missing counts as no offset; a single coordinate
    // other than 0, as in the next slot, is enough to keep the saved place.
    EXPECT_NE(std::make_pair(t[0].OffsetX, t[0].OffsetY), std::make_pair(0, 0));
    EXPECT_TRUE(t[1].InBox);
    EXPECT_EQ(t[1].OffsetX, 0);
    EXPECT_EQ(t[1].OffsetY, 15);
    EXPECT_FALSE(t[2].InBox);
    // Halves go to the even neighbour: 12.5 becomes 12 and 13.5 becomes 14.
    EXPECT_EQ(t[2].OffsetX, 12);
    EXPECT_EQ(t[2].OffsetY, 14);
    EXPECT_EQ(t[2].Picture, 4);
    EXPECT_EQ(t[3].OffsetX, 0);
    // The leading blank is skipped, 7e2 is read as 700 and reading stops at the x.
    EXPECT_EQ(t[3].OffsetY, 700);
    EXPECT_FALSE(t[4].InBox);
    // Pictures run from 0 to 33, so 34, -1 and a number too large to hold all fall back to the
    // slot's default. In slots 5, 6 and 8 that default is the slot's own number.
    EXPECT_EQ(t[5].Picture, 5);
    EXPECT_EQ(t[6].Picture, 6);
    EXPECT_EQ(t[7].Picture, 27);
    EXPECT_EQ(t[8].Picture, 8);
    EXPECT_FALSE(run.ended());
    EXPECT_TRUE(run.window("frmTree").visible);
}

TEST(Settings, LegacyFileKeptScreenPositionsOfTheOrnamentsOnTheTree) {
    // No X and no FREE in [ItemTree]; the tree goes to its default place, and the
    // screen positions become offsets from there.
    const std::string ini =
        "[ItemTree]\nY=500\n"
        "[Item1]\nINBOX=False\nX=12100\nY=10500\n"
        "[Item2]\nINBOX=True\nX=300\nY=200\n";
    // Y=500 is off the resting line and FREE is missing, so the tree takes its default place
    // first. The conversion depends on that order, since it subtracts the place the scene ends up
    // in.
    PinewickRun run({}, ini);
    EXPECT_TRUE(SceneState().LegacyPositions);
    EXPECT_EQ(SceneState().SceneX, kDefaultX);
    EXPECT_EQ(SceneState().SceneY, kRestingY);
    EXPECT_FALSE(DecorationTable()[0].InBox);
    // 12100 - 11985 = 115 across and 10500 - 10050 = 450 down.
    EXPECT_EQ(DecorationTable()[0].OffsetX, 12100 - kDefaultX);
    EXPECT_EQ(DecorationTable()[0].OffsetY, 10500 - kRestingY);
    EXPECT_EQ(DecorationTable()[1].OffsetX, 300);  // in the toolbox: offsets as they are
    EXPECT_EQ(DecorationTable()[1].OffsetY, 200);
}

// What counts is whether the key is there, not its value: X=0 in [ItemTree] already makes the file
// a current one. Of the slots only [Item1] is looked at, so an X in [Item2] alone decides nothing.
TEST(Settings, LegacyOnlyWhenTheSceneHasNoXButTheFirstSlotHasOne) {
    struct Case {
        const char* ini;
        bool legacy;
    } cases[] = {{"[Item1]\nX=5\n", true},
                 {"[ItemTree]\nX=0\n[Item1]\nX=5\n", false},
                 {"[ItemTree]\nY=5\n", false},
                 {"[Item2]\nX=5\n", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ini);
        PinewickRun run({}, c.ini);
        EXPECT_EQ(SceneState().LegacyPositions, c.legacy);
    }
}

// The flag describes the file and is set here too, but the wreath's X2 and Y2 are offsets already.
// Subtracting the scene's place from 400 and 300 would throw the ornament far off the wreath.
TEST(Settings, LegacyPositionsNeverConvertTheWreath) {
    PinewickRun run({}, "[ItemTree]\nTYPE=Lease\n[Item1]\nX=12100\nY=10500\nINBOX2=False\nX2=400\nY2=300\n");
    EXPECT_TRUE(SceneState().LegacyPositions);
    EXPECT_EQ(DecorationTable()[0].OffsetX, 400);
    EXPECT_EQ(DecorationTable()[0].OffsetY, 300);
}

TEST(Settings, ExampleFileIsReadAsTheDecoratedTree) {
    PinewickRun run({}, kExampleFile);
    const auto& t = DecorationTable();
    EXPECT_EQ(SceneState().SceneX, 11985);
    EXPECT_EQ(SceneState().SceneY, 10050);
    EXPECT_FALSE(t[0].InBox);
    EXPECT_EQ(t[0].Picture, 0);
    EXPECT_EQ(t[0].OffsetX, 285);
    EXPECT_EQ(t[0].OffsetY, 480);
    EXPECT_FALSE(t[1].InBox);
    EXPECT_EQ(t[1].OffsetX, 405);
    EXPECT_TRUE(t[7].InBox);
    EXPECT_EQ(t[7].Picture, 7);
    EXPECT_EQ(t[7].OffsetX, 1200);
    EXPECT_EQ(t[31].Picture, 29);
    EXPECT_EQ(t[31].OffsetY, 855);
    // The bell shows on the tree at its offset: (11985 + 285, 10050 + 480) twips.
    const int bellX = (11985 + 285) / 15, bellY = (10050 + 480) / 15;
    // Twips divide to whole pixels: 12270 / 15 = 818 and 10530 / 15 = 702. Reading the finished
    // screen shows that the ornament was drawn, which the table alone cannot.
    EXPECT_EQ(run.sim().screenshot().pixel(bellX + 4, bellY + 1), PicturePixel(0, 4, 1));
}

TEST(Settings, ExampleFileIsWrittenBackKeyForKey) {
    PinewickRun run({}, kExampleFile);
    // The point must lie inside the tree's shape, since a click on the transparent background
    // reaches the desktop and opens no menu.
    const int treeX = run.sceneLeftPx() + 20, treeY = run.sceneTopPx() + 40;
    // choose() answers whether the program ended: false for opening and closing the toolbox, true
    // for the exit. Closing the toolbox is the step that writes the whole decoration back.
    ASSERT_FALSE(run.choose(treeX, treeY, {"飾り付け"}));
    ASSERT_TRUE(run.window("frmBOX").visible);
    ASSERT_FALSE(run.choose(treeX, treeY, {"道具箱を閉じる"}));
    ASSERT_TRUE(run.choose(treeX, treeY, {"終了"}));

    const std::string sections[] = {"ItemTree", "Item1", "Item2", "Item8", "Item32"};
    const char* keys[] = {"INBOX", "TYPE", "X", "Y", "FREE", "X2", "Y2", "Type", "INBOX2", "Type2"};
    TempDir original;
    WriteFile(original.path() + "/e.ini", kExampleFile);
    // Both files are read by the same reader, so a key that a section lacks, such as FREE in
    // [Item1], must be lacking in the saved file as well.
    for (const std::string& section : sections)
        for (const char* key : keys) {
            SCOPED_TRACE(section + "/" + key);
            EXPECT_EQ(run.setting(section, key), ini::ReadProfileString(original.path() + "/e.ini", section, key));
        }
}

// The text the two save routines give a file that has none of their keys yet: each
// key is added at the end of its section, the wreath's after the tree's.
std::string SavedFile(const DecorationTableArray& tree, const DecorationTableArray& wreath, Point treeAt,
                      Point wreathAt) {
    // TYPE is Lease because the wreath is the scene in use at the last save. FREE does not appear,
    // as the test never chooses that command.
    std::string out = "[ItemTree]\nINBOX=False\nTYPE=Lease\nX=" + std::to_string(treeAt.x) +
                      "\nY=" + std::to_string(treeAt.y) + "\nX2=" + std::to_string(wreathAt.x) +
                      "\nY2=" + std::to_string(wreathAt.y) + "\n";
    auto keys = [](const DecorationSlot& s, const char* suffix) {
        const std::string k(suffix);
        return "INBOX" + k + "=" + (s.InBox ? "True" : "False") + "\nType" + k + "=" + std::to_string(s.Picture) +
               "\nX" + k + "=" + std::to_string(s.OffsetX) + "\nY" + k + "=" + std::to_string(s.OffsetY) + "\n";
    };
    // A slot's section takes the tree's four keys and then the wreath's: INBOX, Type, X, Y,
    // INBOX2, Type2, X2, Y2. Both tables are walked together, since each section is shared.
    for (int i = 0; i < kSlotCount; ++i)
        out += "[Item" + std::to_string(i + 1) + "]\n" + keys(tree[i], "") + keys(wreath[i], "2");
    return out;
}

TEST(Settings, AFirstSaveWritesEachSlotsKeysInOrderAndTheWreathsAfterTheTrees) {
    SceneRun r;  // no settings file
    // A reference to the live table: it follows the drag and, later, the change to the wreath.
    const auto& t = DecorationTable();
    r.openToolbox();
    // One ornament onto the tree, so that both values of INBOX are written.
    ASSERT_EQ(r.dragSlot(31, PlacesInside(t[31].Picture, r.sceneShape()).at(0)), "frmBOX");
    // Slot 31 is the top slot, where a dropped ornament goes, so it is still found under the same
    // number after the drag.
    ASSERT_FALSE(t[31].InBox);
    r.closeToolbox();
    // The tree's table and place are copied before the change of scene type, which loads the
    // wreath into the same table and state.
    const DecorationTableArray tree = t;
    const Point treeAt{SceneState().SceneX, SceneState().SceneY};

    r.chooseOnScene({"種類", "リース"});
    r.openToolbox();
    r.closeToolbox(false);
    const DecorationTableArray wreath = t;
    const Point wreathAt{SceneState().SceneX, SceneState().SceneY};
    // The whole text is compared, so a key out of order, written twice or not expected fails the
    // test as well.
    EXPECT_EQ(r.run().iniText(), SavedFile(tree, wreath, treeAt, wreathAt));
}

TEST(Settings, AValueEndsAtANulByte) {
    using namespace std::string_literals;
    // The fields are std::string and the values carry the s suffix, because a plain C string would
    // be cut at its first NUL before it ever reached the file.
    struct Case {
        std::string type, free;
        bool tree, freePlacement;
    } const cases[] = {
        {"Tree\0Lease"s, "ON\0OFF"s, true, true},
        {"\0Tree"s, "\0ON"s, true, false},  // empty before the NUL: as if missing
        {"Lease\0"s, "OFF\0ON"s, false, false},
    };
    for (const Case& c : cases) {
        PinewickRun run({}, "[ItemTree]\nTYPE=" + c.type + "\nFREE=" + c.free + "\nX=300\nY=300\n");
        EXPECT_EQ(IsTreeScene(), c.tree);
        EXPECT_EQ(frmMenu().mFree.Checked, c.freePlacement);
    }
}

TEST(Settings, DamagedFilesNeverStopTheProgram) {
    // A fixed seed, and a generator whose output the standard defines, give the same bytes on each
    // run, so a failing round can be repeated by its number.
    std::mt19937 rng(20261220);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        std::string bytes(1 + rng() % 3000, '\0');
        for (char& c : bytes) c = char(rng());
        // Even rounds feed raw bytes to the file's parser. Odd rounds put them behind real keys,
        // so that they also reach the reading of numbers. A text shorter than 40 bytes is simply
        // taken whole by substr.
        if (round % 2) bytes = "[ItemTree]\nX=" + bytes + "\n[Item1]\nType=" + bytes.substr(0, 40) + "\nINBOX=False\n";
        PinewickRun run({}, bytes);
        EXPECT_FALSE(run.ended());
        EXPECT_TRUE(run.window("frmTree").visible);
        for (const DecorationSlot& slot : DecorationTable()) {
            // Whatever the file says, the picture must be one of 0 to 33.
            EXPECT_GE(slot.Picture, 0);
            EXPECT_LE(slot.Picture, 33);
        }
        // Time passes so that the animation also runs on whatever values the damaged file left
        // behind.
        run.sim().advance(200);
    }
}

TEST(Settings, HugeNumbersAreClampedNotWrapped) {
    // FREE=ON takes the resting line out of play, so it is the check against the monitors that
    // brings the scene back.
    PinewickRun run({}, "[ItemTree]\nX=1e30\nY=-1e30\nFREE=ON\n[Item1]\nINBOX=False\nX=9999999999\nY=-9999999999\n");
    // So far off every monitor that the scene comes back to its default place.
    EXPECT_EQ(SceneState().SceneX, kDefaultX);
    EXPECT_EQ(SceneState().SceneY, kRestingY);
    // 9999999999 is above 2147483647, the largest 32-bit value, and stops there. A wrapped value
    // would land at some unrelated place instead. An ornament's offset has no default to return
    // to, so the limit itself stays in the table.
    EXPECT_EQ(DecorationTable()[0].OffsetX, INT32_MAX);
    EXPECT_EQ(DecorationTable()[0].OffsetY, INT32_MIN);
    run.sim().advance(100);
    EXPECT_FALSE(run.ended());
}

// An empty argument means today's date; any other replaces it, even one that is no date: "abc" on
// 1224 gives neither snow nor the snowy scene. "1224x" shows that the two are decided apart: the
// snow count reads the leading number, while the scene compares the whole text.
TEST(StartUp, DateArgumentChoosesTheSceneAndTheSnow) {
    struct Case {
        const char* argument;
        const char* today;
        int picture;
        std::size_t flakes;
    } cases[] = {
        {"", "1224", 28, 20},    {"1225", "0601", 28, 20}, {"1210", "0601", 27, 3},   {"1209", "1224", 27, 0},
        {"1226", "0601", 27, 0}, {"0101", "0601", 27, 0},  {"12", "0601", 27, 0},     {"1224x", "0601", 27, 20},
        {"1213", "0601", 27, 6}, {"1222", "0601", 27, 18}, {"1224.5", "0601", 27, 0}, {"abc", "1224", 27, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.argument) + " / " + c.today);
        RunConfig config;
        config.start.date = c.argument;
        config.today = c.today;
        PinewickRun run(config);
        EXPECT_EQ(SceneState().ScenePicture, c.picture);
        // Each flake is a window of its own, so counting the windows counts the snow.
        EXPECT_EQ(run.sim().windowsNamed("frmSNOW").size(), c.flakes);
        EXPECT_EQ(SceneState().SnowCount, float(c.flakes));
    }
}

// Pictures 28 and 31 are the snowy tree and wreath. The text must match exactly, month first:
// "2412" and "1224 " with its trailing blank both give the plain scene.
TEST(StartUp, TheSceneIsSnowyOnTheTwentyFourthAndTwentyFifthOfDecemberOnly) {
    struct Case {
        const char* type;
        const char* date;
        int picture;
    } const cases[] = {
        {"Tree", "1223", 27},  {"Tree", "1224", 28},  {"Tree", "1225", 28},   {"Tree", "1226", 27},
        {"Lease", "1223", 30}, {"Lease", "1224", 31}, {"Lease", "1225", 31},  {"Lease", "1226", 30},
        {"Lease", "0601", 30}, {"Lease", "2412", 30}, {"Lease", "1224 ", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " on " + c.date);
        RunConfig config;
        config.start.date = c.date;
        SceneRun r(config, IniText().main("TYPE", c.type).str());
        EXPECT_EQ(SceneState().ScenePicture, c.picture);
        ASSERT_TRUE(r.window("frmTree").shape);
        // The snowy pictures have shapes of their own, so the window's shape is checked along with
        // the picture.
        EXPECT_EQ(*r.window("frmTree").shape, r.sceneShape());
        PauseAnimation();  // no flake in front of the scene
        EXPECT_TRUE(ScreenShows(r.screen(), c.picture, r.sceneAt().x, r.sceneAt().y));
    }
}

TEST(StartUp, OnChristmasEveSwitchingTheSceneTypeKeepsItSnowy) {
    RunConfig config;
    config.start.date = "1224";
    SceneRun r(config);
    ASSERT_EQ(SceneState().ScenePicture, 28);
    // The type is changed while the program runs, so the new picture must take the date into
    // account again: 31, and not the plain wreath's 30.
    r.chooseOnScene({"種類", "リース"});
    EXPECT_EQ(SceneState().ScenePicture, 31);
    PauseAnimation();
    EXPECT_TRUE(ScreenShows(r.screen(), 31, r.sceneAt().x, r.sceneAt().y));
    // The pause was only for the comparison of pixels; the animation goes on before the next
    // command.
    ResumeAnimation();
    r.chooseOnScene({"種類", "ツリー"});
    EXPECT_EQ(SceneState().ScenePicture, 28);
}

// The count rises by 3 every second day from the 13th and stops at 20 from the 23rd to the 25th.
// The odd texts fix how the number is read: blanks inside are skipped, so "12 24" is 1224, and
// letters after it are ignored. 1224.5 lies between two snowy days and still gives 0, and a
// leading letter leaves nothing to read.
TEST(StartUp, DecemberTable) {
    struct Case {
        const char* mmdd;
        float count;
    } cases[] = {{"1210", 3},   {"1211", 3},   {"1212", 3},   {"1213", 6},   {"1214", 6},  {"1215", 9},  {"1216", 9},
                 {"1217", 12},  {"1218", 12},  {"1219", 15},  {"1220", 15},  {"1221", 18}, {"1222", 18}, {"1223", 20},
                 {"1224", 20},  {"1225", 20},  {"1226", 0},   {"1209", 0},   {"1124", 0},  {"12", 0},    {"", 0},
                 {"1224x", 20}, {"12 24", 20}, {"1224.5", 0}, {"12.024", 0}, {"x1224", 0}};
    for (const Case& c : cases) EXPECT_EQ(SnowCountFor(c.mmdd), c.count) << c.mmdd;
}

TEST(StartUp, EveryLightGetsABlinkPeriodWhereverItLies) {
    // One light lies on the tree and one, with INBOX missing, in the toolbox, besides those of the
    // default layout. Both kinds of place must get a period.
    PinewickRun run({}, "[Item1]\nType=20\nINBOX=False\nX=300\nY=300\n[Item2]\nType=26\n");
    std::set<int> periods;
    for (const DecorationSlot& slot : DecorationTable()) {
        const bool light = slot.Picture >= 19 && slot.Picture <= 26;
        if (!light) {
            EXPECT_EQ(slot.BlinkPeriod, 0);
            continue;
        }
        EXPECT_GE(slot.BlinkPeriod, 400);
        EXPECT_LE(slot.BlinkPeriod, 580);
        // From 400 to 580 in steps of 20 there are ten possible periods. More than three different
        // ones must occur, so the lights do not all blink together.
        EXPECT_EQ(slot.BlinkPeriod % 20, 0);
        periods.insert(slot.BlinkPeriod);
        EXPECT_EQ(slot.BlinkPhase, 0);
        EXPECT_EQ(slot.BlinkElapsed, 0);
    }
    EXPECT_GT(DecorationTable()[0].BlinkPeriod, 0);  // a lit light, 20, blinks too
    EXPECT_GT(periods.size(), 3u);
}

TEST(StartUp, ToolboxIsComposedAtTheOriginAndHidden) {
    PinewickRun run;
    EXPECT_EQ(SceneState().BoxX, 0);
    EXPECT_EQ(SceneState().BoxY, 0);
    const sim::SimWindow& box = run.window("frmBOX");
    EXPECT_FALSE(box.visible);
    EXPECT_TRUE(box.topmost);
    ASSERT_TRUE(box.shape);
    EXPECT_TRUE(box.shape->contains(1, 1));  // the toolbox picture at (0, 0)
    // The middle of the 121 by 91 picture. It is read from the window's own image, because a
    // hidden window leaves nothing on the screen.
    EXPECT_EQ(box.image.pixel(60, 45), PicturePixel(33, 60, 45));
    const sim::SimWindow& dummy = run.window("frmDummy");
    EXPECT_FALSE(dummy.visible);
    // As wide as the screen and as high as the work area, not the whole screen.
    EXPECT_EQ(dummy.width, 1024);
    EXPECT_EQ(dummy.height, 738);
}

}  // namespace
}  // namespace pw::test
