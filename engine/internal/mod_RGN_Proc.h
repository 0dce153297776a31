#pragma once
// The shaped-window engine's implementation. The scene calls mod_RGN_UserFunction,
// never this module (Wait is the one exception).
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/mod_RGN_Data.h"
#include "engine/mod_RGN_UserFunction.h"
#include "runtime/DirtyRects.h"
#include "runtime/Forms.h"
#include "runtime/Region.h"

namespace pw::mod_RGN_Proc {

using mod_RGN_UserFunction::PlacedPicture;

// One RegionTable entry: GDI's RGNDATA with room for kMaxRects rectangles.
struct RegionTableEntry {
    rgn_data::RgnHeader header;
    rgn_data::RgnRect rects[rgn_data::kMaxRects];
};

// A picture drawn onto a canvas: its region table entry as it was then, where it was
// placed, and the placed region (also its clip).
struct Piece {
    const RegionTableEntry* entry = nullptr;
    std::vector<Rect> rects;
    int dx = 0, dy = 0;
    Region region;
    Rect bounds;
};

// The canvas state of each canvas window: the pictures drawn since BeginCanvas (a
// composition, painted when it is presented) and what the last presented one left.
// A blink draws the same pictures at the same places but one: each picture is
// compared once, with the one drawn at its place in the order last time, and the
// composition repaints only where they differ, as long as nothing else drew on the
// buffer or the window since. A light that blinks keeps its shape, and so does the
// whole.
struct CanvasState {
    int mode = 0;
    std::size_t drawn = 0;          // pieces of this composition: pieces[0, drawn)
    std::vector<Piece> pieces;      // beyond `drawn`, the last presented composition's (and older ones)
    std::size_t shownCount = 0;     // pieces of the last presented composition
    DirtyRects dirty;               // where this composition differs from it so far
    bool sameShapes = true;         // and every picture so far has its shape and place
    std::optional<Region> partial;  // the union so far, for CanvasRegionOf
    bool presented = false;         // the pieces, union and versions below are of a presented one
    Region shownUnion;
    Rect shownBox;
    std::uint64_t bufferVersion = 0, windowVersion = 0;  // their images right after it
};

// What the engine holds for one run: the region table once read, and each canvas's state.
struct EngineState {
    RegionTableEntry RegionTable[rgn_data::kPictureCount]{};
    bool RegionTableLoaded = false;
    std::map<const Form*, CanvasState> canvases;
};
// The run under way's, which the runtime keeps (a new run has a new one).
EngineState& State();

void LoadRegionTable();
// A new region of the picture moved by (X \ twips per pixel, Y \ twips per pixel).
// A number that names no picture ends the program with the region-data message.
Region RegionFromTable(double picture, double x, double y);

void BeginCanvas(Form& window, int mode);
void DrawPicture(double picture, Form& window, double x, double y);
void PresentCanvas(Form& window);
// BeginCanvas(window, mode), DrawPicture of each picture in turn and PresentCanvas, done
// by painting again only the pictures that differ from the window's last composition,
// when that is all they would change: the same number of pictures, each at the place
// and of the shape of the one it replaces, the window and its buffer as that
// composition left them. False, with nothing done, when the composition would change
// more; the caller then composes as usual.
bool RecomposeInPlace(Form& window, int mode, std::span<const PlacedPicture> pictures);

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
