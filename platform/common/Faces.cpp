/*
 * Maps a language code to the tag and the ordered font families that go with it. Codes are
 * compared whole, so zh-CN and zh-TW get separate lists, and a code without a branch falls to the
 * last return, whose tag is the part before the hyphen: pt-BR gives pt.
 */
#include "platform/common/Faces.h"

namespace pw::common {

LanguageFaces FacesFor(const std::string& code) {
    if (code == "zh-CN") {
        return {"zh-cn",
                {"Noto Sans CJK SC", "Source Han Sans SC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei",
                 "Droid Sans Fallback", "AR PL UMing CN", "sans-serif"}};
    }
    if (code == "zh-TW") {
        return {"zh-tw",
                {"Noto Sans CJK TC", "Source Han Sans TC", "WenQuanYi Micro Hei", "WenQuanYi Zen Hei", "AR PL UMing TW",
                 "sans-serif"}};
    }
    if (code == "ko") {
        return {"ko",
                {"Noto Sans CJK KR", "Source Han Sans KR", "NanumGothic", "UnDotum", "Baekmuk Gulim",
                 "WenQuanYi Micro Hei", "sans-serif"}};
    }
    // English is tagged ja too, so both languages get the same faces.
    if (code == "ja" || code == "en") {
        return {"ja", {"Noto Sans CJK JP", "IPAPGothic", "IPAGothic", "VL PGothic", "Takao PGothic", "sans-serif"}};
    }
    // Latin and Cyrillic: a sans face of the desktop's own kind.
    return {code.substr(0, code.find('-')), {"DejaVu Sans", "Noto Sans", "Liberation Sans", "sans-serif"}};
}

}  // namespace pw::common
