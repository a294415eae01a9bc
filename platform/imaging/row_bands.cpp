#include "platform/imaging/row_bands.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace img {

namespace {

using BandFunction = std::function<Status(uint32_t first, uint32_t end)>;

// Shared with the helpers, which may outlive the call: a helper that comes late finds every band
// taken and touches nothing but this.
struct Bands {
    Bands(uint32_t rows, uint32_t count, const BandFunction& band)
        : rows(rows), count(count), band(&band), results(count, Status::Ok)
    {}

    // Computes bands until none is left to take.
    void Take() noexcept
    {
        for (;;) {
            const uint32_t index = next.fetch_add(1, std::memory_order_relaxed);
            if (index >= count)
                return;
            Status result;
            try {
                result = (*band)(Start(index), Start(index + 1));
            } catch (const std::bad_alloc&) {
                result = Status::OutOfMemory;
            } catch (...) {
                result = Status::Failed;
            }
            std::lock_guard lock(mutex);
            results[index] = result;
            if (++finished == count)
                allFinished.notify_all();
        }
    }

    void WaitForAll()
    {
        std::unique_lock lock(mutex);
        allFinished.wait(lock, [this] { return finished == count; });
    }

    uint32_t Start(uint32_t index) const { return uint32_t(uint64_t{rows} * index / count); }

    const uint32_t rows;
    const uint32_t count;
    const BandFunction* band;  // used only for a band taken, all of which end before the call does
    std::atomic<uint32_t> next{0};
    std::mutex mutex;
    std::condition_variable allFinished;
    uint32_t finished = 0;
    std::vector<Status> results;
};

}  // namespace

Status RunInBands(uint32_t rows, unsigned threads, TaskRunner* run, const BandFunction& band) noexcept
{
    // More threads than this only add start-up cost.
    constexpr uint32_t kMostThreads = 64;
    const uint32_t count = std::clamp<uint32_t>(threads, 1, std::clamp<uint32_t>(rows, 1, kMostThreads));
    try {
        const auto bands = std::make_shared<Bands>(rows, count, band);
        {
            std::vector<std::jthread> own;
            // Once a helper exists, the bands must all be finished before this returns: a failure to
            // hand out another one only leaves more for this thread.
            try {
                if (!run)
                    own.reserve(count);
                for (uint32_t helper = 1; helper < count; ++helper) {
                    if (!run)
                        own.emplace_back([bands] { bands->Take(); });
                    else if (!run([bands] { bands->Take(); }))
                        break;
                }
            } catch (...) {
                // no memory or no thread for another helper
            }
            bands->Take();
            bands->WaitForAll();
        }  // threads of its own join here
        // Bands stopped by another band's failure report Cancelled; the failure itself wins.
        Status result = Status::Ok;
        for (const Status status : bands->results)
            if (status != Status::Ok && (result == Status::Ok || result == Status::Cancelled))
                result = status;
        return result;
    } catch (const std::bad_alloc&) {
        return Status::OutOfMemory;
    }
}

}  // namespace img
