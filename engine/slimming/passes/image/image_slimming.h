// Re-encoding one stand-alone image file into the smallest of the formats its record allows.
#pragma once

#include "trimora/data_types.h"
#include "trimora/param.h"

// How a pass writes its result file.
enum class ResultWrite {
    Durable,  // through a flushed temporary renamed over the destination, which is never truncated
    Scratch,  // into the destination itself, unflushed: an empty temporary of the caller's, who
    // flushes the result when it keeps it
};

// Writes the chosen encoding to destination and its type to newType (0 after any failure);
// TRIMORA_S_NOT_PROCESSED when the image is left alone, E_ABORT once cancel is set.
HRESULT SlimImageFile(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                      TrimoraDataType* newType, const CancelFlag* cancel,
                      ResultWrite write = ResultWrite::Durable) noexcept;
