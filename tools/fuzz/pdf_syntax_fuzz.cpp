// Fuzz entry point for the PDF syntax layer: the tokenizer and the lexical scans, the stream
// filters and predictors, filter chains, stream dictionaries and object cutting.
//
// The input is copied into a heap block of exactly its size (no terminator), so that a read
// past the end is an AddressSanitizer report. Every decode has a small cap, so bombs end
// quickly, and every walk is linear in the input (extent searches share a byte budget), so
// that replaying every prefix of a file stays fast. A broken invariant (a position outside
// the input, a failed result with data, a Flate round trip that differs) aborts.
//
// Replay with g++ (no libFuzzer needed; this is what CTest runs, label "corpus"):
//   ninja -C build pdf_syntax_replay
//   build/tools/pdf_syntax_replay FILE...              # each file once
//   build/tools/pdf_syntax_replay --prefixes FILE...   # and its prefixes (every prefix of a
//                                                      # file up to 16 KiB, 256 spaced ones beyond)
//   build/tools/pdf_syntax_replay --prefixes --shard 2/8 FILE   # every 8th prefix from the 3rd
//   ctest --test-dir build -L corpus
// Under the sanitizer tree (-DTRIMORA_SANITIZE=ON) set ASAN_OPTIONS=abort_on_error=1 and
// UBSAN_OPTIONS=halt_on_error=1 so that every report fails the run.
//
// A time-boxed libFuzzer run (developers only; needs clang 16, or an older clang once every
// dependent type in an alias declaration is spelled with "typename"):
//   CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DTRIMORA_LIBFUZZER=ON
//       -DTRIMORA_SANITIZE=ON -DTRIMORA_BUILD_TESTS=OFF     (one command line)
//   ninja -C build-fuzz pdf_syntax_fuzzer
//   mkdir -p /tmp/fuzz-work
//   build-fuzz/tools/pdf_syntax_fuzzer -max_total_time=300 -rss_limit_mb=2048
//       /tmp/fuzz-work ../shared/corpus/pdf/qpdf-fuzz ../shared/corpus/pdf/qpdf-qtest
// New findings are written as crash-* / timeout-* files; replay one with pdf_syntax_replay.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/foundation/memory_data.h"
#include "engine/pdf/pdf_filters.h"
#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_stream_codec.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "engine/pdf/pdf_util.h"

namespace {

// Decoded streams are capped far below the product's setting: bombs stop at this size. A
// hostile size hint sizes the first buffer up to the cap, so the hinted decodes get a smaller
// one (large blocks are what make sanitizer runs slow).
constexpr UINT kDecodeCap = 1024 * 1024;
constexpr UINT kHintedDecodeCap = 64 * 1024;
// Inputs beyond this are cut: the UINT lengths of the lexical helpers stay far from their range.
constexpr size_t kMaxInput = 64 * 1024 * 1024;

[[noreturn]] void Fail(const char* what, size_t at)
{
    std::fprintf(stderr, "pdf_syntax_fuzz: invariant broken: %s (at byte %zu)\n", what, at);
    std::fflush(stderr);
    std::abort();
}

// The input as the engine sees file data: a range of bytes with nothing after it.
struct Input {
    const char* begin;
    const char* end;

    size_t size() const noexcept { return static_cast<size_t>(end - begin); }
    size_t At(const char* p) const noexcept { return static_cast<size_t>(p - begin); }
    std::span<const BYTE> Bytes() const noexcept { return {reinterpret_cast<const BYTE*>(begin), size()}; }

    // Little-endian value of the bytes at index i (zero past the end): parameters derived from input.
    uint64_t Word(size_t i, size_t bytes) const noexcept
    {
        uint64_t value = 0;
        for (size_t k = 0; k < bytes && i + k < size(); ++k)
            value |= uint64_t{static_cast<unsigned char>(begin[i + k])} << (8 * k);
        return value;
    }
};

void CheckWithin(const Input& in, const char* p, const char* from, const char* what)
{
    if (p < from || p > in.end)
        Fail(what, in.At(from));
}

void CheckRange(const Input& in, const PdfByteRange& range, size_t base, const char* what)
{
    if (range.begin > range.end || base + range.end > in.size())
        Fail(what, base);
}

// Extent searches may each run to the end of the input; together they may cover at most a
// few times its size, so that no input costs more than linear time.
class ScanBudget {
public:
    explicit ScanBudget(size_t size) noexcept : m_left(4 * size + 4096) {}
    bool Take(size_t bytes) noexcept
    {
        if (m_left == 0)
            return false;
        m_left = bytes >= m_left ? 0 : m_left - bytes;
        return true;
    }
    bool TakeEncode() noexcept { return !std::exchange(m_encoded, true); }

private:
    size_t m_left;
    bool m_encoded = false;
};

UINT Length(const char* p, const char* end) noexcept { return static_cast<UINT>(end - p); }

// Literal-string bodies: the unit walk, the decoded buffer and both copies.
void FuzzStringBody(const Input& in, const char* body, const char* bodyEnd)
{
    for (bool twoByte : {false, true}) {
        for (const char* p = body; p < bodyEnd;) {
            int produced = 0;
            int consumed = 0;
            CPdfUtil::PdfDecodeStringChar(p, bodyEnd, &produced, &consumed, twoByte);
            if (consumed <= 0 || consumed > bodyEnd - p)
                Fail("PdfDecodeStringChar consumed", in.At(p));
            p += consumed;
        }
    }
    ComPtr<IMemoryPartData> decoded;
    bool twoByte = false;
    CPdfUtil::PdfDecodeString(decoded, body, bodyEnd, &twoByte);
    char narrow[64];
    CPdfUtil::PdfCopyStringA(body, bodyEnd, narrow, sizeof narrow);
    CPdfUtil::PdfCopyStringA(body, bodyEnd, narrow, 1);
    char16_t wide[32];
    CPdfUtil::PdfCopyStringW(body, bodyEnd, wide, 32);
    if (decoded && twoByte) {
        ComPtr<IMemoryPartData> ansi;
        CPdfUtil::PdfWideToAnsi(ansi, static_cast<const char16_t*>(decoded->GetConstData()), decoded->GetSize() / 2);
    }
}

// Every token over the whole input, with the checks and services each kind is used with, and
// the value extent at every position a value may start (within the budget).
void FuzzTokens(const Input& in, ScanBudget& budget)
{
    const char* p = in.begin;
    while (true) {
        const PdfToken token = PdfNextToken(p, in.end);
        if (token.kind == PdfTokenKind::End) {
            CheckWithin(in, token.begin ? token.begin : in.end, p, "End token");
            break;
        }
        if (token.begin < p || token.end <= token.begin || token.end > in.end)
            Fail("token extent", in.At(p));
        const UINT rest = Length(token.begin, in.end);

        switch (token.kind) {
        case PdfTokenKind::Regular:
            CPdfUtil::PdfParseInteger(token.begin, token.end);
            CPdfUtil::PdfParseReference(token.begin, rest);
            CheckWithin(in, CPdfUtil::PdfFindTokenEnd(token.begin, in.end), token.begin, "PdfFindTokenEnd");
            break;
        case PdfTokenKind::Name:
            CPdfUtil::PdfNameEquals(token.begin, Length(token.begin, token.end), "/Length", 7);
            CPdfUtil::PdfNameEquals(token.begin, Length(token.begin, token.end), token.begin,
                                    Length(token.begin, token.end));
            break;
        case PdfTokenKind::LiteralString:
            FuzzStringBody(in, token.begin + 1, token.closed ? token.end - 1 : token.end);
            break;
        default: break;
        }

        if (budget.Take(0)) {
            const PdfValueExtent value = PdfScanValue(token.begin, in.end);
            CheckWithin(in, value.begin, token.begin, "PdfScanValue begin");
            CheckWithin(in, value.end, value.begin, "PdfScanValue end");
            budget.Take(static_cast<size_t>(value.end - token.begin));

            int kind = 0;
            bool closed = true;
            const char* valueEnd = CPdfUtil::PdfFindValueEnd(token.begin, in.end, &kind, &closed);
            CheckWithin(in, valueEnd, token.begin, "PdfFindValueEnd");
            budget.Take(static_cast<size_t>(valueEnd - token.begin));

            const char* after = CPdfUtil::PdfSkipBracketedValue(token.begin, in.end);
            CheckWithin(in, after, token.begin, "PdfSkipBracketedValue");
            budget.Take(static_cast<size_t>(after - token.begin));

            const char* balanced = nullptr;
            switch (token.kind) {
            case PdfTokenKind::DictOpen:
                balanced = CPdfUtil::PdfFindBalanced(token.end, in.end, "<<", ">>", &closed);
                if (auto length = PdfFindTopLevelValue(token.begin, in.end, "Length"))
                    CheckRange(in, *length, in.At(token.begin), "PdfFindTopLevelValue");
                break;
            case PdfTokenKind::ArrayOpen:
                balanced = CPdfUtil::PdfFindBalanced(token.end, in.end, "[", "]", &closed);
                break;
            case PdfTokenKind::BraceOpen: balanced = PdfFindClosingToken(token.end, in.end, "{", "}", &closed); break;
            case PdfTokenKind::LiteralString:
                balanced = CPdfUtil::PdfFindBalanced(token.begin + 1, in.end, "(", ")", &closed);
                break;
            case PdfTokenKind::HexString:
                balanced = CPdfUtil::PdfFindBalanced(token.begin + 1, in.end, "<", ">", &closed);
                break;
            default: break;
            }
            if (balanced) {
                CheckWithin(in, balanced, token.begin, "PdfFindBalanced");
                budget.Take(static_cast<size_t>(balanced - token.begin));
            }
        }
        p = token.end;
    }
}

// The scans that start at a position: at the start, the middle and the end of the input.
void FuzzScansAt(const Input& in, const char* p)
{
    CheckWithin(in, CPdfUtil::PdfSkipSpace(p, in.end), p, "PdfSkipSpace");
    CheckWithin(in, CPdfUtil::PdfSkipSpaceAndComments(p, in.end), p, "PdfSkipSpaceAndComments");
    CheckWithin(in, PdfSkipWhiteSpaceAndCommentBytes(p, in.end), p, "PdfSkipWhiteSpaceAndCommentBytes");
    CheckWithin(in, CPdfUtil::PdfSkipLineEnds(p, in.end, 3), p, "PdfSkipLineEnds");
    int count = 0;
    CheckWithin(in, CPdfUtil::PdfCountLineEnds(p, in.end, 8, &count), p, "PdfCountLineEnds");
    CPdfUtil::PdfLineEndLength(p, in.end);
    CheckWithin(in, CPdfUtil::PdfSkipText(p, in.end), p, "PdfSkipText");
    CheckWithin(in, CPdfUtil::PdfFindTokenEnd(p, in.end), p, "PdfFindTokenEnd");
    CPdfUtil::PdfIsXRefKeyword(p, in.end);

    CheckWithin(in, CPdfUtil::PdfSkipSpaceBackward(p, in.begin), in.begin, "PdfSkipSpaceBackward");
    CheckWithin(in, CPdfUtil::PdfLineStart(p, in.begin), in.begin, "PdfLineStart");
    CheckWithin(in, CPdfUtil::PdfPreviousLineStart(p, in.begin), in.begin, "PdfPreviousLineStart");
    CheckWithin(in, CPdfUtil::PdfTrimEnd(in.begin, p), in.begin, "PdfTrimEnd");
    CPdfUtil::PdfTrailingLineEndLength(in.begin, p);
    CPdfUtil::PdfItemInsertRoom(in.begin, Length(in.begin, p));
}

// The whole-input searches.
void FuzzSearches(const Input& in)
{
    for (const char* word : {"obj", "endobj", "stream", "endstream", "xref", "trailer", "startxref", "%%EOF"}) {
        if (const char* at = CPdfUtil::PdfFindToken(in.begin, in.end, word))
            CheckWithin(in, at, in.begin, "PdfFindToken");
        if (const char* at = CPdfUtil::PdfFindString(in.begin, in.end, word))
            CheckWithin(in, at, in.begin, "PdfFindString");
    }
    if (const char* at = CPdfUtil::PdfFindAnyOf(in.begin, in.end, "<>[]()"))
        CheckWithin(in, at, in.begin, "PdfFindAnyOf");

    ComPtr<IMemoryData> inserted;
    const UINT size = Length(in.begin, in.end);
    CPdfUtil::PdfInsertText(inserted, in.begin, size, size / 2, in.begin, std::min<UINT>(size, 16),
                            static_cast<UINT>(in.Word(0, 1) % 4));
    if (inserted && inserted->GetSize() < size)
        Fail("PdfInsertText size", 0);
}

PredictorParams ParamsFrom(const Input& in, INT64 predictor)
{
    PredictorParams params;
    params.predictor = predictor;
    const uint64_t flags = in.Word(3, 1);
    params.columns = (flags & 0x80) ? static_cast<INT64>(in.Word(8, 8)) : static_cast<INT64>(in.Word(1, 2));
    params.colors = (flags & 0x40) ? static_cast<INT64>(in.Word(16, 4)) - 8 : static_cast<INT64>(flags % 6);
    static constexpr INT64 kBits[] = {1, 2, 4, 8, 16, 0, 3, 32};
    params.bitsPerComponent = kBits[in.Word(4, 1) % 8];
    return params;
}

// A result holds data exactly when it succeeded. out is read after the call has stored it.
template <class I>
void CheckResult(HRESULT hr, const ComPtr<I>& out, const char* what)
{
    if (SUCCEEDED(hr) != static_cast<bool>(out))
        Fail(what, 0);
}

// Each predictor kind, with parameters derived from the first bytes and the rest as data.
void FuzzPredictors(const Input& in)
{
    const std::span<const BYTE> data = in.Bytes().subspan(std::min<size_t>(in.size(), 8));
    static constexpr INT64 kPredictors[] = {0, 1, 2, 10, 11, 12, 13, 14, 15, 3, 9, 16, -1, INT64{1} << 40};
    const INT64 chosen = kPredictors[in.Word(0, 1) % std::size(kPredictors)];

    for (INT64 predictor : {INT64{2}, INT64{10}, INT64{15}, chosen}) {
        const PredictorParams params = ParamsFrom(in, predictor);
        KindOfPredictor(params);
        UINT bytes = 0;
        BytesPerPixel(params, bytes);
        BytesPerRow(params, bytes);

        ComPtr<IMemoryPartData> png;
        CheckResult(PdfPngUnpredict(data, params, png), png, "PdfPngUnpredict");
        if (png && png->GetSize() > data.size())
            Fail("PdfPngUnpredict grew", 0);
        ComPtr<IMemoryPartData> tiff;
        CheckResult(PdfTiffUnpredict(data, params, tiff), tiff, "PdfTiffUnpredict");

        ComPtr<IMemoryData> wrapped =
            NewMemoryDataByRef(const_cast<BYTE*>(data.data()), static_cast<UINT>(data.size()));
        if (!wrapped)
            continue;
        ComPtr<IMemoryData> out;
        CheckResult(PdfUnpredict(wrapped.Get(), params, out), out, "PdfUnpredict");
    }
}

void FuzzFlate(const Input& in)
{
    const std::span<const BYTE> bytes = in.Bytes();
    for (bool retry : {true, false}) {
        FlateDecodeOptions options;
        options.rawDeflateRetry = retry;
        // A hostile size hint: anything up to UINT's range.
        options.sizeHint = retry ? static_cast<UINT>(in.Word(0, 4)) : 0;
        options.maxOutput = options.sizeHint != 0 ? kHintedDecodeCap : kDecodeCap;
        ComPtr<IMemoryPartData> out;
        FlateDecodeStatus status;
        CheckResult(PdfFlateDecode(bytes, out, &status, options), out, "PdfFlateDecode");
        if (out && out->GetSize() > kDecodeCap)
            Fail("PdfFlateDecode cap", 0);
    }

    // Whatever is deflated inflates to the same bytes.
    ComPtr<IMemoryPartData> packed;
    CheckResult(PdfFlateEncode(bytes, packed), packed, "PdfFlateEncode");
    if (!packed)
        return;
    ComPtr<IMemoryPartData> unpacked;
    const auto* packedBytes = static_cast<const BYTE*>(packed->GetConstData());
    if (PdfFlateDecode({packedBytes, packed->GetSize()}, unpacked) != S_OK || unpacked->GetSize() != bytes.size() ||
        (!bytes.empty() && std::memcmp(unpacked->GetConstData(), bytes.data(), bytes.size()) != 0))
        Fail("Flate round trip", 0);
}

void FuzzAsciiFilters(const Input& in)
{
    for (UINT cap : {UINT{0}, UINT{kDecodeCap}, UINT{3}}) {
        ComPtr<IMemoryPartData> out;
        CheckResult(PdfAscii85Decode(in.Bytes(), out, cap), out, "PdfAscii85Decode");
        if (out && cap && out->GetSize() > cap)
            Fail("PdfAscii85Decode cap", 0);
        out.Reset();
        CheckResult(PdfAsciiHexDecode(in.Bytes(), out, cap), out, "PdfAsciiHexDecode");
        if (out && cap && out->GetSize() > cap)
            Fail("PdfAsciiHexDecode cap", 0);
    }
}

// A chain of up to three filters picked by the input's first bytes, decoded and encoded.
void FuzzChain(const Input& in, IMemoryData* stored)
{
    static constexpr std::string_view kNames[] = {
        "FlateDecode",  "ASCII85Decode", "ASCIIHexDecode",  "Fl",        "A85",   "AHx",
        "/FlateDecode", "LZWDecode",     "RunLengthDecode", "DCTDecode", "Crypt", ""};
    const uint64_t pick = in.Word(5, 2);
    std::vector<FilterStep> steps;
    for (size_t i = 0; i < 1 + pick % 3; ++i) {
        FilterStep step;
        step.name = kNames[(pick >> (2 + 4 * i)) % std::size(kNames)];
        if ((pick >> (14 + i)) & 1)
            step.params = ParamsFrom(in, static_cast<INT64>(in.Word(0, 1) % 16));
        steps.push_back(std::move(step));
    }

    DecodeOptions options;
    options.sizeHint = static_cast<UINT>(in.Word(7, 4));
    options.limits.maxDecodedBytes = options.sizeHint != 0 ? kHintedDecodeCap : kDecodeCap;
    DecodeReport report;
    ComPtr<IMemoryData> decoded;
    CheckResult(DecodeFilterChain(stored, steps, report, decoded, options), decoded, "DecodeFilterChain");
    if (decoded && decoded->GetSize() > kDecodeCap)
        Fail("DecodeFilterChain cap", 0);

    for (const FilterStep& step : steps) {
        FilterOfName(step.name);
        FullFilterName(step.name);
    }
    EncodeReport encodeReport;
    ComPtr<IMemoryData> encoded;
    const HRESULT hr = EncodeFilterChain(stored, steps, encodeReport, encoded);
    CheckResult(hr, encoded, "EncodeFilterChain");
}

// Answers an indirect /Length from the numbers alone: unresolved, small, or absurd.
class FuzzLengthResolver final : public PdfLengthResolver {
public:
    std::optional<uint64_t> ResolveLength(int number, int generation) noexcept override
    {
        switch ((static_cast<unsigned>(number) + static_cast<unsigned>(generation)) % 4) {
        case 0: return std::nullopt;
        case 1: return static_cast<uint64_t>(number) % 4096;
        case 2: return UINT64_MAX - static_cast<uint64_t>(generation);
        default: return uint64_t{0};
        }
    }
};

class FuzzValueTextResolver final : public PdfValueTextResolver {
public:
    std::optional<std::string> ResolveValueText(int number, int) noexcept override
    {
        switch (static_cast<unsigned>(number) % 3) {
        case 0: return std::nullopt;
        case 1: return std::string("[/FlateDecode /ASCIIHexDecode]");
        default: return std::string("<< /Predictor 12 /Columns 5 >>");
        }
    }
};

// A stream's dictionary as the cut gave it: its filters read and its stored bytes decoded.
void FuzzStreamOf(const Input& in, size_t base, const PdfObjectCut& cut, ScanBudget& budget)
{
    if (!cut.hasStream || cut.valueKind != kPdfValueDictionary || !budget.Take(cut.stream.size()))
        return;
    const std::string_view dict(in.begin + base + cut.value.begin, cut.value.size());
    std::vector<PdfStreamFilter> filters;
    FuzzValueTextResolver resolver;
    PdfStreamFiltersOf(dict, filters, &resolver);
    PdfDecodedSizeHint(dict);

    ComPtr<IMemoryData> stored =
        NewMemoryDataByRef(const_cast<char*>(in.begin + base + cut.stream.begin), static_cast<UINT>(cut.stream.size()));
    if (!stored)
        return;
    DecodeOptions options;
    options.limits.maxDecodedBytes = kDecodeCap;
    DecodeReport report;
    ComPtr<IMemoryData> decoded;
    CheckResult(PdfDecodeStream(stored.Get(), dict, report, decoded, &resolver, options), decoded, "PdfDecodeStream");
    if (decoded && decoded.Get() != stored.Get() && decoded->GetSize() > kDecodeCap)
        Fail("PdfDecodeStream cap", base);

    // Deflate is covered by the Flate round trip and costs a large state per call: once per input.
    if (decoded && budget.TakeEncode()) {
        PdfStreamEncoding encoding;
        PdfEncodeStream(decoded.Get(), dict, encoding, &resolver);
    }
}

void CheckCut(const Input& in, size_t base, const PdfObjectCut& cut)
{
    for (const PdfByteRange* range :
         {&cut.header, &cut.headerKeyword, &cut.value, &cut.keyword, &cut.stream, &cut.tail, &cut.trailing})
        CheckRange(in, *range, base, "PdfCutObject range");
}

size_t CutEnd(const PdfObjectCut& cut) noexcept
{
    size_t end = 0;
    for (const PdfByteRange* range : {&cut.header, &cut.value, &cut.keyword, &cut.stream, &cut.tail})
        end = std::max(end, range->end);
    return end;
}

// Object cutting at every "N G obj" header the token walk meets (a loader's forward scan),
// and once over the whole input as an object and as a trailer.
void FuzzObjects(const Input& in, ScanBudget& budget)
{
    FuzzLengthResolver resolver;
    const PdfObjectCut whole = PdfCutObject(in.begin, in.end, &resolver);
    CheckCut(in, 0, whole);
    FuzzStreamOf(in, 0, whole, budget);
    const PdfObjectCut unresolved = PdfCutObject(in.begin, in.end);
    CheckCut(in, 0, unresolved);

    int kind = 0;
    CheckRange(in, PdfCutValue(in.begin, in.end, &kind), 0, "PdfCutValue");
    PdfDetectLineEnd(in.begin, in.end);

    // Headers: two Regular tokens and "obj"; the cut starts at the first of them.
    const char* first = nullptr;
    const char* second = nullptr;
    const char* p = in.begin;
    while (true) {
        const PdfToken token = PdfNextToken(p, in.end);
        if (token.kind == PdfTokenKind::End)
            break;
        p = token.end;
        if (token.kind != PdfTokenKind::Regular) {
            first = second = nullptr;
            continue;
        }
        if (first && second && token.Text() == "obj") {
            const size_t base = in.At(first);
            if (budget.Take(0)) {
                const PdfObjectCut cut = PdfCutObject(first, in.end, &resolver);
                CheckCut(in, base, cut);
                const size_t end = CutEnd(cut);
                budget.Take(end);
                FuzzStreamOf(in, base, cut, budget);
                if (end > 0 && base + end > in.At(p))
                    p = first + end;
            }
            first = second = nullptr;
            continue;
        }
        first = second;
        second = token.begin;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    size = std::min(size, kMaxInput);
    // Exactly size bytes on the heap: a read past the end is a sanitizer report.
    const auto copy = std::make_unique_for_overwrite<char[]>(size);
    if (size != 0)
        std::memcpy(copy.get(), data, size);
    const Input in{copy.get(), copy.get() + size};

    ScanBudget budget(size);
    FuzzTokens(in, budget);
    FuzzScansAt(in, in.begin);
    FuzzScansAt(in, in.begin + size / 2);
    FuzzScansAt(in, in.end);
    FuzzSearches(in);

    FuzzFlate(in);
    FuzzAsciiFilters(in);
    FuzzPredictors(in);
    if (ComPtr<IMemoryData> stored = NewMemoryDataByRef(copy.get(), static_cast<UINT>(size)))
        FuzzChain(in, stored.Get());

    ScanBudget objectBudget(size);
    FuzzObjects(in, objectBudget);
    return 0;
}
