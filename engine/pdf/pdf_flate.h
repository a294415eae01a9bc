// zlib inflate and deflate between memory buffers (FlateDecode).
#pragma once

#include <span>

#include "engine/foundation/unknown_impl.h"
#include "engine/pdf/pdf_decode_limits.h"
#include "trimora/memory_data.h"

struct FlateDecodeOptions {
    // Most bytes the output may hold; 0 means DecodeCapFor(source size, default limits).
    UINT maxOutput = 0;
    // Expected decoded size, 0 when unknown: the first buffer gets this size instead of a guess.
    UINT sizeHint = 0;
    // Data whose zlib/gzip header is wrong is tried once more as raw deflate.
    bool rawDeflateRetry = true;
};

struct FlateDecodeStatus {
    bool truncated = false;  // the input ended before the deflate stream did
    bool checksumOnly = false;  // all data came out, but the trailer's check value differs
    bool rawDeflate = false;  // decoded as raw deflate after the header check failed
    bool overCap = false;  // the output would pass maxOutput (the decode failed)
};

// Inflates a zlib or gzip stream (detected from its header). S_OK: the whole stream was read.
// S_FALSE: the bytes are delivered but the data was truncated or failed only its checksum
// (status says which). E_FAIL with a null out: corrupt data, an empty result from truncated
// data, a preset dictionary or output beyond the cap; E_OUTOFMEMORY. The source is not changed.
HRESULT PdfFlateDecode(std::span<const BYTE> source, ComPtr<IMemoryPartData>& out, FlateDecodeStatus* status = nullptr,
                       const FlateDecodeOptions& options = {}) noexcept;

// Deflates into a complete zlib stream (default level, 32 KiB window, checksum trailer).
// S_OK, or E_FAIL / E_OUTOFMEMORY with a null out.
HRESULT PdfFlateEncode(std::span<const BYTE> source, ComPtr<IMemoryPartData>& out) noexcept;
