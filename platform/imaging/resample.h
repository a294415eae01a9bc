// Resampling and geometry of the imaging layer.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/imaging/raster.h"
#include "platform/imaging/row_source.h"
#include "platform/imaging/task_runner.h"

namespace img {

// The size an image of size source takes in the box: unchanged when it fits; otherwise scaled
// down to fit, keeping the aspect ratio (each side at least 1), or the box itself when exact.
// A box side of 0 leaves that side free.
Size FitTarget(Size source, Size box, bool exact) noexcept;

struct ResampleOptions {
    unsigned threads = 1;  // output bands computed in parallel; same bytes for any count
    TaskRunner* run = nullptr;  // runs the other bands' helpers; null: threads of its own
    const std::atomic<uint8_t>* cancel = nullptr;  // a byte that another thread may set
};

// A separable high-quality resample to exactly size `to` (Bgr24, Bgra32 with premultiplied
// filtering, Cmyk32). The kernel's support widens with the reduction; pixel centres are aligned
// and edge pixels replicated; 1:1 is an exact copy. The resolution of out is scaled with the
// size. Cancelled when the cancel byte is set.
Status Resample(const Raster& in, Size to, const ResampleOptions& options, Raster& out);

// Resample of the image whose rows rows hands out, reading them once in order and holding only a
// band of them: the same bytes as Resample of the whole raster. out takes resolution, scaled
// with the size. Every row of the source is read, also when to is its own size (a copy).
Status ResampleRows(RowSource& rows, Resolution resolution, Size to, const ResampleOptions& options, Raster& out);

// The pixels turned as the EXIF orientation says (1 to 8), so that they stand upright.
Status ApplyOrientation(const Raster& in, uint8_t orientation, Raster& out);

}  // namespace img
