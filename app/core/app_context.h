// The program's context: the application queue with its default settings, the list of every
// conversion the settings pages offer, the two switches, the presets and the quality step.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "trimora/com_ptr.h"
#include "trimora/param.h"
#include "trimora/queue.h"

namespace trimora_app {

inline constexpr int32_t QualityLow = 95;
inline constexpr int32_t QualityStandard = 80;
inline constexpr int32_t QualityHigh = 35;  // also the quality when none can be read
inline constexpr int32_t QualityUltraHigh = 10;

struct SizePreset {
    int32_t width;
    int32_t height;
};
inline constexpr std::array<SizePreset, 4> kSizePresets{{{1200, 800}, {1024, 768}, {640, 480}, {320, 240}}};

class AppContext {
public:
    // Builds the defaults and the queue (not started). S_OK, or the failure of a creator.
    HRESULT Initialize();

    ITrimoraQueue* Queue() const noexcept { return m_queue.Get(); }
    ITrimoraParams* AllConversions() const noexcept { return m_allConversions.Get(); }

    bool IsAutoQueue() const noexcept { return m_isAutoQueue; }
    void SetAutoQueue(bool on) noexcept { m_isAutoQueue = on; }
    bool IsAutoProperty() const noexcept { return m_isAutoProperty; }
    void SetAutoProperty(bool on) noexcept { m_isAutoProperty = on; }

    // The quality carrier's quality of list (of the queue's file list when null), else QualityHigh.
    int32_t GetCurrentQuality(ITrimoraParams* list = nullptr) const;
    // One quality for every list: AllConversions and the queue's three lists.
    HRESULT ApplyQuality(int32_t quality);

    // Releases the queue after stopping its worker (bounded wait).
    void Shutdown() noexcept;

private:
    ComPtr<ITrimoraParams> m_allConversions;
    ComPtr<ITrimoraQueue> m_queue;
    bool m_isAutoQueue = false;
    bool m_isAutoProperty = false;
};

// The copy of source with every non-container record at quality; how many were copied. Hands
// out no list when none was.
int32_t RequalifyParams(ITrimoraParams* source, int32_t quality, ComPtr<ITrimoraParams>& out);

// The trace line of one queue event, as the trace callback writes it.
std::string FormatQueueEventTrace(DWORD code, HRESULT result, std::u16string_view message);
// The queue's callback: writes the trace line to standard error when TRIMORA_DEBUG=1.
HRESULT QueueEventTrace(DWORD code, HRESULT result, ITrimoraQueue* queue, ITrimoraItem* item, QueueProgress* progress,
                        const char16_t* text);

}  // namespace trimora_app
