/*
 * Looks up each displayed text by its TextId in a two-column table, with one process-wide flag
 * choosing the column. SetLanguage affects later Text calls only; pointers already handed out keep
 * their language.
 */
#include "runtime/Texts.h"

#include <array>
#include <cctype>

namespace pw {

namespace {

struct Row {
    const char* ja;
    const char* en;
};

// Rows stand in the order of TextId, which is their index: a new id needs its row at the same
// place. A missing row would compile and leave null pointers at the end.
constexpr std::array<Row, std::size_t(TextId::Count)> kTexts{{
    {"飾り付け", "Decorate"},
    {"配置Ｆｒｅｅ", "Free placement"},
    {"種類", "Scene"},
    {"ツリー", "Tree"},
    {"リース", "Wreath"},
    {"オプション", "Options"},
    {"大きさ", "Size"},
    {"自動", "Automatic"},
    {"1倍", "1×"},
    {"2倍", "2×"},
    {"3倍", "3×"},
    {"4倍", "4×"},
    {"全画面表示中は隠す", "Hide during full-screen programs"},
    {"ログイン時に起動", "Start at login"},
    {"バージョン情報", "About Pinewick"},
    {"終了", "Exit"},
    {"かたづける", "Tidy up"},
    {"道具箱を閉じる", "Close the toolbox"},
    {"ツリーにある飾りを全て箱に戻しますか？", "Put every ornament on the tree back into the box?"},
    {"バージョン情報", "About Pinewick"},
    {"A desktop tree for the holidays.", "A desktop tree for the holidays."},
    {"設定を保存できませんでした。", "Pinewick could not save its settings."},
    {"はい(Y)", "Yes"},
    {"いいえ(N)", "No"},
    {"OK", "OK"},
}};

bool g_english = false;

}  // namespace

void SetLanguage(const std::string& language) {
    // "English" and "EN-us" match, "e" is too short. The casts keep negative char values out of
    // tolower, where they are undefined.
    g_english = language.size() >= 2 && std::tolower(static_cast<unsigned char>(language[0])) == 'e' &&
                std::tolower(static_cast<unsigned char>(language[1])) == 'n';
}

const std::string& Language() {
    static const std::string ja = "ja", en = "en";
    return g_english ? en : ja;
}

const char* Text(TextId id) {
    const Row& row = kTexts[std::size_t(id)];
    return g_english ? row.en : row.ja;
}

}  // namespace pw
