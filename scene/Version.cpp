// The version dialog, described by its controls; each backend shows it with its own dialogs.
#include "scene/Version.h"

#include "engine/frm_RGN_Picture.h"
#include "pinewick/Version.h"
#include "runtime/Forms.h"
#include "runtime/Texts.h"

namespace pw {

namespace {}  // namespace

// Makes a new Surface at each call; MakeVersionDialog keeps one of them for the rest of the run.
Surface IconSurface() {
    const rgn_data::PictureBits& icon = frm_RGN_Picture::Icon();
    // The icon's own background colour is its see-through colour.
    Surface s(icon.width, icon.height, icon.background);
    s.paint(icon.pixels, icon.width, icon.height, 0, 0, nullptr);
    return s;
}

namespace {

DialogControl Control(DialogControl::Kind kind, const char* name, int x, int y, int width, int height) {
    DialogControl c;
    c.kind = kind;
    c.name = name;
    c.x = x, c.y = y, c.width = width, c.height = height;
    return c;
}

// Starts from Control and adds the text and font. The size is a double because the dialog uses
// quarter points, such as 11.25 and 9.75.
DialogControl Label(const char* name, int x, int y, int width, int height, const char* text, const char* font,
                    double points, bool bold) {
    DialogControl c = Control(DialogControl::Kind::Label, name, x, y, width, height);
    c.text = text;
    c.fontName = font;
    c.fontPoints = points;
    c.bold = bold;
    return c;
}

// A horizontal line from x0 to x1 at y (twips).
DialogControl Line(const char* name, int x0, int x1, int y, std::uint32_t colour, int widthPixels) {
    // The width carries the line's length and the height is 0: a line from -135 to 10330 gets a
    // width of 10465.
    DialogControl c = Control(DialogControl::Kind::Line, name, x0, y, x1 - x0, 0);
    c.colour = colour;
    c.lineWidthPixels = widthPixels;
    return c;
}

DialogModel MakeVersionDialog() {
    // The model holds plain pointers to this Surface, as its icon and in Image1, so the Surface
    // must outlive the model and its copies. An automatic variable would leave them dangling.
    static const Surface icon = IconSurface();
    using K = DialogControl::Kind;
    DialogModel d;
    d.name = "frm_Version";
    d.title = Text(TextId::AboutTitle);
    d.clientWidth = 3945;
    d.clientHeight = 1125;
    d.icon = &icon;

    DialogControl image = Control(K::Image, "Image1", 180, 210, 480, 480);
    image.image = &icon;
    DialogControl product = Label("Label3", 765, 180, 2190, 285, "Pinewick", "ＭＳ Ｐ明朝", 11.25, true);
    product.japaneseCharset = true;
    // PW_VERSION_STRING is joined to the text before it at compile time, so it must be a string
    // literal.
    const DialogControl version =
        Label("Label2(1)", 1515, 525, 1515, 285, "Version " PW_VERSION_STRING, "Times New Roman", 9.75, true);
    // The etched separator: two light upper edges and a dark, two-pixel lower one.
    const DialogControl light2 = Line("Line1(2)", -135, 10330, 870, 0xFFFFFF, 1);
    const DialogControl light4 = Line("Line1(4)", -60, 10330, 870, 0xFFFFFF, 1);
    // Lies 15 twips below the light edges, and like them starts left of the client area and ends
    // beyond its width of 3945, so no gap shows at either side.
    const DialogControl dark = Line("Line1(3)", -45, 10330, 885, kDefaultColour, 2);
    const DialogControl notice = Label("Label1", 780, 930, 2775, 225, Text(TextId::AboutNotice), "", 9, false);
    DialogControl ok = Control(K::Button, "Command1", 3075, 120, 795, 345);
    ok.text = "OK";
    ok.isDefault = true;
    d.controls = {image, product, version, light2, light4, dark, notice, ok};
    return d;
}

}  // namespace

const DialogModel& VersionDialog() {
    // Built on the first call and shared afterwards, so later calls do not ask Text for the title
    // and notice again.
    static const DialogModel d = MakeVersionDialog();
    return d;
}

void ShowVersionDialog() { ShowDialog(VersionDialog()); }

}  // namespace pw
