// The debug-output channel: trace lines of the engine go to one replaceable sink.
//
// Silent by default; with TRIMORA_DEBUG=1 in the environment the lines go to standard error
// as UTF-8. Tests and hosts install their own sink. Safe to call from any thread.
#pragma once

#include <functional>
#include <string_view>

namespace plat {

using DebugSink = std::function<void(std::string_view utf8)>;

// Whether a text handed on would go anywhere: a sink is installed, or TRIMORA_DEBUG=1. Cheap,
// so that callers test it before formatting a line that would be thrown away.
bool DebugOutputOn() noexcept;

// Hands one text to the sink as it stands (no line end is added).
void DebugOutput(std::string_view utf8) noexcept;
// UTF-16 text is sent as UTF-8; an unpaired surrogate becomes U+FFFD.
void DebugOutput(std::u16string_view utf16) noexcept;

// Installs a sink (an empty one restores the default) and returns the one it replaces. The
// sink runs under a lock, one text at a time, and must not call DebugOutput itself.
DebugSink SetDebugSink(DebugSink sink);

}  // namespace plat
