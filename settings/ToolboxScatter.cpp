/*
 * Draws each offset over the picture's size less 30 pixels, converts it to pixels and back for a
 * whole-pixel place, then adds the 10-pixel margin.
 */
#include "settings/ToolboxScatter.h"

#include "engine/mod_RGN_UserFunction.h"
#include "model/Pictures.h"
#include "runtime/Random.h"

namespace pw {

using namespace mod_RGN_UserFunction;

std::int32_t ToolboxScatterX() {
    return PixelsToTwipsX(10) +
           PixelsToTwipsX(TwipsToPixelsX(Rnd() * (PictureWidth(pictures::kToolbox) - PixelsToTwipsX(30))));
}

std::int32_t ToolboxScatterY() {
    return PixelsToTwipsY(10) +
           PixelsToTwipsY(TwipsToPixelsY(Rnd() * (PictureHeight(pictures::kToolbox) - PixelsToTwipsY(30))));
}

}  // namespace pw
