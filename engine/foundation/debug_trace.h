// Trace lines to the debug-output channel, and timed blocks.
#pragma once

#include <cstdint>

// Whether trace lines go anywhere (platform/debug_output.h). The print functions and the timed
// blocks test it before formatting; a caller tests it before building a costly argument.
bool DebugTraceOn() noexcept;

// Formatted into 1024 units on the stack; a longer text is cut and still terminated.
void DebugPrintW(const char16_t* format, ...) noexcept;
void DebugPrintA(const char* format, ...) noexcept __attribute__((format(printf, 1, 2)));
// Without a length limit: the text is formatted into a new buffer.
void DebugPrintLongW(const char16_t* format, ...) noexcept;

// One timed block, usually a local of the timed function. start is the performance counter
// at the start, 0 while the block is not running; name keeps at most 31 units and a zero.
// Leaving the scope ends a running block, so each started block prints its end line once.
struct BlockTimer {
    int64_t start = 0;
    char16_t name[32] = {};

    BlockTimer() = default;
    BlockTimer(const BlockTimer&) = delete;
    BlockTimer& operator=(const BlockTimer&) = delete;
    ~BlockTimer();
};

// Prints "BlockStart [name] {" and starts the block; name may be NULL.
BlockTimer* BlockTimerStart(BlockTimer* timer, const char16_t* name) noexcept;
// Prints the seconds since the start with label; the block goes on. Nothing when not running.
void BlockTimerLap(BlockTimer* timer, const char16_t* label) noexcept;
// Prints the block's seconds and ends it; nothing when it is not running.
void BlockTimerEnd(BlockTimer* timer) noexcept;
