// The screenshots of the AppStream data (packaging/linux/screenshots) are the program's
// own, drawn here on the simulated screen: tools/screenshots.py runs these tests and
// fails when the committed pictures no longer show what the program draws
// (`make screenshots` makes them anew).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

namespace fs = std::filesystem;

// Ornaments on the tree: slot and the top-left corner of its picture, in pixels from
// the tree's top-left corner (the picture is 45 × 68, its top at row 19).
struct Placed {
    int slot, x, y;
};
constexpr Placed kDecoration[] = {
    {10, 16, 9},  {19, 19, 26}, {5, 14, 29}, {20, 13, 35}, {21, 26, 33}, {0, 8, 43},   {22, 20, 41},
    {23, 11, 49}, {24, 30, 47}, {3, 15, 51}, {13, 27, 52}, {2, 4, 56},   {17, 31, 50},
};

sim::SimConfig Desktop(const std::string& today) {
    sim::SimConfig c;
    // 1280 × 720 at four device pixels a pixel: the scene as a HiDPI user sees it.
    c.screenWidth = 1280, c.screenHeight = 720, c.workAreaHeight = 720, c.autoScale = 4;
    c.today = today;
    return c;
}

std::string Decorated() {
    IniText ini;
    ini.main("TYPE", "Tree").main("X", "0").main("Y", "0");  // off its line: the default place
    for (const Placed& p : kDecoration) ini.treeSlot(p.slot, false, TreeLayoutPicture(p.slot), p.x * 15, p.y * 15);
    return ini.str();
}

// Into $PW_SHOTS_OUT when set (tools/screenshots.py compresses and compares them),
// else beside the other test pictures.
void Save(SceneRun& run, const std::string& name) {
    const char* out = std::getenv("PW_SHOTS_OUT");
    const fs::path dir = out ? fs::path(out) : fs::path(PW_BINARY_DIR) / "test-shots";
    fs::create_directories(dir);
    ASSERT_TRUE(run.sim().saveScreenshot((dir / ("metainfo-" + name + ".png")).string()));
}

TEST(MetainfoScreenshots, TheDecoratedTreeOnChristmasEve) {
    SceneRun run(Desktop("1224"), Decorated());
    run.sim().advance(1500);  // the lights in their blink, the snow on its way down
    ASSERT_TRUE(run.window("frmTree").visible);
    Save(run, "tree");
}

TEST(MetainfoScreenshots, TheToolboxOpenBesideTheTree) {
    SceneRun run(Desktop("1215"), Decorated());
    run.openToolbox();
    ASSERT_TRUE(run.window("frmBOX").visible);
    Save(run, "toolbox");
}

}  // namespace
}  // namespace pw::test
