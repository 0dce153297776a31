/*
 * Gives the scene plain functions that pass arguments and results to the engine unchanged, with no
 * state or checks of their own. A composition is drawn on one window in the order BeginCanvas,
 * DrawPicture for each picture, PresentCanvas. The unit conversions ask Screen for the twips per
 * pixel on each call, separately for the two axes.
 */
#include "engine/mod_RGN_UserFunction.h"

#include "mod_RGN_Proc.h"
#include "runtime/Numeric.h"

namespace pw::mod_RGN_UserFunction {

namespace P = mod_RGN_Proc;

void BeginCanvas(Form& window, int mode) { P::BeginCanvas(window, mode); }
void DrawPicture(double picture, Form& window, double x, double y) { P::DrawPicture(picture, window, x, y); }
void PresentCanvas(Form& window) { P::PresentCanvas(window); }
// The result must not be dropped: on false nothing was drawn, and the full sequence has to follow.
// The span only borrows the pictures, so they must outlive the call.
bool RecomposeInPlace(Form& window, int mode, std::span<const PlacedPicture> pictures) {
    return P::RecomposeInPlace(window, mode, pictures);
}
void MakeTopmost(Form& window) { window.MakeTopmost(); }

std::int32_t CursorX() { return P::CursorX(); }
std::int32_t CursorY() { return P::CursorY(); }
bool HitTestPicture(double picture, Form& window, double x, double y) {
    return P::HitTestPicture(picture, window, x, y);
}
bool ShapesOverlap(const Form& first, const Form& second) { return P::ShapesOverlap(first, second); }
void DragWindow(Form& window) { P::DragWindow(window); }
void Wait(double milliseconds) { P::Wait(milliseconds); }
void UnloadAll(const std::string& name) { P::UnloadAll(name); }

void ShapeWindowToPicture(double picture, Form& window) { P::ShapeWindowToPicture(picture, window); }

std::int32_t PictureWidth(double picture) { return P::PictureWidth(picture); }
std::int32_t PictureHeight(double picture) { return P::PictureHeight(picture); }
std::string ReadSetting(const std::string& section, const std::string& key) { return P::ReadSetting(section, key); }
void WriteSetting(const std::string& section, const std::string& key, const std::string& value) {
    P::WriteSetting(section, key, value);
}

std::int32_t TwipsToPixelsX(double value) { return IntDiv(value, Screen::TwipsPerPixelX()); }
std::int32_t TwipsToPixelsY(double value) { return IntDiv(value, Screen::TwipsPerPixelY()); }
// The product is a double, so a fraction of a pixel counts until ToInt32: at 12 twips per pixel,
// 2.5 pixels give 30 twips.
std::int32_t PixelsToTwipsX(double value) { return ToInt32(double(Screen::TwipsPerPixelX()) * value); }
std::int32_t PixelsToTwipsY(double value) { return ToInt32(double(Screen::TwipsPerPixelY()) * value); }

std::int32_t WorkAreaHeight() { return ToInt32(Screen::WorkAreaHeight()); }

}  // namespace pw::mod_RGN_UserFunction
