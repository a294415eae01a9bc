#include "mailaddin/dialog/data_type_images.h"

#include <array>

namespace trimora_mail {

namespace {

struct TypeImage {
    TrimoraDataType type;
    int image;
};

constexpr std::array<TypeImage, 10> kDataTypeIconTable{{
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

}  // namespace

int DataTypeImage(TrimoraDataType type) noexcept
{
    for (const TypeImage& entry : kDataTypeIconTable)
        if (entry.type == type)
            return entry.image;
    return kNoImage;
}

}  // namespace trimora_mail
