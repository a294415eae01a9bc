/*
 * Sends formatted trace text to the debug output and measures timed blocks. The two limited print
 * functions share one template that formats on the stack, while the long one formats into a buffer
 * object. A BlockTimer keeps its state in start, where 0 means not running: starting sets it, a
 * lap only reads it, ending clears it, and the destructor ends whatever still runs.
 */
#include "engine/foundation/debug_trace.h"

#include <cstdarg>
#include <iterator>
#include <string_view>

#include "engine/foundation/text_format.h"
#include "platform/debug_output.h"
#include "platform/format.h"
#include "platform/perf_counter.h"

namespace {

constexpr size_t kPrintBufferUnits = 1024;

// Seconds since the block's start, computed in double and handed on in single precision.
double SecondsSince(const BlockTimer& timer) noexcept
{
    const double seconds =
        static_cast<double>(plat::PerfCounter() - timer.start) / static_cast<double>(plat::PerfFrequency());
    return static_cast<float>(seconds);
}

// Formats into a fixed buffer (a longer text is cut) and sends what fits to the debug output.
template <class C>
void PrintLimitedV(const C* format, va_list args) noexcept
{
    C buffer[kPrintBufferUnits];
    // A negative result drops the line. The view measures the buffer up to its zero, so a cut text
    // goes out at its cut length.
    if (plat::FormatV(buffer, kPrintBufferUnits, format, args) >= 0)
        plat::DebugOutput(std::basic_string_view<C>(buffer));
}

}  // namespace

bool DebugTraceOn() noexcept { return plat::DebugOutputOn(); }

void DebugPrintW(const char16_t* format, ...) noexcept
{
    if (!DebugTraceOn())
        return;
    va_list args;
    va_start(args, format);
    PrintLimitedV(format, args);
    va_end(args);
}

void DebugPrintA(const char* format, ...) noexcept
{
    if (!DebugTraceOn())
        return;
    va_list args;
    va_start(args, format);
    PrintLimitedV(format, args);
    va_end(args);
}

void DebugPrintLongW(const char16_t* format, ...) noexcept
{
    if (!DebugTraceOn())
        return;
    ComPtr<IMemoryPartData> text;
    va_list args;
    va_start(args, format);
    const int n = FormatWideToDataV(&text, format, args);
    va_end(args);
    // n is the length in units and bounds the view, so the text is not searched for its zero.
    if (n >= 0 && text)
        plat::DebugOutput(
            std::u16string_view(static_cast<const char16_t*>(text->GetConstData()), static_cast<size_t>(n)));
}

BlockTimer::~BlockTimer() { BlockTimerEnd(this); }

BlockTimer* BlockTimerStart(BlockTimer* timer, const char16_t* name) noexcept
{
    if (!timer)
        return nullptr;
    size_t i = 0;
    // Stops after 31 units, which leaves index 31 for the zero; a null name leaves i at 0 and
    // gives an empty name.
    for (; name && i + 1 < std::size(timer->name) && name[i]; ++i)
        timer->name[i] = name[i];
    timer->name[i] = 0;
    DebugPrintW(u"BlockStart [%s] {\n", timer->name);
    // Read after the start line is printed, so the cost of printing it is not timed.
    timer->start = plat::PerfCounter();
    return timer;
}

void BlockTimerLap(BlockTimer* timer, const char16_t* label) noexcept
{
    if (!timer || timer->start == 0 || !DebugTraceOn())
        return;
    DebugPrintW(u"-- Block [%s - %s] %.2f sec \n", timer->name, label, SecondsSince(*timer));
}

void BlockTimerEnd(BlockTimer* timer) noexcept
{
    if (!timer || timer->start == 0)
        return;
    if (DebugTraceOn())
        DebugPrintW(u"} BlockEnd [%s - %s] %.2f sec\n", timer->name, u"End", SecondsSince(*timer));
    // Cleared even with tracing off, so the destructor's later call finds nothing to end.
    timer->start = 0;
}
