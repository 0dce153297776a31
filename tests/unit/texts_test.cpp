// The language tables: which table a user's language names, and what each table holds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>

#include "runtime/Texts.h"

namespace {

// nullptr unsets; Windows' C library has _putenv_s, where "" unsets.
void SetEnvironment(const char* name, const char* value) {
#ifdef _WIN32
    _putenv_s(name, value ? value : "");
#else
    if (value) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
#endif
}

TEST(Texts, TheFirstNamedLanguageWithATableIsChosen) {
    struct Case {
        const char* languages;
        const char* unnamed;
        const char* code;
    } cases[] = {
        // No language named: the program's own Japanese, or what the caller asks for.
        {"", "ja", "ja"},
        {"C", "ja", "ja"},
        {"POSIX", "ja", "ja"},
        {"C.UTF-8", "ja", "ja"},
        {"", "en", "en"},
        {"C.UTF-8", "en", "en"},
        // Named by the C library's and by Windows' conventions.
        {"ja_JP.UTF-8", "en", "ja"},
        {"en_GB", "ja", "en"},
        {"English", "ja", "en"},
        {"de_DE.UTF-8", "ja", "de"},
        {"de_AT@euro", "ja", "de"},
        {"fr_CA.UTF-8", "ja", "fr"},
        {"es-MX", "ja", "es"},
        {"it_IT", "ja", "it"},
        {"pt_BR.UTF-8", "ja", "pt-BR"},
        {"pt_PT", "ja", "pt-BR"},
        {"nl_BE", "ja", "nl"},
        {"pl_PL.UTF-8", "ja", "pl"},
        {"ru_RU.KOI8-R", "ja", "ru"},
        {"uk_UA.UTF-8", "ja", "uk"},
        {"ko_KR.UTF-8", "ja", "ko"},
        {"zh_CN.UTF-8", "ja", "zh-CN"},
        {"zh_SG", "ja", "zh-CN"},
        {"zh-Hans-CN", "ja", "zh-CN"},
        {"zh", "ja", "zh-CN"},
        {"zh_TW.UTF-8", "ja", "zh-TW"},
        {"zh_HK", "ja", "zh-TW"},
        {"zh-Hant", "ja", "zh-TW"},
        {"zh-MO", "ja", "zh-TW"},
        // A named language without a table reads English, not Japanese.
        {"sv_SE.UTF-8", "ja", "en"},
        {"fi", "ja", "en"},
        {"sv:fi", "ja", "en"},
        // A list: the first with a table, past those without one and past empty parts.
        {"sv:de:fr", "ja", "de"},
        {":ko", "ja", "ko"},
        {"sv_SE::ja_JP", "en", "ja"},
        {"C:uk", "ja", "uk"},
        {"DE_de", "ja", "de"},
    };
    for (const Case& c : cases) {
        pw::SetLanguage(c.languages, c.unnamed);
        EXPECT_EQ(pw::Language(), c.code) << '"' << c.languages << "\" (unnamed " << c.unnamed << ')';
    }
    pw::SetLanguage("");
}

TEST(Texts, EnvironmentIsReadInTheCLibrarysOrder) {
    const char* names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    struct Case {
        const char* values[4];
        const char* expected;
    } cases[] = {
        {{nullptr, nullptr, nullptr, nullptr}, ""},
        {{nullptr, nullptr, nullptr, "ko_KR.UTF-8"}, "ko_KR.UTF-8"},
        {{nullptr, nullptr, "pl_PL", "ko_KR.UTF-8"}, "pl_PL"},
        {{nullptr, "nl_NL", "pl_PL", "ko_KR.UTF-8"}, "nl_NL"},
        {{"fr:de", "nl_NL", "pl_PL", "ko_KR.UTF-8"}, "fr:de"},
        {{"", "", "pl_PL", ""}, "pl_PL"},  // an empty variable counts as unset
    };
    for (const Case& c : cases) {
        for (int i = 0; i < 4; ++i) {
            SetEnvironment(names[i], c.values[i]);
        }
        EXPECT_EQ(pw::EnvironmentLanguages(), c.expected);
    }
}

TEST(Texts, EveryTableIsItsOwnTranslation) {
    const auto languages = pw::Languages();
    std::set<std::string> codes, names;
    for (const auto& l : languages) {
        codes.insert(l.code);
        names.insert(l.name);
    }
    EXPECT_EQ(codes, (std::set<std::string>{"ja", "en", "de", "fr", "es", "it", "pt-BR", "nl", "pl", "ru", "uk",
                                            "zh-CN", "zh-TW", "ko"}));
    EXPECT_EQ(names.size(), languages.size());
    // The captions that differ in every language: a table copied from another is caught.
    for (pw::TextId id : {pw::TextId::TidyQuestion, pw::TextId::HelpIntro, pw::TextId::HelpKept}) {
        std::set<std::string> seen;
        for (const auto& l : languages) {
            EXPECT_TRUE(seen.insert(pw::TextIn(l.code, id)).second) << l.code << ": " << pw::TextIn(l.code, id);
        }
    }
    EXPECT_EQ(pw::TextIn("sv", pw::TextId::Exit), nullptr);
    // Text() reads the chosen table.
    for (const auto& l : languages) {
        pw::SetLanguage(l.code == "zh-TW" ? "zh_TW" : l.code);
        ASSERT_EQ(pw::Language(), l.code);
        for (int i = 0; i < int(pw::TextId::Count); ++i) {
            EXPECT_STREQ(pw::Text(pw::TextId(i)), pw::TextIn(l.code, pw::TextId(i)));
        }
    }
    pw::SetLanguage("");
}

}  // namespace
