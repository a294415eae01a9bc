// The check a slimming result passes before it may replace or remove an original: a PDF must
// load with the engine's own loader (header and cross-reference data), an image must decode,
// anything else must at least not be empty.
#pragma once

#include <string>

#include "trimora/data_types.h"
#include "trimora/result_codes.h"

// S_OK for a usable result of type; E_ABORT once *cancel is set; TRIMORA_E_FILE_WRITE for a
// result that is empty, unreadable or broken.
HRESULT CheckSlimmingResult(const std::u16string& path, TrimoraDataType type, const CancelFlag* cancel) noexcept;
