// The engine library's exported creators (the slimming engine's are declared with their
// interfaces). Each takes the out-pointer first, answers
// E_INVALIDARG when it is NULL, E_OUTOFMEMORY when the object cannot be made, and otherwise
// S_OK with a new object holding one reference.
#pragma once

#include "trimora/api.h"
#include "trimora/attached_document.h"
#include "trimora/environment.h"
#include "trimora/file_name_change.h"
#include "trimora/memory_data.h"
#include "trimora/param.h"
#include "trimora/pdf_document.h"
#include "trimora/queue.h"
#include "trimora/util.h"

// size bytes; min(sourceLength, size) copied from source when given (sourceLength -1: size).
TRIMORA_API HRESULT CreateMemoryData(IMemoryData** out, UINT size, const void* source, UINT sourceLength);
// A buffer over the caller's bytes, which the caller keeps alive.
TRIMORA_API HRESULT CreateMemoryDataByRef(IMemoryData** out, void* data, UINT size);
// Capacity size + extra with the part [0, size); the extra bytes zeroed when zeroExtra is set.
TRIMORA_API HRESULT CreateMemoryPartData(IMemoryPartData** out, UINT size, const void* source, UINT sourceLength,
                                         UINT extra, BOOL zeroExtra);
TRIMORA_API HRESULT CreateMemoryDataCollection(IMemoryDataCollection** out);
// A closed buffered file reader.
TRIMORA_API HRESULT CreateAttachedDocument(IAttachedDocument** out);
// A new empty PDF document, ready for Load.
TRIMORA_API HRESULT CreatePdfDocument(IPdfDocument** out);
