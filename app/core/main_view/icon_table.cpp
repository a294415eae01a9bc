/*
 * Maps a data type to its image index and keeps a row without an icon (nullopt) apart from a
 * missing image (-1).
 */
#include "app/core/main_view/icon_table.h"

#include "wxsupport/list_image_index.h"

namespace trimora_app {

int IconIndexOf(TrimoraDataType type) noexcept { return wxsupport::ListImageOf(type); }

std::optional<int> RowIconOf(TrimoraDataType type) noexcept
{
    if (type == DataTypeUnsupported)
        return std::nullopt;
    return IconIndexOf(type);
}

}  // namespace trimora_app
