/*
 * Turns filter names into decoders through one fixed table, runs stored bytes through a chain of
 * steps, and encodes new bytes with at most one Flate pass. In DecodeFilterChain each step's
 * output becomes the next step's input, while flags for truncation, checksum and cap gather in the
 * shared DecodeReport, from which the final S_OK or S_FALSE is derived. PdfDecodeFilter is the
 * same loop over one step. The entry points clear out before reading their input, so the caller
 * must hold the input through some other reference.
 */
#include "engine/pdf/pdf_filter_chain.h"

#include <algorithm>
#include <array>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_ascii_filters.h"
#include "engine/pdf/pdf_flate.h"

namespace {

// The views point at string literals, so an entry's names stay valid for the whole run.
struct FilterName {
    std::string_view full;
    std::string_view abbreviation;
    PdfFilter filter;
};

// DCTDecode maps to Other like an unknown name; its row exists so that FullFilterName can expand
// "DCT". Keep the array size equal to the rows: a spare blank entry would match an empty name and
// select Flate, the enum's zero value.
constexpr std::array<FilterName, 7> kFilterNames{{
    {"FlateDecode", "Fl", PdfFilter::Flate},
    {"ASCII85Decode", "A85", PdfFilter::Ascii85},
    {"ASCIIHexDecode", "AHx", PdfFilter::AsciiHex},
    {"LZWDecode", "LZW", PdfFilter::Lzw},
    {"RunLengthDecode", "RL", PdfFilter::RunLength},
    {"CCITTFaxDecode", "CCF", PdfFilter::CcittFax},
    {"DCTDecode", "DCT", PdfFilter::Other},
}};

// Removes one slash at most: "/Fl" becomes "Fl", but "//Fl" becomes "/Fl" and matches no entry.
std::string_view WithoutSlash(std::string_view name) noexcept
{
    if (!name.empty() && name.front() == '/')
        name.remove_prefix(1);
    return name;
}

const FilterName* FindFilterName(std::string_view name) noexcept
{
    name = WithoutSlash(name);
    for (const FilterName& entry : kFilterNames) {
        if (name == entry.full || name == entry.abbreviation)
            return &entry;
    }
    return nullptr;
}

// Applies to decoding only. EncodeFilterChain goes by IsGeneral instead, which counts LZW and
// RunLength as replaceable but keeps CCITTFax.
bool IsRefused(PdfFilter filter) noexcept
{
    return filter == PdfFilter::Lzw || filter == PdfFilter::RunLength || filter == PdfFilter::CcittFax;
}

// Filters that turn any bytes into other bytes; the rest (image codecs, unknown names) say
// what the data is.
bool IsGeneral(PdfFilter filter) noexcept { return filter != PdfFilter::CcittFax && filter != PdfFilter::Other; }

// The span borrows the bytes: data must be non-null and outlive it.
std::span<const BYTE> BytesOf(IMemoryData* data) noexcept
{
    return {static_cast<const BYTE*>(data->GetConstData()), data->GetSize()};
}

// The Flate output size to expect when the decoded data should have hint bytes: PNG rows
// carry one type byte more each.
UINT FlateHint(UINT hint, const PredictorParams& params, UINT cap) noexcept
{
    UINT rowBytes;
    UINT64 expected = hint;
    // rowBytes is read only after BytesPerRow has succeeded. The division rounds up, so a short
    // last row also counts its type byte: hint 1000 with 300-byte rows gives 4 rows and 1004
    // bytes. The 64-bit sum cannot wrap before it is cut to cap.
    if (hint != 0 && KindOfPredictor(params) == PredictorKind::Png && BytesPerRow(params, rowBytes))
        expected += (UINT64{hint} + rowBytes - 1) / rowBytes;
    return static_cast<UINT>(std::min<UINT64>(expected, cap));
}

HRESULT DecodeStep(PdfFilter filter, const FilterStep& step, IMemoryData* input, UINT cap, UINT hint,
                   DecodeReport& report, ComPtr<IMemoryData>& out) noexcept
{
    ComPtr<IMemoryPartData> decoded;
    HRESULT hr = E_FAIL;
    switch (filter) {
    case PdfFilter::Flate: {
        FlateDecodeStatus status;
        FlateDecodeOptions options;
        options.maxOutput = cap;
        options.sizeHint = FlateHint(hint, step.params, cap);
        hr = PdfFlateDecode(BytesOf(input), decoded, &status, options);
        // The flags are merged with |=, so damage seen in an earlier step survives a later clean
        // one.
        report.truncated |= status.truncated;
        report.checksumOnly |= status.checksumOnly;
        report.overCap |= status.overCap;
        break;
    }
    case PdfFilter::Ascii85:
        hr = PdfAscii85Decode(BytesOf(input), decoded, cap);
        report.overCap |= hr == E_FAIL;
        break;
    case PdfFilter::AsciiHex:
        hr = PdfAsciiHexDecode(BytesOf(input), decoded, cap);
        report.overCap |= hr == E_FAIL;
        break;
    default: return E_FAIL;
    }
    if (FAILED(hr))
        return hr;
    // Predictors belong to Flate (and LZW) data; parameters of the text filters mean nothing.
    if (filter != PdfFilter::Flate) {
        out = decoded.Get();
        return S_OK;
    }
    // Missing data is noted in the report and S_FALSE becomes S_OK, so the chain goes on with what
    // was recovered.
    hr = PdfUnpredict(decoded.Get(), step.params, out);
    if (hr == S_FALSE)
        report.truncated = true;
    return SUCCEEDED(hr) ? S_OK : hr;
}

}  // namespace

PdfFilter FilterOfName(std::string_view name) noexcept
{
    const FilterName* entry = FindFilterName(name);
    return entry ? entry->filter : PdfFilter::Other;
}

// For a name outside the table the result is a view into the caller's own characters, so it must
// not outlive them.
std::string_view FullFilterName(std::string_view name) noexcept
{
    const FilterName* entry = FindFilterName(name);
    return entry ? entry->full : WithoutSlash(name);
}

HRESULT DecodeFilterChain(IMemoryData* stored, std::span<const FilterStep> steps, DecodeReport& report,
                          ComPtr<IMemoryData>& out, const DecodeOptions& options) noexcept
{
    out.Reset();
    report = DecodeReport{};
    if (!stored)
        return E_INVALIDARG;
    // Computed once from the stored size, so a large intermediate result does not raise the limit
    // for later steps.
    const UINT cap = DecodeCapFor(stored->GetSize(), options.limits);
    ComPtr<IMemoryData> data(stored);
    for (size_t i = 0; i < steps.size(); ++i) {
        const FilterStep& step = steps[i];
        const PdfFilter filter = FilterOfName(step.name);
        if (filter == PdfFilter::Other) {
            // Copying the name may throw, which must not leave this noexcept function.
            if (const HRESULT named = GuardedCall(E_OUTOFMEMORY,
                                                  [&]() -> HRESULT {
                                                      report.undecodedName = FullFilterName(step.name);
                                                      return S_OK;
                                                  });
                FAILED(named))
                return named;
            report.firstUndecoded = static_cast<int>(i);
            break;
        }
        // Checked only when the loop gets here: FlateDecode then LZWDecode fails with failedStep 1
        // after Flate has run, while DCTDecode then LZWDecode stops at DCTDecode with no refusal.
        if (IsRefused(filter)) {
            report.failedStep = static_cast<int>(i);
            report.refused = true;
            return E_NOTIMPL;
        }
        // The hint describes the final data, so only the last step gets it; with FlateDecode then
        // DCTDecode, Flate gets 0.
        const UINT hint = i + 1 == steps.size() ? options.sizeHint : 0;
        ComPtr<IMemoryData> next;
        if (const HRESULT hr = DecodeStep(filter, step, data.Get(), cap, hint, report, next); FAILED(hr)) {
            report.failedStep = static_cast<int>(i);
            return hr;
        }
        data = std::move(next);
    }
    report.complete = report.firstUndecoded < 0;
    out = std::move(data);
    return report.complete && !report.truncated && !report.checksumOnly ? S_OK : S_FALSE;
}

HRESULT PdfDecodeFilter(std::string_view name, IMemoryData* input, ComPtr<IMemoryData>& out, DecodeReport* report,
                        const DecodeOptions& options) noexcept
{
    out.Reset();
    // Building the step's string may throw, so it happens inside the guard.
    return GuardedCall(E_OUTOFMEMORY, [&] {
        const FilterStep step{std::string(name), PredictorParams{}};
        DecodeReport local;
        return DecodeFilterChain(input, std::span(&step, 1), report ? *report : local, out, options);
    });
}

HRESULT PdfEncodeFilter(std::string_view name, IMemoryData* input, ComPtr<IMemoryData>& out, bool* encoded) noexcept
{
    out.Reset();
    if (encoded)
        *encoded = false;
    if (!input)
        return E_INVALIDARG;
    if (FilterOfName(name) != PdfFilter::Flate) {
        out = input;
        return S_FALSE;
    }
    ComPtr<IMemoryPartData> deflated;
    if (const HRESULT hr = PdfFlateEncode(BytesOf(input), deflated); FAILED(hr))
        return hr;
    out = deflated.Get();
    if (encoded)
        *encoded = true;
    return S_OK;
}

HRESULT EncodeFilterChain(IMemoryData* plain, std::span<const FilterStep> requested, EncodeReport& report,
                          ComPtr<IMemoryData>& out) noexcept
{
    out.Reset();
    report = EncodeReport{};
    if (!plain)
        return E_INVALIDARG;
    const auto general = [](const FilterStep& step) { return IsGeneral(FilterOfName(step.name)); };
    // Splits requested into a general prefix and a kept tail. ASCII85Decode, FlateDecode,
    // DCTDecode splits at 2: one Flate pass, keptFrom 2. DCTDecode, FlateDecode splits at 0 with a
    // general filter behind it, and is rejected. An LZWDecode alone gives keptFrom 1 and plain
    // unchanged.
    const auto kept = std::find_if_not(requested.begin(), requested.end(), general);
    if (std::any_of(kept, requested.end(), general))
        return E_INVALIDARG;
    const bool wantsFlate = std::any_of(
        requested.begin(), kept, [](const FilterStep& step) { return FilterOfName(step.name) == PdfFilter::Flate; });
    report.keptFrom = static_cast<size_t>(kept - requested.begin());
    if (!wantsFlate) {
        out = plain;
        return S_OK;
    }
    ComPtr<IMemoryPartData> deflated;
    if (const HRESULT hr = PdfFlateEncode(BytesOf(plain), deflated); FAILED(hr))
        return hr;
    report.flateApplied = true;
    out = deflated.Get();
    return S_OK;
}
