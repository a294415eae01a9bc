// The list icon of a data type: its index in the program's image strip.
#pragma once

#include <optional>

#include "trimora/data_types.h"

namespace trimora_app {

// The image strip's index (wxsupport::ListImageOf); -1 for a type it has no image for.
int IconIndexOf(TrimoraDataType type) noexcept;
// The icon a list row shows: none for data type 0, else IconIndexOf.
std::optional<int> RowIconOf(TrimoraDataType type) noexcept;

}  // namespace trimora_app
