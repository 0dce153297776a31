#pragma once
// The faces the menus and dialogs are written in, by the program's language, for the
// backends that ask fontconfig (X11 and Wayland): Chinese and Korean readers want their
// own forms of the shared characters, not the Japanese ones.
#include <string>
#include <vector>

namespace pw::common {

struct LanguageFaces {
    std::string lang;                   // fontconfig's name of the language
    std::vector<std::string> families;  // in order of preference
};

LanguageFaces FacesFor(const std::string& languageCode);

}  // namespace pw::common
