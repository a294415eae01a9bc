// The image of a data type in the dialog's image strip (eleven 30x24 images, 0 unused).
#pragma once

#include "trimora/data_types.h"
#include "wxsupport/list_image_index.h"

namespace trimora_mail {

inline constexpr int kNoImage = wxsupport::kNoListImage;

// 1-9 for the document and image types, 10 for a folder; kNoImage for any other type.
int DataTypeImage(TrimoraDataType type) noexcept;

}  // namespace trimora_mail
