// The version dialog, described by its controls; each backend shows it with its own dialogs.
#include "engine/frm_RGN_Picture.h"
#include "scene/Scene.h"

namespace pw {

namespace {

Surface IconSurface() {
    const rgn_data::PictureBits& icon = frm_RGN_Picture::Icon();
    // The icon's own background colour is its see-through colour.
    Surface s(icon.width, icon.height, icon.background);
    s.paint(icon.pixels, icon.width, icon.height, 0, 0, nullptr);
    return s;
}

}  // namespace

void ShowVersionDialog() {
    static const Surface icon = IconSurface();
    using K = DialogControl::Kind;
    DialogModel d;
    d.name = "frm_Version";
    d.title = "バージョン情報";
    d.clientWidth = 3945;
    d.clientHeight = 1125;
    d.icon = &icon;

    DialogControl image{.kind = K::Image, .name = "Image1", .x = 180, .y = 210, .width = 480, .height = 480};
    image.image = &icon;
    DialogControl product{.kind = K::Label, .name = "Label3", .x = 765, .y = 180, .width = 2190, .height = 285,
                          .text = "Pinewick", .fontName = "ＭＳ Ｐ明朝", .fontPoints = 11.25, .bold = true,
                          .japaneseCharset = true};
    DialogControl version{.kind = K::Label, .name = "Label2(1)", .x = 1515, .y = 525, .width = 1515,
                          .height = 285, .text = "Version 1.2.0", .fontName = "Times New Roman",
                          .fontPoints = 9.75, .bold = true};
    DialogControl light2{.kind = K::Line, .name = "Line1(2)", .x = -135, .y = 870, .width = 10465, .height = 0,
                         .colour = 0xFFFFFF};
    DialogControl light4{.kind = K::Line, .name = "Line1(4)", .x = -60, .y = 870, .width = 10390, .height = 0,
                         .colour = 0xFFFFFF};
    DialogControl dark{.kind = K::Line, .name = "Line1(3)", .x = -45, .y = 885, .width = 10375, .height = 0,
                       .colour = kDefaultColour, .lineWidthPixels = 2};
    DialogControl notice{.kind = K::Label, .name = "Label1", .x = 780, .y = 930, .width = 2775, .height = 225,
                         .text = "A desktop tree for the holidays.", .fontPoints = 9};
    DialogControl ok{.kind = K::Button, .name = "Command1", .x = 3075, .y = 120, .width = 795, .height = 345,
                     .text = "OK", .isDefault = true};
    d.controls = {image, product, version, light2, light4, dark, notice, ok};
    Runtime::get().flush();
    Runtime::get().platform().showDialog(d);
}

}  // namespace pw
