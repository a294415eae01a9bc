// Filter chains of stream data: which filter a /Filter name selects, decoding stored bytes
// through a chain (with a report of what was done), and encoding new data.
//
// A chain is one FilterStep per /Filter entry in array order, each with the /DecodeParms
// record of the same index (the defaults where there is none).
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/foundation/unknown_impl.h"
#include "engine/pdf/pdf_decode_limits.h"
#include "engine/pdf/pdf_predictors.h"
#include "trimora/memory_data.h"

enum class PdfFilter { Flate, Ascii85, AsciiHex, Lzw, RunLength, CcittFax, Other };

// Names are compared exactly (case-sensitive) after one leading "/" is removed. The standard
// abbreviations of inline images are accepted as well: Fl, A85, AHx, LZW, RL, CCF (and DCT,
// which like every other name selects no filter of ours).
PdfFilter FilterOfName(std::string_view name) noexcept;
// The full name: "DCTDecode" for "DCT", "FlateDecode" for "/Fl", the name without "/" otherwise.
std::string_view FullFilterName(std::string_view name) noexcept;

struct FilterStep {
    std::string name;
    PredictorParams params;
};

struct DecodeOptions {
    DecodeLimits limits;
    // Expected size of the fully decoded data (an image's samples, a cross-reference stream's
    // records), 0 when unknown; it sizes the output buffer of a last Flate step.
    UINT sizeHint = 0;
};

// What a decode did, beside its result code.
struct DecodeReport {
    bool complete = false;  // every filter of the chain was decoded
    int firstUndecoded = -1;  // index of the first filter left undecoded; the data is still in it
    std::string undecodedName;  // that filter's full name
    bool truncated = false;  // Flate data ended early; the bytes decoded so far were kept
    bool checksumOnly = false;  // Flate data came out whole but failed its checksum
    // On failure: the step that failed, and whether it was refused (LZW, RunLength, CCITTFax)
    // or its output would have passed the decode cap.
    int failedStep = -1;
    bool refused = false;
    bool overCap = false;
};

// Decodes stored through steps in order. The decoded size is capped by DecodeCapFor(stored
// size, limits) for every step. A filter that is not ours (DCTDecode, JPXDecode, ...) ends the
// decoding: the data so far is the result, and the report names that filter.
// S_OK: the whole chain decoded cleanly. S_FALSE: out holds data, but a filter was left
// undecoded or the data was truncated or failed only its checksum (see report).
// Failure (out null): E_NOTIMPL for a refused filter; E_FAIL for corrupt data, an unsupported
// predictor, row type or bit depth, or output beyond the cap; E_OUTOFMEMORY; E_INVALIDARG.
// An empty chain gives stored itself.
HRESULT DecodeFilterChain(IMemoryData* stored, std::span<const FilterStep> steps, DecodeReport& report,
                          ComPtr<IMemoryData>& out, const DecodeOptions& options = {}) noexcept;

// One filter with default parameters: DecodeFilterChain over a single step. A name that is not
// ours gives the input itself with S_FALSE.
HRESULT PdfDecodeFilter(std::string_view name, IMemoryData* input, ComPtr<IMemoryData>& out,
                        DecodeReport* report = nullptr, const DecodeOptions& options = {}) noexcept;

// FlateDecode deflates (S_OK, encoded true; a failure gives a null out); any other name gives
// the input itself with S_FALSE and encoded false.
HRESULT PdfEncodeFilter(std::string_view name, IMemoryData* input, ComPtr<IMemoryData>& out,
                        bool* encoded = nullptr) noexcept;

// What an encode did. The stream's new /Filter is [/FlateDecode] when flateApplied, followed
// by requested[keptFrom...] with their own /DecodeParms; the /FlateDecode entry has no
// parameters (no predictor is applied). With neither, /Filter and /DecodeParms go away.
struct EncodeReport {
    bool flateApplied = false;
    size_t keptFrom = 0;
};

// Encodes plain for a stream whose dictionary asks for requested. Filters we decode (Flate,
// ASCII85, ASCIIHex) and the general ones we cannot write (LZW, RunLength) are replaced by one
// Flate pass when FlateDecode is among them, and dropped otherwise. The trailing run of other
// filters (DCTDecode, JPXDecode, CCITTFaxDecode, ...) describes plain as the caller gives it
// and is kept. A chain where such a filter comes before one of ours is refused (E_INVALIDARG);
// a failed deflate gives E_FAIL or E_OUTOFMEMORY. Out is null on failure and may be plain itself.
HRESULT EncodeFilterChain(IMemoryData* plain, std::span<const FilterStep> requested, EncodeReport& report,
                          ComPtr<IMemoryData>& out) noexcept;
