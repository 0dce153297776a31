#pragma once
// Every text the program shows, in one table: the Japanese texts as the program was
// made, and English for users whose language is English. A language without a
// translation shows the Japanese.
#include <string>

namespace pw {

enum class TextId {
    Decorate, FreePlacement, SceneType, Tree, Wreath, Options, Size, SizeAuto, Size1, Size2, Size3, Size4,
    HideInFullScreen, StartWithDesktop, About, Exit, Tidy, CloseToolbox, TidyQuestion, AboutTitle, AboutNotice,
    SaveFailed, Yes, No, Ok, Count
};

// The user's language as the system names it ("ja_JP.UTF-8", "en-GB", "English"):
// the table picks its translation by the first two letters.
void SetLanguage(const std::string& language);
const std::string& Language();  // "ja" or "en"
const char* Text(TextId id);

}  // namespace pw
