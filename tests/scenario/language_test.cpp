// The program speaks the user's language where it has a translation, Japanese otherwise.
#include <gtest/gtest.h>

#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

// Flattens the menu depth first: a parent's caption is followed at once by those of its children.
// Every level of recursion puts two more spaces in front, so 自動, two levels down, comes out with
// four.
std::vector<std::string> Captions(const std::vector<MenuItemModel>& items) {
    std::vector<std::string> out;
    for (const MenuItemModel& item : items) {
        out.push_back(item.separator ? "-" : item.caption);
        for (const std::string& c : Captions(item.children)) out.push_back("  " + c);
    }
    return out;
}

TEST(Language, MenusQuestionAndDialogFollowTheUsersLanguage) {
    const std::vector<std::string> japanese{"飾り付け", "配置Ｆｒｅｅ", "種類", "  ツリー", "  リース", "オプション",
                                            "  大きさ", "    自動", "    1倍", "    2倍", "    3倍", "    4倍",
                                            "  全画面表示中は隠す", "  ログイン時に起動", "-", "バージョン情報", "-", "終了"};
    const std::vector<std::string> english{"Decorate", "Free placement", "Scene", "  Tree", "  Wreath", "Options",
                                           "  Size", "    Automatic", "    1×", "    2×", "    3×", "    4×",
                                           "  Hide during full-screen programs", "  Start at login", "-", "About Pinewick", "-", "Exit"};
    // The empty string and "C" name no language and must give Japanese, as must a language without
    // a translation. English is recognised with or without an encoding, and also when written out
    // as "English".
    struct Case {
        const char* language;
        bool inEnglish;
    } cases[] = {{"", false},           {"C", false},          {"ja_JP.UTF-8", false},
                 {"en_US.UTF-8", true}, {"en_GB", true},        {"English", true},
                 {"de_DE.UTF-8", false} /* no German: the program's own Japanese */};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        sim::SimConfig config;
        config.language = c.language;
        SceneRun r(config);
        // An empty path opens the menu and dismisses it without a choice, which is enough to
        // record its items.
        r.chooseOnScene({});
        EXPECT_EQ(Captions(r.sim().menusShown().back().items), c.inEnglish ? english : japanese);

        r.openToolbox();
        // The answer has to be queued first, because the question comes up while the next line's
        // choice is being carried out.
        r.sim().queueMessageAnswer(MessageAnswer::No);
        r.chooseOnBox({c.inEnglish ? "Tidy up" : "かたづける"});
        // Stops here if no question was shown, since back() on an empty list is undefined.
        ASSERT_FALSE(r.sim().messagesShown().empty());
        EXPECT_EQ(r.sim().messagesShown().back().text,
                  c.inEnglish ? "Put every ornament on the tree back into the box?" : "ツリーにある飾りを全て箱に戻しますか？");
        r.closeToolbox();
        EXPECT_FALSE(frmBOX().Visible());
    }
}

}  // namespace
}  // namespace pw::test
