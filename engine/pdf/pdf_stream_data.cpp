/*
 * Moves stream data between an object's raw bytes and its decoded form, with the object's
 * dictionary saying which filters apply. Decoding and encoding each build a PdfDocumentResolver
 * and hand it, with a view of the dictionary's text, to the codec, which can ask it for referenced
 * values. Both resolver methods fetch the object through DirectValueText, where a per-thread list
 * of object numbers stops cycles and deep nesting. Encoding changes the dictionary only once the
 * codec has succeeded. The number, file and line-end helpers hold no state.
 */
#include "engine/pdf/pdf_stream_data.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "engine/foundation/memory_data.h"
#include "trimora/result_codes.h"

namespace {

// Object numbers being resolved on this thread, innermost last.
thread_local std::vector<int> t_resolving;
constexpr size_t kMostResolving = 8;

// Claims an object number for the duration of one lookup. The list belongs to the thread and not
// to a resolver, so nested lookups through different resolver objects still see each other. If 5
// asks for 7 and 7 asks for 5 again, the second 5 is found in the list and not entered; a ninth
// nested number is refused too. Callers must test entered before they go on.
struct ResolvingScope {
    bool entered = false;
    explicit ResolvingScope(int number) noexcept
    {
        if (t_resolving.size() >= kMostResolving)
            return;
        if (std::find(t_resolving.begin(), t_resolving.end(), number) != t_resolving.end())
            return;
        // Growing the list can throw inside this noexcept constructor; a failed push leaves
        // entered false, so the reference counts as unresolvable.
        try {
            t_resolving.push_back(number);
            entered = true;
        } catch (...) {
        }
    }
    ~ResolvingScope()
    {
        // A refused scope added nothing, so popping here would remove the number of an outer
        // lookup that is still running.
        if (entered)
            t_resolving.pop_back();
    }
};

// The value text of a referenced object without stream data; nullopt otherwise.
std::optional<std::string> DirectValueText(IPdfDocument* document, int self, int number, int generation)
{
    // The object being cut need not be in the thread's list, so a reference back to it has to be
    // refused separately.
    if (!document || number == self)
        return std::nullopt;
    const ResolvingScope scope(number);
    if (!scope.entered)
        return std::nullopt;
    const std::string reference = std::to_string(number) + " " + std::to_string(generation) + " R";
    ComPtr<IPdfObject> object;
    if (FAILED(
            document->GetObjectByReference(reference.data(), static_cast<int32_t>(reference.size()), object.Put())) ||
        !object)
        return std::nullopt;
    const char* keyword = object->GetKeyword();
    if ((keyword && *keyword) || object->GetStreamSize() != 0)
        return std::nullopt;
    IPdfPartBase* value = object->GetValuePart();
    if (!value || !value->GetConstText())
        return std::nullopt;
    // The text is copied while object still holds its reference, which ends when this function
    // returns.
    return std::string(value->GetConstText(), value->GetDataLength());
}

std::string_view DictionaryText(IPdfDictionary* dictionary) noexcept
{
    if (!dictionary || !dictionary->GetConstText())
        return {};
    return {dictionary->GetConstText(), dictionary->GetDataLength()};
}

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

}  // namespace

std::optional<uint64_t> PdfDocumentResolver::ResolveLength(int number, int generation) noexcept
{
    return GuardedCall(std::nullopt, [&]() -> std::optional<uint64_t> {
        const auto text = DirectValueText(m_document, m_self, number, generation);
        if (!text)
            return std::nullopt;
        int32_t consumed = 0;
        // The parser reports 0 consumed bytes when it finds no number. For the text "42 " it
        // consumes 2 and leaves one blank, which gives 42; for "42 0 R" the rest holds more than
        // white space, so there is no answer.
        const INT64 value = PdfParseStreamInteger(text->data(), static_cast<UINT>(text->size()), -1, &consumed);
        // The whole value must be the number (white space around it aside).
        const std::string_view rest = std::string_view(*text).substr(static_cast<size_t>(consumed));
        const bool onlySpace = std::all_of(rest.begin(), rest.end(),
                                           [](char c) { return IsPdfWhiteSpace(static_cast<unsigned char>(c)); });
        if (consumed == 0 || value < 0 || !onlySpace)
            return std::nullopt;
        return static_cast<uint64_t>(value);
    });
}

std::optional<std::string> PdfDocumentResolver::ResolveValueText(int number, int generation) noexcept
{
    return GuardedCall(std::nullopt, [&]() -> std::optional<std::string> {
        return DirectValueText(m_document, m_self, number, generation);
    });
}

HRESULT PdfDecodeObjectStream(const char* raw, UINT size, IPdfDictionary* dictionary, IPdfDocument* document,
                              ComPtr<IMemoryData>& out) noexcept
{
    out.Reset();
    // This buffer only refers to the caller's bytes, so raw must stay valid during the call. A
    // null raw becomes an empty buffer whatever size says.
    ComPtr<IMemoryData> stored = NewMemoryDataByRef(const_cast<char*>(raw ? raw : ""), raw ? size : 0);
    if (!stored)
        return E_OUTOFMEMORY;
    PdfDocumentResolver resolver(document, -1);
    DecodeReport report;
    ComPtr<IMemoryData> decoded;
    const HRESULT hr = PdfDecodeStream(stored.Get(), DictionaryText(dictionary), report, decoded, &resolver);
    // Codec failures other than lack of memory are merged into one code; success codes, S_FALSE
    // included, reach the caller unchanged through hr.
    if (FAILED(hr))
        return hr == E_OUTOFMEMORY ? hr : TRIMORA_E_UNKNOWN_FORMAT;
    // Without a /Filter the codec returns the input buffer itself, which the equal pointers
    // reveal. Real decoder output skips the copy.
    if (decoded.Get() == stored.Get()) {
        // Never hand out a view into the object's text.
        NewMemoryData(decoded, raw, stored->GetSize(), stored->GetSize());
        if (!decoded)
            return E_OUTOFMEMORY;
    }
    out = std::move(decoded);
    return hr;
}

HRESULT PdfEncodeObjectStream(IMemoryData* data, IPdfDictionary* dictionary, IPdfDocument* document,
                              ComPtr<IMemoryData>& encoded) noexcept
{
    encoded.Reset();
    if (!data || !dictionary)
        return E_INVALIDARG;
    PdfDocumentResolver resolver(document, -1);
    PdfStreamEncoding encoding;
    // The view of the dictionary's text is used here, before any key is set or removed; it must
    // not be used again after the changes below.
    if (const HRESULT hr = PdfEncodeStream(data, DictionaryText(dictionary), encoding, &resolver); FAILED(hr))
        return hr;
    HRESULT hr = S_OK;
    // Writes one key, or removes it when its text is empty, so that a parameter entry for a filter
    // no longer applied does not stay behind. The first failure is kept in hr and turns later
    // calls into no-ops.
    const auto set = [&](const char* key, const std::string& text) {
        if (FAILED(hr))
            return;
        if (text.empty()) {
            dictionary->RemoveKey(key, nullptr, -1, false);
            return;
        }
        const HRESULT written =
            dictionary->SetValueText(key, text.data(), static_cast<int32_t>(text.size()), PDF_SEPARATOR_VALUE);
        if (FAILED(written))
            hr = written;
    };
    set("DecodeParms", encoding.decodeParmsText);
    set("Filter", encoding.filterText);
    if (FAILED(hr))
        return hr;
    // The length is that of the encoded bytes, not of data. The caller receives those bytes only
    // after this last key is written.
    if (const HRESULT length = dictionary->SetInteger("Length", encoding.data->GetSize(), PDF_SEPARATOR_VALUE);
        FAILED(length))
        return length;
    encoded = std::move(encoding.data);
    return S_OK;
}

// Parsing starts at the very first byte: leading white space or a "+" gives the default. Since the
// default may also be a legal value, consumed is what tells the two apart; it stays 0 on every
// failure, a lone "-" included.
INT64 PdfParseStreamInteger(const char* p, UINT size, INT64 defaultValue, int32_t* consumed) noexcept
{
    if (consumed)
        *consumed = 0;
    if (!p || size == 0)
        return defaultValue;
    UINT i = 0;
    const bool negative = p[0] == '-';
    if (negative)
        i = 1;
    const UINT digitsStart = i;
    UINT64 value = 0;
    // The limit inside the loop equals INT64_MAX / 10, 922337203685477580, so the next
    // multiplication cannot wrap the unsigned value. One more digit can still pass INT64_MAX: a
    // final 8 or 9 after that prefix is caught by the check after the loop.
    for (; i < size && p[i] >= '0' && p[i] <= '9'; ++i) {
        // Too many digits for INT64: no number.
        if (value > (UINT64{1} << 62) / 5)
            return defaultValue;
        value = value * 10 + static_cast<UINT64>(p[i] - '0');
    }
    if (i == digitsStart || value > static_cast<UINT64>(INT64_MAX))
        return defaultValue;
    if (consumed)
        *consumed = static_cast<int32_t>(i);
    return negative ? -static_cast<INT64>(value) : static_cast<INT64>(value);
}

std::string PdfIntegerText(INT64 value, int radix)
{
    if (radix < 2 || radix > 36)
        return {};
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Negating in unsigned arithmetic also works for the smallest INT64, whose magnitude has no
    // positive INT64. With radix 16, -1 is written as sixteen "f" digits.
    const bool negative = value < 0 && radix == 10;
    // Other radixes write the two's-complement bits, as an unsigned number.
    UINT64 magnitude = negative ? UINT64{0} - static_cast<UINT64>(value) : static_cast<UINT64>(value);
    std::string digits;
    // Digits come out lowest first and are reversed at the end: 26 in radix 16 pushes "a", then
    // "1", and returns "1a". The loop body runs at least once, so 0 gives "0".
    do {
        digits.push_back(kDigits[magnitude % static_cast<UINT64>(radix)]);
        magnitude /= static_cast<UINT64>(radix);
    } while (magnitude);
    if (negative)
        digits.push_back('-');
    return {digits.rbegin(), digits.rend()};
}

HRESULT PdfReadWholeFile(const char* path, ComPtr<IMemoryData>& out) noexcept
{
    out.Reset();
    if (!path || !*path)
        return TRIMORA_E_FILE_WRITE;
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path, "rb"));
    if (!file)
        return TRIMORA_E_FILE_WRITE;
    // The size is taken by seeking to the end, so the file must be seekable, and the position has
    // to return to the start before reading.
    if (std::fseek(file.get(), 0, SEEK_END) != 0)
        return TRIMORA_E_FILE_WRITE;
    const long size = std::ftell(file.get());
    if (size < 0 || std::fseek(file.get(), 0, SEEK_SET) != 0)
        return TRIMORA_E_FILE_WRITE;
    // Refused before the cast to UINT, which would cut off the high bits of a larger size. The
    // limit value 0xFFFFFFFF itself is refused as well.
    if (static_cast<unsigned long>(size) >= 0xFFFFFFFFul)
        return E_INVALIDARG;
    ComPtr<IMemoryData> data;
    NewMemoryData(data, nullptr, 0, static_cast<UINT>(size));
    if (!data)
        return E_OUTOFMEMORY;
    if (size > 0 && std::fread(data->GetData(), 1, static_cast<size_t>(size), file.get()) != static_cast<size_t>(size))
        return TRIMORA_E_FILE_WRITE;
    out = std::move(data);
    return S_OK;
}

// A line end taken from the document is a view of its text, not a copy. A null, empty or longer
// than two-byte line end falls back to CR LF.
std::string_view PdfWriteLineEnd(IPdfDocument* document) noexcept
{
    if (document) {
        const char* lineEnd = document->GetLineEnd();
        const UINT length = document->GetLineEndLength();
        if (lineEnd && length > 0 && length <= 2)
            return {lineEnd, length};
    }
    return "\r\n";
}
