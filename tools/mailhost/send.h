// mailhost send: one mail through the add-in, and the mail that is sent into the outbox.
#pragma once

#include "tools/mailhost/options.h"

namespace mailhost {

inline constexpr int kExitSent = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitCancelled = 3;

// window: the host's active window, or null without the toolkit. settle runs what the toolkit
// has pending before the add-in is let go (null without it).
int RunSend(const Options& options, void* window, void (*settle)(void*), void* settleContext);

}  // namespace mailhost
