/*
 * Builds the texts for refused containers: one debug line joining kind, step, reason, code and
 * path, and the reason for an entry missing from the work folder.
 */
#include "engine/slimming/archives/container_refusal.h"

#include <cstdio>
#include <string>

#include "engine/foundation/guarded_call.h"
#include "platform/debug_output.h"
#include "platform/utf.h"

void TraceContainerRefusal(std::string_view kind, std::u16string_view path, std::string_view step, HRESULT code,
                           std::string_view reason) noexcept
{
    // Out of memory: no trace line.
    GuardedCall([&] {
        std::string bytes;
        plat::ToFsBytes(path, bytes);
        char number[16];
        // The cast shows a negative HRESULT as its bits: E_FAIL gives 0x80004005, ten characters
        // and a terminator, which fit the 16.
        std::snprintf(number, sizeof number, "0x%08X", static_cast<unsigned>(code));
        const std::string line = std::string(kind) + " refused at " + std::string(step) + ": " + std::string(reason) +
                                 " (" + number + "): " + bytes + "\n";
        plat::DebugOutput(std::string_view(line));
        return S_OK;
    });
}

std::string MissingEntryReason(std::string_view place)
{
    return "entry " + std::string(place) + " is missing from the work folder";
}
