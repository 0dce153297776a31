#pragma once
// The shaped-window engine's public face: the only engine routines the scene calls.
// Each forwards to its namesake in mod_RGN_Proc, which is private to the engine;
// the unit conversions, WorkAreaHeight and MakeTopmost live here alone.
#include <cstdint>
#include <span>
#include <string>

#include "runtime/Forms.h"

namespace pw::mod_RGN_UserFunction {

// A picture of a composition and where it is drawn, in twips.
struct PlacedPicture {
    double picture, x, y;
};

void BeginCanvas(Form& window, int mode);
void DrawPicture(double picture, Form& window, double x, double y);
void PresentCanvas(Form& window);
// The three above for a whole composition, done by repainting only the pictures that
// changed when nothing else did (a blink); false, with nothing done, otherwise.
bool RecomposeInPlace(Form& window, int mode, std::span<const PlacedPicture> pictures);
void MakeTopmost(Form& window);

std::int32_t CursorX();
std::int32_t CursorY();
bool HitTestPicture(double picture, Form& window, double x, double y);
bool ShapesOverlap(const Form& first, const Form& second);
void DragWindow(Form& window);
void Wait(double milliseconds);
void UnloadAll(const std::string& name);

void ShapeWindowToPicture(double picture, Form& window);

std::int32_t PictureWidth(double picture);
std::int32_t PictureHeight(double picture);
std::string ReadSetting(const std::string& section, const std::string& key);
void WriteSetting(const std::string& section, const std::string& key, const std::string& value);

std::int32_t TwipsToPixelsX(double value);
std::int32_t TwipsToPixelsY(double value);
std::int32_t PixelsToTwipsX(double value);
std::int32_t PixelsToTwipsY(double value);
std::int32_t WorkAreaHeight();

}  // namespace pw::mod_RGN_UserFunction
