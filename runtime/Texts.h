#pragma once
// Every text the program shows, one table per language: the Japanese texts as the
// program was made, and translations for the languages below. A named language
// without a table reads English; no language at all (unset, "C") keeps Japanese.
#include <string>
#include <vector>

namespace pw {

enum class TextId {
    Decorate,
    FreePlacement,
    SceneType,
    Tree,
    Wreath,
    Options,
    Size,
    SizeAuto,
    Size1,
    Size2,
    Size3,
    Size4,
    HideInFullScreen,
    StartWithDesktop,
    ReduceMotion,
    MotionAuto,
    MotionOn,
    MotionOff,
    TrayIcon,
    About,
    Exit,
    Tidy,
    CloseToolbox,
    TidyQuestion,
    AboutTitle,
    AboutNotice,
    SaveFailed,
    SaveNotReadWhole,
    SaveCouldNotRead,
    SaveUnreadAtStart,
    SaveNoFolder,
    SaveFileInUse,
    AutostartOnFailed,
    AutostartOffFailed,
    Yes,
    No,
    Ok,
    // --help
    HelpUsage,
    HelpIntro,
    HelpDate,
    HelpSettings,
    HelpQuit,
    HelpHelp,
    HelpVersion,
    HelpTreeMenu,
    HelpBoxMenu,
    HelpLanguages,
    HelpKept,
    HelpSettingsPlace,
    // where a Windows copy keeps it: installed, or beside the program
    HelpPlaceInstalled,
    HelpPlacePortable,
    // where an installed Linux copy keeps it (HelpSettingsPlace: a portable one)
    HelpPlaceInstalledXdg,
    Count
};

// The user's languages as the system names them, best first, separated by ':'
// ("de_DE.UTF-8", "fr:en", "zh-Hant-TW", "English"): the first one with a table wins.
// When none is named at all (empty, "C", "POSIX") the table `unnamed` is used: the
// program's own Japanese for the windows, English for a terminal that may show no more.
void SetLanguage(const std::string& languages, const std::string& unnamed = "ja");
// The code of the table in use: "ja", "en", "de", "fr", "es", "it", "pt-BR", "nl",
// "pl", "ru", "uk", "zh-CN", "zh-TW" or "ko".
const std::string& Language();
const char* Text(TextId id);

// Every language that has a table, by code, and that language's own name for itself.
struct LanguageInfo {
    std::string code, name;
};
std::vector<LanguageInfo> Languages();
// The text in a given table (by code); nullptr for a code without a table.
const char* TextIn(const std::string& code, TextId id);

// The language of messages from the environment, in the C library's order:
// LANGUAGE (a ':' list), LC_ALL, LC_MESSAGES, LANG; "" when none is set.
std::string EnvironmentLanguages();

}  // namespace pw
