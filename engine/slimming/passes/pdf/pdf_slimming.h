// The PDF image pass: re-encodes the image XObjects of a PDF file as JPEG at the size the pages
// show them, and writes the whole document to a new file when any image was replaced.
#pragma once

#include "trimora/data_types.h"
#include "trimora/param.h"

// The result of writing destination, or the failure that stopped the pass (nothing written);
// TRIMORA_S_NOT_PROCESSED, with nothing written, for a signed document and for one in which no
// image was replaced; E_ABORT once cancel is set.
HRESULT SlimPdfFile(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                    const CancelFlag* cancel) noexcept;
