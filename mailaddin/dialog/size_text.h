// The size texts of the dialog's two size columns.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace trimora_mail {

// Bytes up to 1024, then KB, MB, GB and TB with two decimals, each unit from just above its
// lower limit. A size with all bits set means no size; it shows the default text when one is given.
std::u16string FormatSizeText(uint64_t size, std::optional<std::u16string_view> defaultText = std::nullopt);

}  // namespace trimora_mail
