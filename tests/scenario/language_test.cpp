// The program speaks the user's language where it has a table for it, English for
// another named language, and its own Japanese when no language is named.
#include <gtest/gtest.h>

#include "tests/support/SceneRun.h"

namespace pw::test {
namespace {

// Runs the program once for each language setting and compares its visible wording with fixed
// tables. The scene menu is flattened into one list of indented captions, so a single comparison
// covers wording, order and nesting together. The run then opens the toolbox, picks the tidying
// command by its translated caption and answers No to the question this raises, whose text is
// checked too. Each setting gets its own run, and the language is put into the configuration
// before that run is built.
std::vector<std::string> Captions(const std::vector<MenuItemModel>& items) {
    std::vector<std::string> out;
    for (const MenuItemModel& item : items) {
        // A separator is listed as "-" whatever its caption holds, so its place in the menu is
        // compared as well.
        out.push_back(item.separator ? "-" : item.caption);
        // Each level of recursion adds two spaces to what the level below returned. "Automatic"
        // under Size comes back bare from the innermost call, gains two spaces there and two more
        // under Options, and ends as "    Automatic". Children follow their parent directly, so
        // the list reads in menu order.
        for (const std::string& c : Captions(item.children)) out.push_back("  " + c);
    }
    return out;
}

TEST(Language, MenusQuestionAndDialogFollowTheUsersLanguage) {
    // The four lists have the same 23 rows in the same order, so a new, moved or removed menu item
    // has to be changed in all of them. The comparison is exact: the full-width letters in the
    // second row would not match plain ones.
    const std::vector<std::string> japanese{"飾り付け",
                                            "配置Ｆｒｅｅ",
                                            "種類",
                                            "  ツリー",
                                            "  リース",
                                            "オプション",
                                            "  大きさ",
                                            "    自動",
                                            "    1倍",
                                            "    2倍",
                                            "    3倍",
                                            "    4倍",
                                            "  全画面表示中は隠す",
                                            "  ログイン時に起動",
                                            "  動きを減らす",
                                            "    自動",
                                            "    オン",
                                            "    オフ",
                                            "  トレイにアイコンを表示",
                                            "-",
                                            "バージョン情報",
                                            "-",
                                            "終了"};
    // The size rows use the multiplication sign, not the letter x.
    const std::vector<std::string> english{"Decorate",
                                           "Free placement",
                                           "Scene",
                                           "  Tree",
                                           "  Wreath",
                                           "Options",
                                           "  Size",
                                           "    Automatic",
                                           "    1×",
                                           "    2×",
                                           "    3×",
                                           "    4×",
                                           "  Hide during full-screen programs",
                                           "  Start at login",
                                           "  Reduce motion",
                                           "    Automatic",
                                           "    On",
                                           "    Off",
                                           "  Show an icon in the tray",
                                           "-",
                                           "About Pinewick",
                                           "-",
                                           "Exit"};
    // Only the de_DE.UTF-8 case uses this list.
    const std::vector<std::string> german{"Schmücken",
                                          "Frei platzieren",
                                          "Motiv",
                                          "  Baum",
                                          "  Kranz",
                                          "Optionen",
                                          "  Größe",
                                          "    Automatisch",
                                          "    1×",
                                          "    2×",
                                          "    3×",
                                          "    4×",
                                          "  Bei Vollbild ausblenden",
                                          "  Bei Anmeldung starten",
                                          "  Bewegung reduzieren",
                                          "    Automatisch",
                                          "    Ein",
                                          "    Aus",
                                          "  Symbol im Infobereich anzeigen",
                                          "-",
                                          "Info",
                                          "-",
                                          "Beenden"};
    // This list is reached only through the second entry of "sv:ko_KR".
    const std::vector<std::string> korean{"장식하기",
                                          "자유 배치",
                                          "종류",
                                          "  트리",
                                          "  리스",
                                          "옵션",
                                          "  크기",
                                          "    자동",
                                          "    1배",
                                          "    2배",
                                          "    3배",
                                          "    4배",
                                          "  전체 화면일 때 숨기기",
                                          "  로그인할 때 시작",
                                          "  동작 줄이기",
                                          "    자동",
                                          "    켜기",
                                          "    끄기",
                                          "  트레이에 아이콘 표시",
                                          "-",
                                          "Pinewick 정보",
                                          "-",
                                          "끝내기"};
    struct Case {
        // The values vary in form: empty, "C", with and without an encoding, a full language name,
        // and a colon-separated list. In "sv:ko_KR" the first entry has no table, so the next one
        // decides and Korean is expected; Swedish alone gives English.
        const char* language;
        // Points at one of the lists above, which several cases share and which outlive the loop.
        const std::vector<std::string>* menu;
        // Serves both as the caption to look for in the toolbox menu and as the way to the
        // question.
        const char* tidy;
        const char* question;
    } cases[] = {
        {"", &japanese, "かたづける", "ツリーにある飾りを全て箱に戻しますか？"},
        {"C", &japanese, "かたづける", "ツリーにある飾りを全て箱に戻しますか？"},
        {"ja_JP.UTF-8", &japanese, "かたづける", "ツリーにある飾りを全て箱に戻しますか？"},
        {"en_US.UTF-8", &english, "Tidy up", "Put every ornament on the tree back into the box?"},
        {"en_GB", &english, "Tidy up", "Put every ornament on the tree back into the box?"},
        {"English", &english, "Tidy up", "Put every ornament on the tree back into the box?"},
        {"de_DE.UTF-8", &german, "Aufräumen", "Allen Schmuck vom Baum zurück in den Kasten legen?"},
        {"sv:ko_KR", &korean, "정리하기", "트리에 있는 장식을 모두 상자에 되돌릴까요?"},
        // A language without a table: English, not the program's Japanese.
        {"sv_SE.UTF-8", &english, "Tidy up", "Put every ornament on the tree back into the box?"},
    };
    for (const Case& c : cases) {
        // Names the language in a failure message, since all cases run through the same checks.
        SCOPED_TRACE(c.language);
        sim::SimConfig config;
        config.language = c.language;
        SceneRun r(config);
        // The empty path names no command; this step is here for the menu it leaves in menusShown,
        // whose last entry is read next.
        r.chooseOnScene({});
        EXPECT_EQ(Captions(r.sim().menusShown().back().items), *c.menu);

        r.openToolbox();
        // The answer is queued first because the question comes up while the command below is
        // being carried out.
        r.sim().queueMessageAnswer(MessageAnswer::No);
        r.chooseOnBox({c.tidy});
        // Stops the test here if no question appeared, as back() on an empty list is undefined.
        // Being an ASSERT, it also skips the remaining languages, whereas a failed EXPECT lets
        // them run.
        ASSERT_FALSE(r.sim().messagesShown().empty());
        EXPECT_EQ(r.sim().messagesShown().back().text, c.question);
        r.closeToolbox();
        EXPECT_FALSE(frmBOX().Visible());
    }
}

}  // namespace
}  // namespace pw::test
