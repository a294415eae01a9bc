// Where a data type's image stands in the item lists' image strip (list_images.h draws it): 1-9
// the document and image types, 10 a folder. Toolkit-free, for the cores of both programs.
#pragma once

#include <array>
#include <utility>

#include "trimora/data_types.h"

namespace wxsupport {

inline constexpr int kNoListImage = -1;

// The strip's index of type; kNoListImage for a type the strip has no image for.
constexpr int ListImageOf(TrimoraDataType type) noexcept
{
    constexpr std::array<std::pair<TrimoraDataType, int>, 10> kImages{{
        {DataTypePdf, 1},
        {DataTypeDocx, 2},
        {DataTypeXlsx, 3},
        {DataTypePptx, 4},
        {DataTypeZip, 5},
        {DataTypeJpeg, 6},
        {DataTypeBmp, 7},
        {DataTypeGif, 8},
        {DataTypePng, 9},
        {DataTypeFolder, 10},
    }};
    for (const auto& [code, index] : kImages)
        if (code == type)
            return index;
    return kNoListImage;
}

}  // namespace wxsupport
