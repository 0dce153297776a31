#pragma once
// The shaped-window engine's implementation. The scene calls mod_RGN_UserFunction,
// never this module (Wait is the one exception).
#include <string>

#include "engine/mod_RGN_Data.h"
#include "runtime/Forms.h"
#include "runtime/Region.h"

namespace pw::mod_RGN_Proc {

// One RegionTable entry: GDI's RGNDATA with room for kMaxRects rectangles.
struct RegionTableEntry {
    rgn_data::RgnHeader header;
    rgn_data::RgnRect rects[rgn_data::kMaxRects];
};
extern RegionTableEntry RegionTable[rgn_data::kPictureCount];
extern bool RegionTableLoaded;

// Back to the state of a program that has just started (for a new run in-process).
void ResetEngine();

void LoadRegionTable();
// A new region of the picture moved by (X \ twips per pixel, Y \ twips per pixel).
// A number that names no picture ends the program with the region-data message.
Region RegionFromTable(double picture, double x, double y);

void BeginCanvas(Form& window, int mode);
void DrawPicture(double picture, Form& window, double x, double y);
void PresentCanvas(Form& window);

std::int32_t CursorX();
std::int32_t CursorY();
bool HitTestPicture(double picture, Form& window, double x, double y);
bool ShapesOverlap(const Form& first, const Form& second);
void DragWindow(Form& window);
void Wait(double milliseconds);
void UnloadAll(const std::string& name);

void ShapeWindowToPicture(double picture, Form& window);
void SizeWindowToPicture(double picture, Form& window);
void ApplyPictureRegion(double picture, Form& window);
void PaintOntoWindow(double picture, Form& window);

std::int32_t PictureWidth(double picture);
std::int32_t PictureHeight(double picture);

std::string ReadSetting(const std::string& section, const std::string& key);
void WriteSetting(const std::string& section, const std::string& key, const std::string& value);

// The accumulated region of a canvas, for tests and tools (null when none).
const Region* CanvasRegionOf(const Form& window);

}  // namespace pw::mod_RGN_Proc
