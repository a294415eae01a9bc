// A queue's notify window (the interfaces' HWND) and the platform's message-target handle name
// the same registered target; these convert between the two at the engine's edge.
#pragma once

#include <cstdint>

#include "platform/messages.h"

inline plat::TargetHandle TargetOfWindow(HWND window) noexcept
{
    return plat::TargetHandle{reinterpret_cast<uintptr_t>(window)};
}

inline HWND WindowOfTarget(plat::TargetHandle target) noexcept
{
    return reinterpret_cast<HWND>(static_cast<uintptr_t>(target));
}
