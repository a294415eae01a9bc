// The image strip of the item lists (the desktop program's and the mail dialog's): eleven 30x24
// images, index 0 unused, 1-9 the document and image types, 10 a folder.
#pragma once

#include <wx/imaglist.h>

#include <memory>

namespace wxsupport {

inline constexpr int kListImageWidth = 30;
inline constexpr int kListImageHeight = 24;
inline constexpr int kListImageCount = 11;

std::unique_ptr<wxImageList> CreateListImages();

}  // namespace wxsupport
