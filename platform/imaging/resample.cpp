/*
 * Chooses target sizes and resamples a whole raster held in memory. Resample builds one
 * contributor table per axis and passes ranges of output rows to RunInBands; the bands read the
 * same source and tables and write to separate rows of one result. A stop flag shared by the bands
 * lets a failure in one end the others early. The result reaches out only after the bands succeed
 * and the cancel byte has been read again.
 */
#include "platform/imaging/resample.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "platform/imaging/resample_band.h"
#include "platform/imaging/resample_weights.h"
#include "platform/imaging/row_bands.h"

namespace img {

Size FitTarget(Size source, Size box, bool exact) noexcept
{
    if (box.width == 0 && box.height == 0)
        return source;
    if (exact)
        return {box.width ? box.width : source.width, box.height ? box.height : source.height};
    const double rx = box.width ? double(source.width) / box.width : 0;
    const double ry = box.height ? double(source.height) / box.height : 0;
    // trunc toward zero, never below one pixel
    auto scaled = [](uint32_t length, double ratio) { return std::max<uint32_t>(uint32_t(length / ratio), 1); };
    // The side with the larger reduction decides. For 4000x3000 in a 1000x1000 box, rx is 4 and ry
    // is 3, so the result is 1000x750. A free side has ratio 0 and so never decides.
    if (rx > 1 && (ry <= 1 || rx >= ry))
        return {box.width, scaled(source.height, rx)};
    if (ry > 1)
        return {scaled(source.width, ry), box.height};
    return source;  // it fits: neither enlarged nor distorted
}

namespace {

bool CancelSet(const std::atomic<uint8_t>* cancel) { return cancel && cancel->load(std::memory_order_relaxed) != 0; }

}  // namespace

Status Resample(const Raster& in, Size to, const ResampleOptions& options, Raster& out)
{
    if (in.Empty())
        return Status::InvalidArgument;
    if (const Status status = CheckDimensions(to.width, to.height); status != Status::Ok)
        return status;
    if (CancelSet(options.cancel))
        return Status::Cancelled;
    if (to == in.GetSize())
        return in.Clone(out);

    try {
        const resample::ContributorTable horizontal = resample::MakeContributorTable(in.Width(), to.width);
        const resample::ContributorTable vertical = resample::MakeContributorTable(in.Height(), to.height);
        Raster result;
        if (const Status status = Raster::Allocate(to, in.GetLayout(), result); status != Status::Ok)
            return status;

        // Relaxed order is enough, since the flag publishes no data: a band that sees it late
        // merely computes a few more rows.
        std::atomic<bool> stop{false};
        const resample::BandInput input{in, horizontal, vertical, options.cancel, stop};
        const Status status = RunInBands(to.height, options.threads, options.run, [&](uint32_t first, uint32_t end) {
            const Status band = resample::ResampleBand(input, first, end, result);
            if (band != Status::Ok)
                stop.store(true, std::memory_order_relaxed);
            return band;
        });
        if (status != Status::Ok)
            return status;
        // The last look: a cancel that came while the last rows were computed still counts.
        if (CancelSet(options.cancel))
            return Status::Cancelled;

        const Resolution resolution = in.GetResolution();
        // Keeps the printed size: 4000 pixels at 300 dpi reduced to 1000 become 75 dpi. Each axis
        // has its own factor, as an exact target can change the aspect ratio.
        result.SetResolution({resolution.x * to.width / in.Width(), resolution.y * to.height / in.Height()});
        out = std::move(result);
        return Status::Ok;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    } catch (const std::length_error&) {  // tables beyond what a vector can hold
        return Status::OutOfMemory;
    }
}

}  // namespace img
