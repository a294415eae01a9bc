// The resampler over rows read in order: a block of source rows is read, every output row whose
// window lies in it is computed in bands, and the rows no later window needs are dropped.
#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "platform/imaging/resample.h"
#include "platform/imaging/resample_band.h"
#include "platform/imaging/resample_weights.h"
#include "platform/imaging/row_bands.h"

namespace img {

namespace {

// Source rows per band and round: enough that the rows a band filters again at its top (a
// window's length) stay a small part of its work.
constexpr uint32_t kLeastBandRows = 64;
constexpr uint32_t kBandRowsPerWindow = 8;
// The block never grows beyond this many bytes unless one window needs more.
constexpr size_t kMostBlockBytes = size_t{64} << 20;

bool CancelSet(const std::atomic<uint8_t>* cancel) { return cancel && cancel->load(std::memory_order_relaxed) != 0; }

uint32_t BlockRows(uint32_t height, size_t stride, uint32_t window, unsigned threads)
{
    const uint64_t wanted = uint64_t{std::max(threads, 1u)} * std::max(kLeastBandRows, kBandRowsPerWindow * window);
    const uint64_t affordable = std::max<uint64_t>(kMostBlockBytes / stride, uint64_t{window} + kLeastBandRows);
    return uint32_t(std::min<uint64_t>({wanted, affordable, height}));
}

// Reads rows [first, first + count) of the source into the block's rows from index.
Status ReadInto(RowSource& rows, Raster& block, uint32_t index, uint32_t count, std::vector<uint8_t*>& pointers)
{
    pointers.resize(count);
    for (uint32_t i = 0; i < count; ++i)
        pointers[i] = block.Row(index + i);
    return rows.Read(pointers);
}

class RowResampler {
public:
    RowResampler(RowSource& rows, Size to, const ResampleOptions& options) : m_rows(rows), m_to(to), m_options(options)
    {}

    Status Run(Raster& out)
    {
        const Size from = m_rows.GetSize();
        const resample::ContributorTable horizontal = resample::MakeContributorTable(from.width, m_to.width);
        const resample::ContributorTable vertical = resample::MakeContributorTable(from.height, m_to.height);
        Raster result;
        if (const Status status = Raster::Allocate(m_to, m_rows.GetLayout(), result); status != Status::Ok)
            return status;
        Raster block;
        Limits unlimited;  // the source holds at least as many pixels
        unlimited.maxPixels = UINT64_MAX;
        const size_t stride = (size_t{from.width} * BytesPerPixel(m_rows.GetLayout()) + 3) & ~size_t{3};
        const uint32_t blockRows = BlockRows(from.height, stride, vertical.maxCount, m_options.threads);
        if (const Status status = Raster::Allocate({from.width, blockRows}, m_rows.GetLayout(), block, unlimited);
            status != Status::Ok)
            return status;

        std::atomic<bool> stop{false};
        uint32_t held = 0;  // source rows [blockFirst, blockFirst + held) are in the block
        uint32_t blockFirst = 0;
        for (uint32_t nextOut = 0; nextOut < m_to.height;) {
            if (CancelSet(m_options.cancel))
                return Status::Cancelled;
            // Drop the rows before the next window; rows no window reaches are read and dropped too.
            const uint32_t keepFrom = vertical.windows[nextOut].first;
            if (keepFrom >= blockFirst + held) {
                if (const Status status = Skip(block, keepFrom - (blockFirst + held)); status != Status::Ok)
                    return status;
                blockFirst = keepFrom;
                held = 0;
            } else if (keepFrom > blockFirst) {
                held -= keepFrom - blockFirst;
                std::memmove(block.Row(0), block.Row(keepFrom - blockFirst), size_t{held} * block.Stride());
                blockFirst = keepFrom;
            }
            const uint32_t count = std::min(blockRows, from.height - blockFirst) - held;
            if (const Status status = ReadInto(m_rows, block, held, count, m_pointers); status != Status::Ok)
                return status;
            held += count;

            const uint32_t blockEnd = blockFirst + held;
            uint32_t endOut = nextOut;
            while (endOut < m_to.height && vertical.windows[endOut].first + vertical.windows[endOut].count <= blockEnd)
                ++endOut;
            if (endOut == nextOut)
                return Status::Failed;  // a window longer than the block: never, as the block holds the longest
            const resample::BandInput input{block, horizontal, vertical, m_options.cancel, stop, blockFirst};
            const Status status =
                RunInBands(endOut - nextOut, m_options.threads, m_options.run, [&](uint32_t first, uint32_t end) {
                    const Status band = resample::ResampleBand(input, nextOut + first, nextOut + end, result);
                    if (band != Status::Ok)
                        stop.store(true, std::memory_order_relaxed);
                    return band;
                });
            if (status != Status::Ok)
                return status;
            nextOut = endOut;
        }
        // The rows below the last window are read too, so that the source sees its end.
        if (const Status status = Skip(block, from.height - (blockFirst + held)); status != Status::Ok)
            return status;
        if (CancelSet(m_options.cancel))
            return Status::Cancelled;
        out = std::move(result);
        return Status::Ok;
    }

private:
    // Reads count rows into the block and forgets them.
    Status Skip(Raster& block, uint32_t count)
    {
        while (count > 0) {
            const uint32_t batch = std::min(count, block.Height());
            if (const Status status = ReadInto(m_rows, block, 0, batch, m_pointers); status != Status::Ok)
                return status;
            count -= batch;
        }
        return Status::Ok;
    }

    RowSource& m_rows;
    Size m_to;
    const ResampleOptions& m_options;
    std::vector<uint8_t*> m_pointers;
};

// A copy at the same size, row by row.
Status CopyRows(RowSource& rows, Raster& out)
{
    Raster result;
    if (const Status status = Raster::Allocate(rows.GetSize(), rows.GetLayout(), result); status != Status::Ok)
        return status;
    std::vector<uint8_t*> pointers(result.Height());
    for (uint32_t y = 0; y < result.Height(); ++y)
        pointers[y] = result.Row(y);
    if (const Status status = rows.Read(pointers); status != Status::Ok)
        return status;
    out = std::move(result);
    return Status::Ok;
}

}  // namespace

Status ResampleRows(RowSource& rows, Resolution resolution, Size to, const ResampleOptions& options, Raster& out)
{
    const Size from = rows.GetSize();
    if (from.width == 0 || from.height == 0)
        return Status::InvalidArgument;
    if (const Status status = CheckDimensions(to.width, to.height); status != Status::Ok)
        return status;
    if (CancelSet(options.cancel))
        return Status::Cancelled;
    try {
        Raster result;
        const Status status = to == from ? CopyRows(rows, result) : RowResampler(rows, to, options).Run(result);
        if (status != Status::Ok)
            return status;
        result.SetResolution({resolution.x * to.width / from.width, resolution.y * to.height / from.height});
        out = std::move(result);
        return Status::Ok;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    } catch (const std::length_error&) {
        return Status::OutOfMemory;
    }
}

}  // namespace img
