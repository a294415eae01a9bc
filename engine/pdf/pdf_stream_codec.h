// Stream dictionaries and the filter chains: reading /Filter and /DecodeParms from a stream
// dictionary's text into filter steps, decoding stored data by them, and encoding new data
// with the /Filter and /DecodeParms that then describe it exactly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/pdf/pdf_filters.h"

// Answers the value text of an indirect object ("n g R" in a stream dictionary); nullopt when
// it cannot be had. Values of objects with stream data are no answer.
class PdfValueTextResolver {
public:
    virtual std::optional<std::string> ResolveValueText(int number, int generation) noexcept = 0;

protected:
    ~PdfValueTextResolver() = default;
};

// One entry of /Filter with the /DecodeParms entry of the same index.
struct PdfStreamFilter {
    FilterStep step;
    std::string parmsText;  // the parameter dictionary's text; empty for none or null
};

// The filters that the dictionary text names, in array order. S_OK also for none.
// E_FAIL (nothing stored) when a /Filter item is no name, /Filter is neither name nor array,
// or /DecodeParms is neither dictionary, null nor array; E_OUTOFMEMORY.
HRESULT PdfStreamFiltersOf(std::string_view dictText, std::vector<PdfStreamFilter>& filters,
                           PdfValueTextResolver* resolver = nullptr) noexcept;

// Expected decoded size from the dictionary: an image's Width × Height × components ×
// BitsPerComponent (device colour spaces only), a cross-reference stream's records; 0 when
// unknown.
UINT PdfDecodedSizeHint(std::string_view dictText) noexcept;

// Decodes stored by the dictionary's filters (DecodeFilterChain). A dictionary without
// /Filter gives stored itself with S_OK. options.sizeHint 0 takes PdfDecodedSizeHint.
HRESULT PdfDecodeStream(IMemoryData* stored, std::string_view dictText, DecodeReport& report, ComPtr<IMemoryData>& out,
                        PdfValueTextResolver* resolver = nullptr, const DecodeOptions& options = {}) noexcept;

// New data for a stream: the bytes to store, and what /Filter and /DecodeParms must say about
// them (empty text: remove the key).
struct PdfStreamEncoding {
    ComPtr<IMemoryData> data;
    std::string filterText;  // "/FlateDecode", "[/FlateDecode /DCTDecode]", ...
    std::string decodeParmsText;  // only for kept filters that have parameters
};

// Encodes plain for the chain the dictionary asks for (EncodeFilterChain): filters of ours
// become one Flate pass (without predictor) when FlateDecode is among them, and are dropped
// otherwise; a trailing run of other filters is kept with its parameters. Failures of the
// chain (E_INVALIDARG for an unwritable order, E_FAIL) and of PdfStreamFiltersOf are returned.
HRESULT PdfEncodeStream(IMemoryData* plain, std::string_view dictText, PdfStreamEncoding& encoding,
                        PdfValueTextResolver* resolver = nullptr) noexcept;
