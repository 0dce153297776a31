// The settings file as the program keeps it: one save per command, the per-user file
// when the program's folder will not take it, a failure told once, one copy a file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "runtime/Ini.h"
#include "runtime/Texts.h"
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
    EXPECT_TRUE(saves.empty());                 // decorating writes nothing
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
    } catch (const sim::ProgramEnded&) {}
    sim::SimPlatform::holdElsewhere(run.iniPath(), false);
    EXPECT_TRUE(run.ended());
    EXPECT_EQ(run.sim().wakesSent(), 1);
    EXPECT_EQ(Runtime::get().settings().heldPath(), run.iniPath());  // the file really shared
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

// --- files that must not be written, and where a save goes ----------------------------

bool ChooseOnScene(PinewickRun& run, std::vector<std::string> path) {
    return run.choose(run.sceneLeftPx() + 22, run.sceneTopPx() + 60, std::move(path));
}

bool EndByClosing(PinewickRun&) {
    try {
        Runtime::get().closeRequested();
    } catch (const sim::ProgramEnded&) {
        return true;
    }
    return false;
}

// What was saved by a command or an end cannot be saved by the simulated disk.
void RefuseSavesOf(PinewickRun& run) { run.sim().refuseSaves(run.iniPath(), true); }

TEST(SettingsStore, ALegacyFileKeepsItsOrnamentsOnTheTreeWhicheverWayTheRunEnds) {
    // An older file: screen positions of the ornaments on the tree, no scene place.
    const std::string legacy =
        "[ItemTree]\nY=500\n[Item1]\nINBOX=False\nX=12100\nY=10500\n[Item2]\nINBOX=False\nX=12400\nY=10700\n";
    const struct {
        const char* name;
        std::function<bool(PinewickRun&)> end;
    } ends[] = {
        {"exit", [](PinewickRun& run) { return ChooseOnScene(run, {frmMenu().mend.Caption}); }},
        {"close request", EndByClosing},
        {"scene type",
         [](PinewickRun& run) {
             ChooseOnScene(run, {frmMenu().mtype.Caption, frmMenu().mt1.Caption});
             return true;  // then killed: what the switch saved is all there is
         }},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        std::string saved;
        std::int32_t x[2], y[2];
        {
            PinewickRun run({}, legacy);
            for (int i = 0; i < 2; ++i) x[i] = DecorationTable()[i].OffsetX, y[i] = DecorationTable()[i].OffsetY;
            ASSERT_EQ(x[0], 12100 - SceneState().SceneX);
            ASSERT_TRUE(e.end(run));
            saved = run.iniText();
            ASSERT_NE(ini::ReadProfileString(run.iniPath(), "ItemTree", "X"), "");  // no longer an older file
        }
        PinewickRun again({}, saved);
        for (int i = 0; i < 2; ++i) {
            const DecorationSlot& slot = DecorationTable()[i];
            EXPECT_FALSE(slot.InBox);
            EXPECT_EQ(slot.OffsetX, x[i]);
            EXPECT_EQ(slot.OffsetY, y[i]);
            EXPECT_TRUE(ScreenShows(again.sim().screenshot(), slot.Picture, again.sceneLeftPx() + slot.OffsetX / 15,
                                    again.sceneTopPx() + slot.OffsetY / 15))
                << "slot " << i << " is not on the tree";
        }
    }
}

TEST(SettingsStore, ThePerUserFallbackKeepsWhatWasWrittenToTheFileMeanwhile) {
    TempDir user;
    sim::SimConfig config;
    config.userFolder = user.path();
    const std::string userFile = user.path() + "/pinewick.ini";
    PinewickRun run(config, "[ItemTree]\nFREE=OFF\n", false);
    RefuseSavesOf(run);
    run.start();
    WriteFile(run.iniPath(), "[ItemTree]\nFREE=OFF\n[Mine]\nKeep=yes\n");  // by hand, meanwhile
    ChooseOnScene(run, {frmMenu().mFree.Caption});
    EXPECT_TRUE(run.sim().messagesShown().empty());
    EXPECT_EQ(ReadFile(userFile), "[ItemTree]\nFREE=ON\n[Mine]\nKeep=yes\n");
    EXPECT_EQ(Runtime::get().settings().path(), userFile);
}

TEST(SettingsStore, OnlyTheFileInUseIsLocked) {
    TempDir user;
    sim::SimConfig config;
    config.userFolder = user.path();
    const std::string userFile = user.path() + "/pinewick.ini";
    // Another copy, in another folder, fell back to the per-user file: this copy, with
    // a file of its own beside it, runs.
    sim::SimPlatform::holdElsewhere(userFile, true);
    {
        PinewickRun run(config, "[ItemTree]\nFREE=ON\n");
        EXPECT_FALSE(run.ended());
        EXPECT_TRUE(frmMenu().mFree.Checked);
        EXPECT_TRUE(run.window("frmTree").visible);

        // Should its own folder refuse a save, the per-user file is not taken from the other copy.
        RefuseSavesOf(run);
        ChooseOnScene(run, {frmMenu().mFree.Caption});
        ASSERT_EQ(run.sim().messagesShown().size(), 1u);
        EXPECT_NE(run.sim().messagesShown().front().text.find(userFile), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(userFile));
        EXPECT_EQ(Runtime::get().settings().path(), run.iniPath());
    }
    sim::SimPlatform::holdElsewhere(userFile, false);
}

TEST(SettingsStore, AnInstalledCopyKeepsItsSettingsInThePerUserFolderAlone) {
    TempDir user;
    sim::SimConfig config;
    config.userFolder = user.path();
    config.installed = true;
    const std::string userFile = user.path() + "/pinewick.ini";
    const std::string beside = "[ItemTree]\nFREE=ON\nTYPE=Lease\n";
    {
        PinewickRun run(config, beside, false);
        sim::SimPlatform::holdElsewhere(run.iniPath(), true);  // not its file: no matter
        run.start();
        sim::SimPlatform::holdElsewhere(run.iniPath(), false);
        EXPECT_FALSE(run.ended());
        EXPECT_FALSE(frmMenu().mFree.Checked);  // the file beside it is not read
        EXPECT_TRUE(IsTreeScene());
        ChooseOnScene(run, {frmMenu().mFree.Caption});
        EXPECT_EQ(run.iniText(), beside);  // nor written
        EXPECT_EQ(ini::ReadProfileString(userFile, "ItemTree", "FREE"), "ON");
        EXPECT_EQ(Runtime::get().settings().path(), userFile);
    }
    // A portable copy with the same folders reads the one beside it.
    config.installed = false;
    PinewickRun portable(config, beside);
    EXPECT_EQ(Runtime::get().settings().path(), userFile);  // it was saved there once: it wins
    config.userFolder.clear();
    PinewickRun alone(config, beside);
    EXPECT_TRUE(frmMenu().mFree.Checked);
    EXPECT_EQ(Runtime::get().settings().path(), alone.iniPath());
}

// A user's file with a decorated tree in a place of their own.
std::string DecoratedFile() {
    return IniText()
        .main("TYPE", "Tree")
        .main("X", "3000")
        .main("Y", "10050")
        .main("FREE", "OFF")
        .treeSlot(0, false, 0, 285, 480)
        .treeSlot(1, false, 1, 405, 675)
        .str();
}

TEST(SettingsStore, AFileThatCouldNotBeReadAtStartUpIsNeverReplaced) {
    // Another program (backup, sync, antivirus) holds the file as the program starts.
    for (const bool perUserFolder : {false, true}) {
        SCOPED_TRACE(perUserFolder ? "with a per-user folder" : "without");
        TempDir user;
        sim::SimConfig config;
        if (perUserFolder) config.userFolder = user.path();
        const std::string file = DecoratedFile();
        PinewickRun run(config, file, false);
        run.sim().failReads(run.iniPath(), true);
        run.start();
        EXPECT_TRUE(DecorationTable()[0].InBox);  // what it shows are the defaults
        ChooseOnScene(run, {frmMenu().mFree.Caption});
        ASSERT_EQ(run.sim().messagesShown().size(), 1u);  // told at the first save
        const std::string& told = run.sim().messagesShown().front().text;
        EXPECT_NE(told.find(run.iniPath()), std::string::npos);
        EXPECT_NE(told.find("another program holds"), std::string::npos);  // and why

        // It can be read again: still, its content is not this run's scene.
        run.sim().failReads(run.iniPath(), false);
        ChooseOnScene(run, {frmMenu().mkazarituke.Caption});
        ChooseOnScene(run, {frmMenu().mClose.Caption});
        EXPECT_TRUE(ChooseOnScene(run, {frmMenu().mend.Caption}));
        EXPECT_EQ(run.iniText(), file);
        EXPECT_TRUE(run.sim().savedFiles().empty());  // nor copied elsewhere
        EXPECT_EQ(run.sim().messagesShown().size(), 1u);
        EXPECT_NE(run.sim().exitStatus(), 0);  // the run's settings were not saved
    }
}

TEST(SettingsStore, WhyAFileIsLeftAsItIsIsToldInTheUsersLanguage) {
    const struct {
        const char* language;  // as the system names it
        const char* table;
    } cases[] = {{"", "ja"}, {"en_GB.UTF-8", "en"}, {"de_DE.UTF-8", "de"}, {"ko_KR.UTF-8", "ko"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.table);
        sim::SimConfig config;
        config.language = c.language;
        PinewickRun run(config, DecoratedFile(), false);
        run.sim().failReads(run.iniPath(), true);
        run.start();
        ASSERT_EQ(Language(), c.table);
        ChooseOnScene(run, {frmMenu().mFree.Caption});
        ASSERT_EQ(run.sim().messagesShown().size(), 1u);
        const std::string& told = run.sim().messagesShown().front().text;
        for (const TextId id : {TextId::SaveFailed, TextId::SaveCouldNotRead, TextId::SaveUnreadAtStart})
            EXPECT_NE(told.find(TextIn(c.table, id)), std::string::npos) << told;
        if (std::string(c.table) != "en")
            EXPECT_EQ(told.find(TextIn("en", TextId::SaveCouldNotRead)), std::string::npos) << told;
    }
}

TEST(SettingsStore, AFileThatGoesAwayAfterAFailedReadIsSavedAgain) {
    PinewickRun run({}, DecoratedFile(), false);
    run.sim().failReads(run.iniPath(), true);
    run.start();
    run.sim().failReads(run.iniPath(), false);
    std::filesystem::remove(run.iniPath());  // nothing of the user's is left to keep
    ChooseOnScene(run, {frmMenu().mFree.Caption});
    EXPECT_TRUE(run.sim().messagesShown().empty());
    EXPECT_EQ(run.setting("ItemTree", "FREE"), "ON");
}

TEST(SettingsStore, AFileLongerThanAReadTakesIsLeftByteForByte) {
    // The program's keys first, then someone else's section past the read cap.
    std::string big = DecoratedFile() + "[Other]\n";
    while (big.size() < ini::IniDocument::kReadCap + 1024 * 1024) big += "k=some value of theirs, over and over\n";
    big += "[Last]\nTail=kept\n";
    for (const bool folderRefuses : {false, true}) {
        SCOPED_TRACE(folderRefuses ? "the program's folder refuses saves" : "it takes them");
        TempDir user;
        sim::SimConfig config;
        config.userFolder = user.path();
        PinewickRun run(config, big, false);
        if (folderRefuses) RefuseSavesOf(run);
        run.start();
        EXPECT_FALSE(DecorationTable()[0].InBox);  // its head is read as usual
        EXPECT_EQ(DecorationTable()[0].OffsetX, 285);
        ChooseOnScene(run, {frmMenu().mkazarituke.Caption});
        ChooseOnScene(run, {frmMenu().mClose.Caption});
        ASSERT_EQ(run.sim().messagesShown().size(), 1u);
        EXPECT_NE(run.sim().messagesShown().front().text.find(Text(TextId::SaveNotReadWhole)), std::string::npos);
        EXPECT_TRUE(ChooseOnScene(run, {frmMenu().mend.Caption}));
        EXPECT_TRUE(run.iniText() == big) << "the file changed";
        EXPECT_TRUE(run.sim().savedFiles().empty());
        EXPECT_FALSE(std::filesystem::exists(user.path() + "/pinewick.ini"));  // no cut copy
    }
}

TEST(SettingsStore, AnEndWhoseSaveCouldNotBeMadeAnywhereIsNoSuccess) {
    const struct {
        const char* name;
        bool refuse;
        int status;
    } cases[] = {{"saved", false, 0}, {"not saved", true, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PinewickRun run({}, "", false);
        if (c.refuse) RefuseSavesOf(run);  // and no per-user folder
        run.start();
        EXPECT_TRUE(ChooseOnScene(run, {frmMenu().mend.Caption}));
        EXPECT_EQ(run.sim().exitStatus(), c.status);
        EXPECT_EQ(run.sim().messagesShown().size(), c.refuse ? 1u : 0u);
    }
}

}  // namespace
}  // namespace pw::test
