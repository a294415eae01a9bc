#include "app/core/main_view/icon_table.h"

#include <array>
#include <utility>

namespace trimora_app {

namespace {

constexpr std::array<std::pair<TrimoraDataType, int>, 10> kIcons{{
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

int IconIndexOf(TrimoraDataType type) noexcept
{
    for (const auto& [code, index] : kIcons)
        if (code == type)
            return index;
    return -1;
}

std::optional<int> RowIconOf(TrimoraDataType type) noexcept
{
    if (type == DataTypeUnsupported)
        return std::nullopt;
    return IconIndexOf(type);
}

}  // namespace trimora_app
