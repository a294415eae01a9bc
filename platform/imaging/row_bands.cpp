#include "platform/imaging/row_bands.h"

#include <algorithm>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace img {

Status RunInBands(uint32_t rows, unsigned threads, const std::function<Status(uint32_t first, uint32_t end)>& band) noexcept
{
    // More threads than this only add start-up cost.
    constexpr uint32_t kMostThreads = 64;
    const uint32_t count = std::clamp<uint32_t>(threads, 1, std::clamp<uint32_t>(rows, 1, kMostThreads));
    try {
        std::vector<Status> results(count, Status::Ok);
        auto bandStart = [&](uint32_t index) { return uint32_t(uint64_t{rows} * index / count); };
        auto runBand = [&](uint32_t index) noexcept {
            try {
                results[index] = band(bandStart(index), bandStart(index + 1));
            } catch (const std::bad_alloc&) {
                results[index] = Status::OutOfMemory;
            } catch (...) {
                results[index] = Status::Failed;
            }
        };
        {
            std::vector<std::jthread> workers;
            workers.reserve(count);
            std::vector<uint32_t> inlineBands;
            inlineBands.reserve(count);
            for (uint32_t index = 1; index < count; ++index) {
                try {
                    workers.emplace_back(runBand, index);
                } catch (const std::system_error&) {
                    inlineBands.push_back(index);
                }
            }
            runBand(0);
            for (uint32_t index : inlineBands)
                runBand(index);
        }  // the workers join here
        // Bands stopped by another band's failure report Cancelled; the failure itself wins.
        Status result = Status::Ok;
        for (const Status status : results)
            if (status != Status::Ok && (result == Status::Ok || result == Status::Cancelled))
                result = status;
        return result;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

}  // namespace img
