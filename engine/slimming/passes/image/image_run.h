// The image pass with a way for tests to act between its candidates.
#pragma once

#include <functional>
#include <string_view>

#include "engine/slimming/passes/image/image_slimming.h"
#include "trimora/param.h"
#include "trimora/result_codes.h"

// Called on the calling thread after each candidate was encoded, with its format.
using CandidateObserver = std::function<void(TrimoraDataType format)>;

// As SlimImageFile, for a record and paths already checked; may throw std::bad_alloc.
HRESULT RunImageSlimming(std::u16string_view source, std::u16string_view destination, const TrimoraParam& record,
                         const CancelFlag* cancel, const CandidateObserver& observer, TrimoraDataType& newType,
                         ResultWrite write = ResultWrite::Durable);
