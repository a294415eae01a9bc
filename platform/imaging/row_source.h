// Rows of an image handed out in order, top down, a batch at a time: a decoder that never holds
// the whole raster.
#pragma once

#include <cstdint>
#include <span>

#include "platform/imaging/raster.h"

namespace img {

class RowSource {
public:
    virtual ~RowSource() = default;
    virtual Size GetSize() const noexcept = 0;
    virtual Layout GetLayout() const noexcept = 0;
    // The next rows.size() rows, each into its pointer (Width × bytes per pixel bytes). Any
    // failure ends the source: later reads fail too.
    virtual Status Read(std::span<uint8_t* const> rows) noexcept = 0;
};

}  // namespace img
