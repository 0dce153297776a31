#include "mod_RGN_Proc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "engine/frm_RGN_Picture.h"
#include "runtime/Numeric.h"

namespace pw::mod_RGN_Proc {

EngineState& State() { return Runtime::get().run().get<EngineState>(); }

namespace {

constexpr const char* kRegionFailure = "It failed in reading of region data.";
constexpr const char* kShapeFailure = "It failed in plastic surgery of a window.";

[[noreturn]] void Fatal(const char* message) {
    MsgBox(message, MessageButtons::Ok);
    End();
}

// A picture number as an index, or -1 when it names no picture (compared by value,
// so 3.5 names none).
int PictureNumber(double picture) {
    if (!(picture >= 0 && picture < rgn_data::kPictureCount) || picture != double(int(picture))) return -1;
    return int(picture);
}

// The canvas's buffer, made by its first BeginCanvas.
PictureBox& WorkPicture(Form& window) { return *window.FindControl("WorkPicture"); }

// The union of the composition's pieces so far.
std::optional<Region> ComposedRegion(const CanvasState& state) {
    if (state.drawn == 0) return std::nullopt;
    Region whole = state.pieces[0].region;
    for (std::size_t i = 1; i < state.drawn; ++i) whole.unite(state.pieces[i].region);
    return whole;
}

// The buffer and the window still hold what the last composition left there.
bool Untouched(const CanvasState& state, const PictureBox& buffer, const Form& window) {
    return state.presented && buffer.image().version() == state.bufferVersion &&
           window.image().version() == state.windowVersion;
}

void PaintPiece(Surface& target, const Piece& piece, const Rect* within) {
    const rgn_data::PictureBits& bits = frm_RGN_Picture::pPicture(int(piece.entry - State().RegionTable));
    target.paint(bits.pixels, bits.width, bits.height, piece.dx, piece.dy, &piece.region, within);
}

void PaintClipped(Drawable& target, int picture, int x, int y, const Region& clip) {
    const rgn_data::PictureBits& bits = frm_RGN_Picture::pPicture(picture);
    target.SelectClipRgn(&clip);
    target.PaintPicture(bits.pixels, bits.width, bits.height, x, y);
    target.SelectClipRgn(nullptr);
}

}  // namespace

void LoadRegionTable() {
    RegionTableEntry* table = State().RegionTable;
    for (int i = 0; i < rgn_data::kPictureCount; ++i) {
        const rgn_data::PictureRegion& src = rgn_data::kRegions[i];
        table[i].header = src.header;
        for (std::uint32_t r = 0; r < src.header.nCount && r < std::uint32_t(rgn_data::kMaxRects); ++r)
            table[i].rects[r] = src.rects[r];
    }
}

namespace {

// The picture's entry in the region table, or the end of the program when it names
// none or the entry is damaged.
const RegionTableEntry& CheckedEntry(double picture) {
    const int index = PictureNumber(picture);
    if (index < 0) Fatal(kRegionFailure);
    const RegionTableEntry& entry = State().RegionTable[index];
    if (entry.header.dwSize != sizeof(rgn_data::RgnHeader) || entry.header.nCount > std::uint32_t(rgn_data::kMaxRects))
        Fatal(kRegionFailure);
    return entry;
}

}  // namespace

Region RegionFromTable(double picture, double x, double y) {
    const RegionTableEntry& entry = CheckedEntry(picture);
    static_assert(sizeof(rgn_data::RgnRect) == sizeof(Rect));
    Region region =
        Region::fromRects(std::span<const Rect>(reinterpret_cast<const Rect*>(entry.rects), entry.header.nCount));
    if (x != 0 || y != 0) region.offset(IntDiv(x, Screen::TwipsPerPixelX()), IntDiv(y, Screen::TwipsPerPixelY()));
    return region;
}

namespace {

// Where BeginCanvas puts a canvas, in twips: at the origin, as wide as the screen and
// down to the lowest work area (with monitors of different heights the primary one's
// is not the bottom of them all).
struct Extent {
    double width, height;
};
Extent CanvasExtent() {
    double height = ToInt32(Screen::WorkAreaHeight());
    for (const Monitor& m : Screen::Monitors())
        height = std::max(height, double(m.workArea.bottom) * Screen::TwipsPerPixelY());
    return {Screen::Width(), height};
}

// Later pictures cover earlier ones: each one that meets a changed part is painted
// again there, in order, and the parts go to the window (all of the box when it moved).
void RepaintChanged(CanvasState& state, Surface& pixels, PictureBox& buffer, Form& window, const Rect& box) {
    for (const Rect& part : state.dirty) {
        pixels.clearRect(part);
        for (std::size_t i = 0; i < state.drawn; ++i)
            if (!Intersect(state.pieces[i].bounds, part).empty()) PaintPiece(pixels, state.pieces[i], &part);
    }
    if (box != state.shownBox) {
        window.Cls();
        if (!box.empty()) window.BitBlt(buffer, box);
    } else {
        for (const Rect& part : state.dirty)
            if (const Rect changed = Intersect(part, box); !changed.empty()) window.BitBlt(buffer, changed);
    }
}

// What every presentation leaves: the composition is the one shown now.
void Presented(CanvasState& state, const Surface& pixels, const Form& window, const Rect& box) {
    state.shownCount = state.drawn;
    state.dirty.clear();
    state.sameShapes = true;
    state.shownBox = box;
    state.presented = true;
    state.bufferVersion = pixels.version();
    state.windowVersion = window.image().version();
    state.drawn = 0;
    state.partial.reset();
}

}  // namespace

void BeginCanvas(Form& window, int mode) {
    if (EngineState& engine = State(); !engine.RegionTableLoaded) {
        LoadRegionTable();
        engine.RegionTableLoaded = true;
    }
    window.Tag = "0," + std::to_string(mode);
    CanvasState& state = State().canvases[&window];
    state.mode = mode;
    // A composition begun and never presented has overwritten pieces that were shown.
    if (state.drawn > 0) state.presented = false;
    state.drawn = 0;
    state.dirty.clear();
    state.sameShapes = true;
    state.partial.reset();

    const auto [width, height] = CanvasExtent();
    window.Move(0, 0, width, height);
    window.AutoRedraw = true;

    PictureBox* added = window.AddPictureBox("WorkPicture");
    PictureBox& buffer = added ? *added : WorkPicture(window);  // or the one an earlier call made
    buffer.BorderStyle = 0;
    buffer.AutoRedraw = true;
    buffer.Width = width;
    buffer.Height = height;
    buffer.Left = -buffer.Width;
    buffer.Appearance = 0;
    buffer.SizeImageToControl();
    buffer.Visible = true;
    buffer.Container = &window;
    // Both start clean, unless they still hold the last composition (the same size
    // and nothing drawn on them since): then the next one changes only what differs.
    if (!Untouched(state, buffer, window)) {
        state.presented = false;
        window.Cls();
        buffer.SetBackColor(0);
        buffer.Cls();
    }
}

void DrawPicture(double picture, Form& window, double x, double y) {
    CanvasState& state = State().canvases[&window];
    const RegionTableEntry& entry = CheckedEntry(picture);
    const int dx = IntDiv(x, Screen::TwipsPerPixelX()), dy = IntDiv(y, Screen::TwipsPerPixelY());
    const std::size_t n = state.drawn++;
    if (state.pieces.size() <= n) state.pieces.resize(n + 1);
    Piece& piece = state.pieces[n];
    const bool wasShown = n < state.shownCount;
    const auto* rects = reinterpret_cast<const Rect*>(entry.rects);
    const std::size_t count = entry.header.nCount;
    // As memory: the tree picture alone has dozens of rectangles, compared at every redraw.
    const bool sameRects = piece.entry && piece.dx == dx && piece.dy == dy && piece.rects.size() == count &&
                           (count == 0 || std::memcmp(piece.rects.data(), rects, count * sizeof(Rect)) == 0);
    if (!(wasShown && sameRects && piece.entry == &entry)) {
        // Painted again where it was, if it was shown, and where it is now.
        if (!(wasShown && sameRects)) state.sameShapes = false;
        if (wasShown) state.dirty.add(piece.bounds);
        if (!sameRects) {
            piece.rects.assign(rects, rects + entry.header.nCount);
            piece.dx = dx, piece.dy = dy;
            piece.region = RegionFromTable(picture, x, y);  // the placed region is also the clip
            piece.bounds = piece.region.bounds();
        }
        piece.entry = &entry;
        state.dirty.add(piece.bounds);
    }
    state.partial.reset();
}

void PresentCanvas(Form& window) {
    CanvasState& state = State().canvases[&window];
    PictureBox& buffer = WorkPicture(window);
    Surface& pixels = buffer.image();
    const std::size_t drawn = state.drawn;
    const bool untouched = Untouched(state, buffer, window);

    // The last composition's pictures beyond this one's are gone.
    for (std::size_t i = drawn; i < state.shownCount; ++i) state.dirty.add(state.pieces[i].bounds);
    const DirtyRects& dirty = state.dirty;
    const bool sameShapes = state.presented && state.sameShapes && drawn == state.shownCount;

    Rect box;
    const std::optional<Region>& shape = window.GetWindowRgn();
    if (sameShapes && drawn && shape && *shape == state.shownUnion) {
        box = state.shownBox;  // the window still has this shape: nothing to unite or send
    } else {
        std::optional<Region> region =
            sameShapes && drawn ? std::optional<Region>(state.shownUnion) : ComposedRegion(state);
        box = region ? region->bounds() : Rect{};
        if (region) state.shownUnion = *region;
        window.SetWindowRgn(std::move(region));  // a refused shape is simply dropped
    }

    if (!untouched) {
        pixels.clear(0);
        for (std::size_t i = 0; i < drawn; ++i) PaintPiece(pixels, state.pieces[i], nullptr);
        window.Cls();
        if (!box.empty()) window.BitBlt(buffer, box);
    } else {
        RepaintChanged(state, pixels, buffer, window, box);
    }
    Presented(state, pixels, window, box);
    DoEvents();
}

bool RecomposeInPlace(Form& window, int mode, std::span<const PlacedPicture> pictures) {
    // Looked at whole before anything changes: false leaves all as it was.
    EngineState& engine = State();
    const auto it = engine.canvases.find(&window);
    if (!engine.RegionTableLoaded || it == engine.canvases.end()) return false;
    CanvasState& state = it->second;
    if (!state.presented || state.drawn != 0 || state.mode != mode || pictures.size() != state.shownCount) return false;
    PictureBox* buffer = window.FindControl("WorkPicture");
    if (!buffer || !Untouched(state, *buffer, window)) return false;
    // Where BeginCanvas would put the window and its buffer, as it would set them.
    const auto [width, height] = CanvasExtent();
    const int tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
    const Rect whole{0, 0, IntDiv(width, tx), IntDiv(height, ty)};
    if (window.pixelRect() != whole || !window.AutoRedraw || window.Tag != "0," + std::to_string(mode)) return false;
    const PictureBox& b = *buffer;
    if (b.BorderStyle != 0 || !b.AutoRedraw || b.Width != width || b.Height != height || b.Left != -width ||
        b.Appearance != 0 || !b.Visible || b.Container != &window || b.image().width() != whole.width() ||
        b.image().height() != whole.height() || b.image().background() != 0)
        return false;
    const std::optional<Region>& shape = window.GetWindowRgn();
    if (state.shownCount == 0 || !shape || *shape != state.shownUnion) return false;
    // Each picture at the place and of the shape of the one shown in its turn.
    constexpr std::size_t kMost = 64;  // the tree's composition has 33 at most
    const RegionTableEntry* entries[kMost]{};
    if (pictures.size() > kMost) return false;
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const PlacedPicture& p = pictures[i];
        const RegionTableEntry& entry = CheckedEntry(p.picture);
        const Piece& piece = state.pieces[i];
        const std::size_t count = entry.header.nCount;
        if (piece.dx != IntDiv(p.x, tx) || piece.dy != IntDiv(p.y, ty) || piece.rects.size() != count ||
            (count != 0 && std::memcmp(piece.rects.data(), entry.rects, count * sizeof(Rect)) != 0))
            return false;
        entries[i] = &entry;
    }

    // Only the pictures that changed are painted again, where they lie.
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        Piece& piece = state.pieces[i];
        if (piece.entry == entries[i]) continue;
        piece.entry = entries[i];
        state.dirty.add(piece.bounds);
    }
    state.drawn = state.shownCount;
    RepaintChanged(state, buffer->image(), *buffer, window, state.shownBox);
    Presented(state, buffer->image(), window, state.shownBox);
    DoEvents();
    return true;
}

std::int32_t CursorX() { return ToInt32(double(Runtime::get().platform().cursorPos().x) * Screen::TwipsPerPixelX()); }

std::int32_t CursorY() { return ToInt32(double(Runtime::get().platform().cursorPos().y) * Screen::TwipsPerPixelY()); }

bool HitTestPicture(double picture, Form& window, double x, double y) {
    const int tx = Screen::TwipsPerPixelX(), ty = Screen::TwipsPerPixelY();
    Region region = RegionFromTable(picture, 0, 0);
    region.offset(IntDiv(x, tx), IntDiv(y, ty));
    return region.contains(IntDiv(CursorX() - window.Left(), tx), IntDiv(CursorY() - window.Top(), ty));
}

bool ShapesOverlap(const Form& first, const Form& second) {
    Region a = first.GetWindowRgn().value_or(Region());
    Region b = second.GetWindowRgn().value_or(Region());
    b.offset(IntDiv(second.Left() - first.Left(), Screen::TwipsPerPixelX()),
             IntDiv(second.Top() - first.Top(), Screen::TwipsPerPixelY()));
    // A single-rectangle overlap does not count.
    return a.intersect(b) == RegionKind::Complex;
}

void DragWindow(Form& window) { window.DragWithPointer(); }

void Wait(double milliseconds) {
    DoEvents();
    SleepMs(ToInt32(milliseconds));
}

void UnloadAll(const std::string& name) {
    for (Form* form : Runtime::get().openForms())
        if (form->Name() != name) form->Unload();
}

void ShapeWindowToPicture(double picture, Form& window) {
    if (EngineState& engine = State(); !engine.RegionTableLoaded) {
        LoadRegionTable();
        engine.RegionTableLoaded = true;
    }
    if (!window.AutoRedraw) window.AutoRedraw = true;
    SizeWindowToPicture(picture, window);
    ApplyPictureRegion(picture, window);
    window.Cls();
    PaintOntoWindow(picture, window);
}

void SizeWindowToPicture(double picture, Form& window) {
    const std::int32_t width = PictureWidth(picture), height = PictureHeight(picture);
    if (width == 0 || height == 0) return;  // no such picture: the size stays
    window.SetHeight(std::int16_t(height));
    window.SetWidth(std::int16_t(width));
}

void ApplyPictureRegion(double picture, Form& window) {
    if (!window.SetWindowRgn(RegionFromTable(picture, 0, 0))) Fatal(kShapeFailure);
}

void PaintOntoWindow(double picture, Form& window) {
    PaintClipped(window, PictureNumber(picture), 0, 0, RegionFromTable(picture, 0, 0));
}

std::int32_t PictureWidth(double picture) {
    const int n = PictureNumber(picture);
    // In 15ths whatever the display: the twips of the design pixels.
    return n < 0 ? 0 : frm_RGN_Picture::pPicture(n).width * 15;
}

std::int32_t PictureHeight(double picture) {
    const int n = PictureNumber(picture);
    return n < 0 ? 0 : frm_RGN_Picture::pPicture(n).height * 15;
}

std::string ReadSetting(const std::string& section, const std::string& key) {
    std::string value = Runtime::get().settings().value(section, key).value_or("");
    // The read buffer holds 510 characters and a terminating NUL.
    if (value.size() > 510) value.resize(510);
    if (const auto nul = value.find('\0'); nul != std::string::npos) value.resize(nul);
    const auto first = value.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return value.substr(first, value.find_last_not_of(' ') - first + 1);
}

void WriteSetting(const std::string& section, const std::string& key, const std::string& value) {
    Runtime::get().settings().write(section, key, value);
}

const Region* CanvasRegionOf(const Form& window) {
    auto& canvases = State().canvases;
    const auto it = canvases.find(&window);
    if (it == canvases.end() || it->second.drawn == 0) return nullptr;
    CanvasState& state = it->second;
    if (!state.partial) state.partial = ComposedRegion(state);
    return &*state.partial;
}

}  // namespace pw::mod_RGN_Proc
