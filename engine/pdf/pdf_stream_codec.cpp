/*
 * Works out from a stream's dictionary text which filters its data went through, and runs that
 * chain in either direction. FiltersOf is the common front: it pairs each /Filter name with its
 * /DecodeParms, and both decoding and encoding turn the result into steps for the filter chain.
 * Encoding also returns the /Filter and /DecodeParms texts that fit the new bytes. The inner
 * helpers may throw, so the public functions run them inside GuardedCall and clear their results
 * on failure.
 */
#include "engine/pdf/pdf_stream_codec.h"

#include <limits>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_tokenizer.h"

namespace {

// Comments are skipped at the front only; at the end just white space is cut.
std::string_view Trimmed(std::string_view s) noexcept
{
    const char* begin = PdfSkipWhiteSpaceAndCommentBytes(s.data(), s.data() + s.size());
    const char* end = s.data() + s.size();
    while (end > begin && IsPdfWhiteSpace(static_cast<unsigned char>(end[-1])))
        --end;
    return {begin, static_cast<size_t>(end - begin)};
}

// "n g R" as the whole text.
std::optional<std::pair<int, int>> WholeReference(std::string_view s) noexcept
{
    const char* end = s.data() + s.size();
    const PdfToken n = PdfNextToken(s.data(), end);
    const PdfToken g = PdfNextToken(n.end, end);
    const PdfToken r = PdfNextToken(g.end, end);
    // The token after R must be the end of the text, so "12 0 R" gives 12 and 0 while "12 0 R 5"
    // gives nothing.
    if (n.kind != PdfTokenKind::Regular || g.kind != PdfTokenKind::Regular || r.Text() != "R" ||
        PdfNextToken(r.end, end).kind != PdfTokenKind::End)
        return std::nullopt;
    const auto digits = [](std::string_view t) -> std::optional<int> {
        // Nine digits are at most 999999999, which fits an int, so the loop needs no overflow
        // check.
        if (t.empty() || t.size() > 9)
            return std::nullopt;
        int v = 0;
        for (const char c : t) {
            if (c < '0' || c > '9')
                return std::nullopt;
            v = v * 10 + (c - '0');
        }
        return v;
    };
    const auto number = digits(n.Text());
    const auto generation = digits(g.Text());
    if (!number || !generation)
        return std::nullopt;
    return std::pair{*number, *generation};
}

// The value of key in the dictionary text, a reference resolved once; nullopt when absent or
// unresolvable. Throws std::bad_alloc.
std::optional<std::string> ValueOf(std::string_view dict, std::string_view key, PdfValueTextResolver* resolver)
{
    const auto range = PdfFindTopLevelValue(dict.data(), dict.data() + dict.size(), key);
    if (!range)
        return std::nullopt;
    const std::string_view text = dict.substr(range->begin, range->size());
    if (const auto reference = WholeReference(text)) {
        if (!resolver)
            return std::nullopt;
        auto resolved = resolver->ResolveValueText(reference->first, reference->second);
        if (!resolved)
            return std::nullopt;
        // The resolved text is not followed further. A reference found in it stays text and fails
        // later as a number or a name, so two objects that name each other cannot cause a loop.
        return std::string(Trimmed(*resolved));
    }
    return std::string(text);
}

// Accepts a whole number with an optional sign: "-12" gives -12, while "8.0" or "1 2" gives
// nullopt, which callers treat like an absent key.
std::optional<INT64> IntegerOf(std::string_view dict, std::string_view key, PdfValueTextResolver* resolver)
{
    const auto text = ValueOf(dict, key, resolver);
    if (!text)
        return std::nullopt;
    std::string_view t = *text;
    bool negative = false;
    if (!t.empty() && (t.front() == '+' || t.front() == '-')) {
        negative = t.front() == '-';
        t.remove_prefix(1);
    }
    // Eighteen digits stay below the INT64 maximum, so neither the loop nor the negation can
    // overflow.
    if (t.empty() || t.size() > 18)
        return std::nullopt;
    INT64 value = 0;
    for (const char c : t) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// The items of an array text, or the text itself as one item. Each item is one value: a
// compound value whole, else one token.
std::vector<std::string_view> ItemsOf(std::string_view text, bool* isArray)
{
    // The items are views into text, so the caller must keep that string alive while using them.
    std::vector<std::string_view> items;
    const char* end = text.data() + text.size();
    PdfToken token = PdfNextToken(PdfSkipWhiteSpaceAndCommentBytes(text.data(), end), end);
    *isArray = token.kind == PdfTokenKind::ArrayOpen;
    if (!*isArray) {
        items.push_back(Trimmed(text));
        return items;
    }
    const char* p = token.end;
    for (;;) {
        token = PdfNextToken(p, end);
        if (token.kind == PdfTokenKind::Comment) {
            p = token.end;
            continue;
        }
        // A missing "]" ends the array as well, and the items read so far are kept.
        if (token.kind == PdfTokenKind::End || token.kind == PdfTokenKind::ArrayClose)
            return items;
        // Scanning from the item's first token takes a nested value whole: "[null << /Columns 4
        // >>]" gives "null" and the complete dictionary. Going on from itemEnd keeps its contents
        // from showing up as items of their own.
        const PdfValueExtent extent = PdfScanValue(token.begin, end);
        const char* itemEnd = extent.kind == kPdfValueBare ? token.end : extent.end;
        items.emplace_back(token.begin, static_cast<size_t>(itemEnd - token.begin));
        p = itemEnd;
    }
}

// The name token must reach the end of the item, so a name followed by other text is refused.
bool IsName(std::string_view item) noexcept
{
    const char* end = item.data() + item.size();
    const PdfToken token = PdfNextToken(item.data(), end);
    return token.kind == PdfTokenKind::Name && token.end == end;
}

// Looks at the opening token only; whether the dictionary is closed is not checked here.
bool IsDictionary(std::string_view item) noexcept
{
    const char* end = item.data() + item.size();
    return PdfNextToken(item.data(), end).kind == PdfTokenKind::DictOpen;
}

// An entry that is absent, unresolvable or no integer keeps its default. Ranges are not checked
// here; the predictor code does that when it uses the values.
PredictorParams ParamsOf(std::string_view parms, PdfValueTextResolver* resolver)
{
    PredictorParams params;
    params.predictor = IntegerOf(parms, "Predictor", resolver).value_or(params.predictor);
    params.columns = IntegerOf(parms, "Columns", resolver).value_or(params.columns);
    params.colors = IntegerOf(parms, "Colors", resolver).value_or(params.colors);
    params.bitsPerComponent = IntegerOf(parms, "BitsPerComponent", resolver).value_or(params.bitsPerComponent);
    return params;
}

HRESULT FiltersOf(std::string_view dict, std::vector<PdfStreamFilter>& filters, PdfValueTextResolver* resolver)
{
    filters.clear();
    const auto filterText = ValueOf(dict, "Filter", resolver);
    // No filter is a valid answer: S_OK with an empty list means that the stored bytes are already
    // plain.
    if (!filterText || Trimmed(*filterText) == "null")
        return S_OK;
    bool filterArray = false;
    const std::vector<std::string_view> names = ItemsOf(*filterText, &filterArray);
    // One slot for each name, where an empty string means no parameters. Surplus /DecodeParms
    // items are ignored and missing ones leave their slot empty.
    std::vector<std::string> parms(names.size());
    if (const auto parmsText = ValueOf(dict, "DecodeParms", resolver)) {
        bool parmsArray = false;
        const std::vector<std::string_view> items = ItemsOf(*parmsText, &parmsArray);
        for (size_t i = 0; i < items.size() && i < parms.size(); ++i) {
            std::string item(items[i]);
            if (const auto reference = WholeReference(item)) {
                const auto resolved =
                    resolver ? resolver->ResolveValueText(reference->first, reference->second) : std::nullopt;
                // An unresolvable reference is treated like null, so the filter runs with default
                // parameters.
                item = resolved ? std::string(Trimmed(*resolved)) : "null";
            }
            if (item == "null")
                continue;
            // Anything other than null or a dictionary fails the whole list, since guessed
            // parameters could yield wrong data.
            if (!IsDictionary(item))
                return E_FAIL;
            parms[i] = std::move(item);
        }
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (!IsName(names[i]))
            return E_FAIL;
        PdfStreamFilter filter;
        // IsName has made sure of the leading "/", so it can be cut off. The rest is kept as
        // written, and NamesText can put it back unchanged.
        filter.step.name = std::string(names[i].substr(1));
        // The text is kept beside the parsed values because PdfEncodeStream writes it out again
        // for filters that stay.
        filter.parmsText = std::move(parms[i]);
        if (!filter.parmsText.empty())
            filter.step.params = ParamsOf(filter.parmsText, resolver);
        filters.push_back(std::move(filter));
    }
    return S_OK;
}

// Only the plain device spaces and their short names are known; 0 stands for everything else and
// leads to no hint.
int ComponentsOf(std::string_view colorSpace) noexcept
{
    if (colorSpace == "/DeviceGray" || colorSpace == "/G")
        return 1;
    if (colorSpace == "/DeviceRGB" || colorSpace == "/RGB")
        return 3;
    if (colorSpace == "/DeviceCMYK" || colorSpace == "/CMYK")
        return 4;
    return 0;
}

// 0 means no hint. Estimates above half the UINT range are dropped rather than cut down.
UINT ClampHint(UINT64 bytes) noexcept
{
    return bytes > std::numeric_limits<UINT>::max() / 2 ? 0 : static_cast<UINT>(bytes);
}

// Estimates the decoded size of cross-reference streams and images from their dictionary alone. No
// resolver is passed, so an entry given as a reference counts as missing and the hint becomes 0.
UINT HintOf(std::string_view dict)
{
    const auto positive = [&](std::string_view key) -> UINT64 {
        const auto v = IntegerOf(dict, key, nullptr);
        // Values of 2^24 and more count as 0. This keeps the products within 64 bits: at most 2^24
        // columns of 4 components with 16 bits make under 2^27 bytes a row, and under 2^51 with
        // the height.
        return v && *v > 0 && *v < (INT64{1} << 24) ? static_cast<UINT64>(*v) : 0;
    };
    const auto type = ValueOf(dict, "Type", nullptr);
    if (type && *type == "/XRef") {
        const auto w = ValueOf(dict, "W", nullptr);
        if (!w)
            return 0;
        bool isArray = false;
        UINT64 record = 0;
        for (const std::string_view item : ItemsOf(*w, &isArray)) {
            // Each width must be a single digit from 0 to 8. "[1 2 1]" gives records of 4 bytes,
            // so a /Size of 100 gives a hint of 400.
            if (item.size() != 1 || item[0] < '0' || item[0] > '8')
                return 0;
            record += static_cast<UINT64>(item[0] - '0');
        }
        return ClampHint(record * positive("Size"));
    }
    const auto subtype = ValueOf(dict, "Subtype", nullptr);
    if (!subtype || *subtype != "/Image")
        return 0;
    const auto colorSpace = ValueOf(dict, "ColorSpace", nullptr);
    const int components = colorSpace ? ComponentsOf(*colorSpace) : 0;
    const UINT64 bits = positive("BitsPerComponent");
    if (components == 0 || bits == 0 || bits > 16)
        return 0;
    // Rows are rounded up to whole bytes before multiplying: a grey 1-bit image 10 wide and 5 high
    // needs 2 bytes a row and 10 in all. A missing width or height makes the result 0.
    const UINT64 rowBytes = (positive("Width") * static_cast<UINT64>(components) * bits + 7) / 8;
    return ClampHint(rowBytes * positive("Height"));
}

// A name, or the names as an array.
std::string NamesText(const std::vector<std::string>& names)
{
    if (names.size() == 1)
        return "/" + names.front();
    std::string text = "[";
    for (size_t i = 0; i < names.size(); ++i)
        text += (i ? " /" : "/") + names[i];
    return text + "]";
}

// Parameters matched to names: none when all are null, the one dictionary for one name.
std::string ParmsText(const std::vector<std::string>& parms)
{
    bool any = false;
    for (const std::string& p : parms)
        any = any || !p.empty();
    // An empty result tells the caller that no /DecodeParms entry is needed.
    if (!any)
        return {};
    if (parms.size() == 1)
        return parms.front();
    std::string text = "[";
    for (size_t i = 0; i < parms.size(); ++i) {
        if (i)
            text += ' ';
        // "null" holds the place of a filter without parameters, so that positions still match the
        // names: an empty entry followed by "<</K -1>>" becomes "[null <</K -1>>]".
        text += parms[i].empty() ? "null" : parms[i];
    }
    return text + "]";
}

}  // namespace

HRESULT PdfStreamFiltersOf(std::string_view dictText, std::vector<PdfStreamFilter>& filters,
                           PdfValueTextResolver* resolver) noexcept
{
    const HRESULT result = GuardedCall(E_OUTOFMEMORY, [&] { return FiltersOf(dictText, filters, resolver); });
    // FiltersOf may have added some filters before a later one failed; a partial chain must not be
    // used.
    if (FAILED(result))
        filters.clear();
    return result;
}

UINT PdfDecodedSizeHint(std::string_view dictText) noexcept
{
    return GuardedCall(0, [&] { return HintOf(dictText); });
}

HRESULT PdfDecodeStream(IMemoryData* stored, std::string_view dictText, DecodeReport& report, ComPtr<IMemoryData>& out,
                        PdfValueTextResolver* resolver, const DecodeOptions& options) noexcept
{
    out.Reset();
    report = DecodeReport{};
    if (!stored)
        return E_INVALIDARG;
    const HRESULT result = GuardedCall(E_OUTOFMEMORY, [&] {
        std::vector<PdfStreamFilter> filters;
        if (const HRESULT hr = FiltersOf(dictText, filters, resolver); FAILED(hr))
            return hr;
        // Without filters out is the stored object itself, not a copy.
        if (filters.empty()) {
            report.complete = true;
            out = stored;
            return S_OK;
        }
        std::vector<FilterStep> steps;
        steps.reserve(filters.size());
        for (const PdfStreamFilter& filter : filters)
            steps.push_back(filter.step);
        DecodeOptions local = options;
        // A size given by the caller wins; the dictionary's estimate only fills in for 0.
        if (local.sizeHint == 0)
            local.sizeHint = HintOf(dictText);
        return DecodeFilterChain(stored, steps, report, out, local);
    });
    if (FAILED(result))
        out.Reset();
    return result;
}

HRESULT PdfEncodeStream(IMemoryData* plain, std::string_view dictText, PdfStreamEncoding& encoding,
                        PdfValueTextResolver* resolver) noexcept
{
    encoding = PdfStreamEncoding{};
    if (!plain)
        return E_INVALIDARG;
    const HRESULT result = GuardedCall(E_OUTOFMEMORY, [&] {
        std::vector<PdfStreamFilter> filters;
        if (const HRESULT hr = FiltersOf(dictText, filters, resolver); FAILED(hr))
            return hr;
        std::vector<FilterStep> steps;
        for (const PdfStreamFilter& filter : filters)
            steps.push_back(filter.step);
        EncodeReport report;
        ComPtr<IMemoryData> out;
        if (const HRESULT hr = EncodeFilterChain(plain, steps, report, out); FAILED(hr))
            return hr;

        // /Filter names exactly what the stored bytes went through; Flate without parameters.
        std::vector<std::string> names;
        std::vector<std::string> parms;
        // Flate goes in front because a reader undoes filters in the order in which they are
        // named. Its empty parameter entry keeps both lists the same length.
        if (report.flateApplied) {
            names.emplace_back("FlateDecode");
            parms.emplace_back();
        }
        // Filters from keptFrom on still apply to the bytes and keep their names and parameters.
        // With ASCII85Decode and DCTDecode, keptFrom 1 and Flate applied, the text is
        // "[/FlateDecode /DCTDecode]".
        for (size_t i = report.keptFrom; i < filters.size(); ++i) {
            names.push_back(filters[i].step.name);
            parms.push_back(filters[i].parmsText);
        }
        // With no names left, both texts stay empty and the data is stored plain.
        if (!names.empty()) {
            encoding.filterText = NamesText(names);
            encoding.decodeParmsText = ParmsText(parms);
        }
        encoding.data = std::move(out);
        return S_OK;
    });
    if (FAILED(result))
        encoding = PdfStreamEncoding{};
    return result;
}
