#include "platform/imaging/resample_weights.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace img::resample {
namespace {

double Sinc(double x)
{
    if (x == 0)
        return 1;
    const double px = std::numbers::pi * x;
    return std::sin(px) / px;
}

constexpr double kLanczosRadius = 3;

double Lanczos3(double x)
{
    x = std::fabs(x);
    return x < kLanczosRadius ? Sinc(x) * Sinc(x / kLanczosRadius) : 0;
}

constexpr double kCatmullRomRadius = 2;

double CatmullRom(double x)
{
    x = std::fabs(x);
    if (x < 1)
        return (1.5 * x - 2.5) * x * x + 1;
    if (x < 2)
        return ((-0.5 * x + 2.5) * x - 4) * x + 2;
    return 0;
}

}  // namespace

ContributorTable MakeContributorTable(uint32_t sourceLength, uint32_t outputLength)
{
    const double scale = double(sourceLength) / double(outputLength);  // source pixels per output pixel
    const bool reducing = scale > 1;
    double (*const kernel)(double) = reducing ? Lanczos3 : CatmullRom;
    const double stretch = reducing ? scale : 1;  // the kernel widened by the reduction: a true prefilter
    const double support = (reducing ? kLanczosRadius : kCatmullRomRadius) * stretch;
    const int64_t last = int64_t{sourceLength} - 1;

    ContributorTable table;
    table.stride = uint32_t(std::min<int64_t>(int64_t(std::ceil(2 * support)) + 1, sourceLength));
    table.windows.resize(outputLength);
    table.weights.assign(size_t{outputLength} * table.stride, 0);
    std::vector<double> real(table.stride);
    std::vector<uint32_t> nonZeroFirst(outputLength), nonZeroEnd(outputLength);

    for (uint32_t i = 0; i < outputLength; ++i) {
        const double centre = (i + 0.5) * scale - 0.5;
        const int64_t left = int64_t(std::ceil(centre - support));
        const int64_t right = int64_t(std::floor(centre + support));
        // Positions beyond the edges fold onto the edge pixel, so the window stays contiguous.
        const int64_t first = std::clamp<int64_t>(left, 0, last);
        const uint32_t count = uint32_t(std::clamp<int64_t>(right, 0, last) - first + 1);
        std::fill(real.begin(), real.end(), 0.0);
        double total = 0;
        for (int64_t j = left; j <= right; ++j) {
            const double w = kernel((double(j) - centre) / stretch);
            real[size_t(std::clamp<int64_t>(j, 0, last) - first)] += w;
            total += w;
        }

        int32_t* weights = table.weights.data() + size_t{i} * table.stride;
        int32_t sum = 0;
        uint32_t largest = 0;
        for (uint32_t k = 0; k < count; ++k) {
            weights[k] = int32_t(std::lround(real[k] / total * kWeightOne));
            sum += weights[k];
            if (weights[k] > weights[largest])
                largest = k;
        }
        // Rounding leaves the sum a little off; the largest weight takes the difference, so that
        // a flat area stays exactly flat.
        weights[largest] += kWeightOne - sum;

        uint32_t lead = 0;
        while (weights[lead] == 0)
            ++lead;
        uint32_t end = count;
        while (weights[end - 1] == 0)
            --end;
        table.windows[i] = {uint32_t(first), count};
        nonZeroFirst[i] = uint32_t(first) + lead;
        nonZeroEnd[i] = uint32_t(first) + end;
    }

    // Zero weights at either end only cost time, so windows shrink to their non-zero weights; a
    // window still never starts after the next one does, because the vertical pass streams rows.
    for (uint32_t i = outputLength; i-- > 0;) {
        if (i + 1 < outputLength)
            nonZeroFirst[i] = std::min(nonZeroFirst[i], table.windows[i + 1].first);
        int32_t* weights = table.weights.data() + size_t{i} * table.stride;
        const uint32_t lead = nonZeroFirst[i] - table.windows[i].first;
        const uint32_t count = nonZeroEnd[i] - nonZeroFirst[i];
        std::copy(weights + lead, weights + lead + count, weights);
        std::fill(weights + count, weights + table.stride, 0);
        table.windows[i] = {nonZeroFirst[i], count};
        table.maxCount = std::max(table.maxCount, count);
    }
    return table;
}

}  // namespace img::resample
