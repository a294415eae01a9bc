// The one trace line a refused archive or Office package leaves (seen with TRIMORA_DEBUG=1).
#pragma once

#include <string>
#include <string_view>

#include "trimora/types.h"

// "KIND refused at STEP: REASON (0x...): PATH", the reason naming the entry or part concerned.
void TraceContainerRefusal(std::string_view kind, std::u16string_view path, std::string_view step, HRESULT code,
                           std::string_view reason) noexcept;

// Why a repack stops when a file of the original's directory left the work folder meanwhile.
std::string MissingEntryReason(std::string_view place);
