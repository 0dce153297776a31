#pragma once
// The picture set: pPicture(0..33), the pictures compiled into the program.
#include "engine/mod_RGN_Data.h"

namespace pw::frm_RGN_Picture {

// The picture of a PictureIndex; the caller has checked 0 <= index < 34.
inline const rgn_data::PictureBits& pPicture(int index) { return rgn_data::kPictures[index]; }
inline const rgn_data::PictureBits& Icon() { return rgn_data::kIcon; }

}  // namespace pw::frm_RGN_Picture
