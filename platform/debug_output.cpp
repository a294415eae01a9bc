#include "platform/debug_output.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/utf.h"

namespace plat {
namespace {

std::mutex& SinkLock()
{
    static std::mutex lock;
    return lock;
}

DebugSink& InstalledSink()
{
    static DebugSink sink;
    return sink;
}

// Mirrors whether InstalledSink() holds a sink, for the test without the lock.
std::atomic<bool> g_sinkInstalled{false};

// Read on every call so that a host may switch it on before the first trace line.
bool DebugSwitchOn() noexcept
{
    const char* value = std::getenv("TRIMORA_DEBUG");
    return value && std::strcmp(value, "1") == 0;
}

}  // namespace

bool DebugOutputOn() noexcept { return g_sinkInstalled.load(std::memory_order_acquire) || DebugSwitchOn(); }

void DebugOutput(std::string_view utf8) noexcept
{
    try {
        std::lock_guard<std::mutex> guard(SinkLock());
        if (const DebugSink& sink = InstalledSink()) {
            sink(utf8);
            return;
        }
        if (DebugSwitchOn()) {
            std::fwrite(utf8.data(), 1, utf8.size(), stderr);
            std::fflush(stderr);
        }
    } catch (...) {
        // Tracing never disturbs the caller.
    }
}

void DebugOutput(std::u16string_view utf16) noexcept
{
    try {
        DebugOutput(std::string_view(Utf16ToUtf8Replacing(utf16)));
    } catch (...) {
    }
}

DebugSink SetDebugSink(DebugSink sink)
{
    std::lock_guard<std::mutex> guard(SinkLock());
    DebugSink previous = std::move(InstalledSink());
    InstalledSink() = std::move(sink);
    g_sinkInstalled.store(static_cast<bool>(InstalledSink()), std::memory_order_release);
    return previous;
}

}  // namespace plat
