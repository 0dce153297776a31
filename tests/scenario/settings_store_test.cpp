// The settings file as the program keeps it: one save per command, the per-user file
// when the program's folder will not take it, a failure told once, one copy a file.
#include <gtest/gtest.h>

#include <filesystem>

#include "runtime/Ini.h"
#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

int CountLines(const std::string& text, const std::string& start) {
    int n = 0;
    for (std::size_t at = 0; (at = text.find(start, at)) != std::string::npos; at += start.size())
        if (at == 0 || text[at - 1] == '\n') ++n;
    return n;
}

TEST(SettingsStore, EachCommandSavesOnceWithEverythingItWrote) {
    SceneRun r;
    const auto& saves = r.sim().savedFiles();
    r.openToolbox();
    r.dragSlot(0, Offset(r.sceneAt(), 10, 20));
    ASSERT_FALSE(DecorationTable()[31].InBox);  // the dropped ornament went to the top slot
    EXPECT_TRUE(saves.empty());  // decorating writes nothing
    r.closeToolbox();
    ASSERT_EQ(saves.size(), 1u);  // the whole decoration, 132 keys, in one replacement
    const std::string text = r.run().iniText();
    EXPECT_EQ(CountLines(text, "INBOX="), 33);  // [ItemTree] has one too
    EXPECT_EQ(CountLines(text, "Type="), 32);
    EXPECT_EQ(r.run().setting("Item32", "INBOX"), "False");

    r.chooseOnScene({frmMenu().mFree.Caption});
    EXPECT_EQ(saves.size(), 2u);
    r.chooseOnScene({frmMenu().mtype.Caption, frmMenu().mt1.Caption});
    EXPECT_EQ(saves.size(), 3u);
    EXPECT_TRUE(r.chooseOnScene({frmMenu().mend.Caption}));
    EXPECT_EQ(saves.size(), 4u);  // the exit's four keys together
    EXPECT_EQ(r.run().setting("ItemTree", "TYPE"), "Lease");
    EXPECT_EQ(r.run().setting("ItemTree", "FREE"), "ON");
}

TEST(SettingsStore, ASaveKeepsWhatWasWrittenToTheFileMeanwhile) {
    SceneRun r;
    r.openToolbox();
    // Someone edits the file by hand while the program runs.
    WriteFile(r.run().iniPath(), "; mine\n[Mine]\nKeep=yes\n");
    r.closeToolbox();
    EXPECT_EQ(r.run().setting("Mine", "Keep"), "yes");
    EXPECT_EQ(r.run().iniText().rfind("; mine\n[Mine]\nKeep=yes\n", 0), 0u);
    EXPECT_EQ(r.run().setting("Item1", "INBOX"), "True");
}

TEST(SettingsStore, AFileTheProgramsFolderWillNotTakeGoesToThePerUserFolderWhichThenWins) {
    TempDir user;
    sim::SimConfig config;
    config.userFolder = user.path();
    std::string userFile = user.path() + "/pinewick.ini";
    {
        PinewickRun run(config, "", false);
        // In place of the file beside the program, a folder: no save can replace it.
        std::filesystem::create_directory(run.iniPath());
        run.start();
        run.sim().queueMenuChoice({frmMenu().mFree.Caption});
        run.press(run.sceneLeftPx() + 22, run.sceneTopPx() + 60, kRightButton);
        EXPECT_TRUE(run.sim().messagesShown().empty());  // nothing to tell: it found a place
        EXPECT_EQ(ini::ReadProfileString(userFile, "ItemTree", "FREE"), "ON");
        EXPECT_EQ(Runtime::get().settings().path(), userFile);
    }
    // The next start reads the per-user file.
    PinewickRun again(config);
    EXPECT_TRUE(frmMenu().mFree.Checked);
    EXPECT_EQ(Runtime::get().settings().path(), userFile);
}

TEST(SettingsStore, ASaveThatFailsEverywhereIsToldOnceAndTheProgramGoesOn) {
    PinewickRun run({}, "", false);
    std::filesystem::create_directory(run.iniPath());  // and no per-user folder
    run.start();
    for (int i = 0; i < 3; ++i) {
        run.sim().queueMenuChoice({frmMenu().mFree.Caption});
        run.press(run.sceneLeftPx() + 22, run.sceneTopPx() + 60, kRightButton);
    }
    ASSERT_EQ(run.sim().messagesShown().size(), 1u);
    const sim::ShownMessage& m = run.sim().messagesShown().front();
    EXPECT_NE(m.text.find(Text(TextId::SaveFailed)), std::string::npos);
    EXPECT_NE(m.text.find(run.iniPath()), std::string::npos);  // it names the file
    EXPECT_NE(m.text.find("folder"), std::string::npos);       // and why
    EXPECT_EQ(m.buttons, MessageButtons::Ok);
    EXPECT_FALSE(run.ended());
    EXPECT_TRUE(run.window("frmTree").visible);
}

TEST(SettingsStore, ASecondCopyOnTheSameFileWakesTheFirstAndEnds) {
    PinewickRun run({}, "[ItemTree]\nFREE=ON\n", false);
    sim::SimPlatform::holdElsewhere(run.iniPath(), true);
    try {
        run.start();
    } catch (const sim::ProgramEnded&) {
    }
    sim::SimPlatform::holdElsewhere(run.iniPath(), false);
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.sim().wakesSent(), 1);
    for (const std::string name : {"frmTree", "frmBOX", "frmSNOW"})  // no second scene
        for (const sim::SimWindow* w : run.sim().windowsNamed(name)) EXPECT_FALSE(w->visible) << name;
    EXPECT_EQ(run.iniText(), "[ItemTree]\nFREE=ON\n");
}

TEST(SettingsStore, AWokenCopyBringsItsSceneUp) {
    SceneRun r;
    r.openToolbox();
    const auto before = r.sim().zOrder();
    Runtime::get().wakeRequested();
    const auto after = r.sim().zOrder();
    ASSERT_FALSE(after.empty());
    EXPECT_EQ(after.back(), r.window("frmBOX").id);  // the toolbox above, the tree just under
    EXPECT_EQ(after[after.size() - 2], r.window("frmTree").id);
}

TEST(SettingsStore, LegacyPositionsAreConvertedOnceThoughTheSceneTypeChanges) {
    // An older file: screen positions of the ornaments on the tree, no scene place.
    SceneRun r({}, "[ItemTree]\nY=500\n[Item1]\nINBOX=False\nX=12100\nY=10500\n");
    const std::int32_t x = DecorationTable()[0].OffsetX, y = DecorationTable()[0].OffsetY;
    r.openToolbox();
    r.closeToolbox();  // saved as offsets now
    EXPECT_EQ(r.run().setting("Item1", "X"), std::to_string(x));
    r.chooseOnScene({frmMenu().mtype.Caption, frmMenu().mt1.Caption});
    r.chooseOnScene({frmMenu().mtype.Caption, frmMenu().mt0.Caption});
    EXPECT_EQ(DecorationTable()[0].OffsetX, x);
    EXPECT_EQ(DecorationTable()[0].OffsetY, y);
    r.openToolbox();
    r.closeToolbox();
    EXPECT_EQ(r.run().setting("Item1", "X"), std::to_string(x));
    EXPECT_EQ(r.run().setting("Item1", "Y"), std::to_string(y));
}

TEST(SettingsStore, ALargeFileCostsOneReadModifyWriteAndKeepsItsBytes) {
    // 10 MB of someone else's lines before the program's own.
    std::string big = "[Other]\n";
    for (int i = 0; big.size() < 10u * 1024 * 1024; ++i) big += "k" + std::to_string(i) + "=some value of theirs\n";
    SceneRun r({}, big);
    r.openToolbox();
    r.closeToolbox();
    EXPECT_EQ(r.sim().savedFiles().size(), 1u);
    const std::string text = r.run().iniText();
    EXPECT_EQ(text.compare(0, big.size(), big), 0);
    EXPECT_EQ(r.run().setting("Item32", "INBOX"), "True");
}

}  // namespace
}  // namespace pw::test
