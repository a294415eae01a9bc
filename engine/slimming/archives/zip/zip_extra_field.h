// Blocks of an extra field (id, size, data).
#pragma once

#include <cstdint>
#include <string_view>

// The first well-formed block with id in extra, header included; empty when there is none or the
// blocks before it are malformed.
std::string_view FindZipExtraBlock(std::string_view extra, uint16_t id) noexcept;
