// The one translation of the imaging layer's statuses into result codes.
#pragma once

#include "platform/imaging/raster.h"
#include "trimora/result_codes.h"

// S_OK for Ok, E_ABORT for a cancelled operation, E_OUTOFMEMORY for memory, and refused for
// every other status (undecodable, too large, unsupported or otherwise failed data); a caller
// whose failures mean something else passes its own code, as the result check does.
HRESULT ResultOfImageStatus(img::Status status, HRESULT refused = E_FAIL) noexcept;
