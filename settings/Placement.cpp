#include "settings/Placement.h"

#include "engine/mod_RGN_UserFunction.h"
#include "model/Pictures.h"
#include "runtime/Numeric.h"
#include "runtime/Random.h"

namespace pw {

using namespace mod_RGN_UserFunction;

std::int32_t RestingLine(bool wreath) {
    return wreath ? PixelsToTwipsY(8) : WorkAreaHeight() - PictureHeight(pictures::kScene);
}

std::int32_t DefaultSceneX() {
    return ToInt32(Screen::Width() - PictureWidth(pictures::kScene) - PixelsToTwipsX(180));
}

std::int32_t ToolboxScatterX() {
    return PixelsToTwipsX(10) +
           PixelsToTwipsX(TwipsToPixelsX(Rnd() * (PictureWidth(pictures::kToolbox) - PixelsToTwipsX(30))));
}

std::int32_t ToolboxScatterY() {
    return PixelsToTwipsY(10) +
           PixelsToTwipsY(TwipsToPixelsY(Rnd() * (PictureHeight(pictures::kToolbox) - PixelsToTwipsY(30))));
}

}  // namespace pw
