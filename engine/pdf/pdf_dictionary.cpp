/*
 * Reads and edits a PDF dictionary kept as plain text. No table of entries is held: a look-up
 * walks the pairs again from the opening "<<" and gets entries that are just pointers into the
 * current text. Readers turn such an entry into a value part or compare it in place, and follow a
 * reference when the caller passes a document. Editors build a complete new text and hand it to
 * TakeSplice, so pointers taken before an edit must not be used after it. Duplicate keys are
 * tolerated and met in text order; setting a value touches the first one, while adding never looks
 * for an existing one.
 */
#include "engine/pdf/pdf_dictionary.h"

#include <charconv>
#include <cstring>

#include "engine/pdf/pdf_part_collection.h"
#include "engine/pdf/pdf_part_factory.h"
#include "engine/pdf/pdf_util.h"
#include "engine/pdf/pdf_value.h"
#include "trimora/pdf_array.h"
#include "trimora/pdf_document.h"
#include "trimora/pdf_object.h"

// One key/value pair of a dictionary text.
struct PdfDictEntry {
    const char* keySlash = nullptr;  // the key's "/"
    const char* keyEnd = nullptr;  // just after the key's name
    const char* valueBegin = nullptr;  // the value's first byte (a name's "/")
    const char* textBegin = nullptr;  // the value's text (after a name's "/")
    const char* textEnd = nullptr;  // its end (trailing white space and comments excluded)
    const char* runEnd = nullptr;  // end of what a new value replaces (white space after a bare value too)
    int kind = kPdfValueBare;  // dictionary, array, string or bare
    bool isName = false;

    // The raw bytes as written: an escape such as #20 is not decoded, so a key matches only when
    // it is spelled the same way.
    std::string_view Key() const noexcept { return {keySlash + 1, static_cast<size_t>(keyEnd - keySlash - 1)}; }
    // For "/Type /Page" this is "Page", for "/Kids [1 0 R]" it is "[1 0 R]" with its brackets, and
    // for a key without a value it is empty.
    std::string_view Text() const noexcept { return {textBegin, static_cast<size_t>(textEnd - textBegin)}; }
    bool IsReference() const noexcept { return kind == kPdfValueBare && !isName && PdfIsReferenceText(Text()); }
};

namespace {

// Longest chain of references followed while reading a number.
constexpr int kMaxReferenceHops = 16;

// The pair walk: after "<<", a name token in key position is a key and the value after it is
// skipped whole (compound values to their closing delimiter, bare values to the next
// delimiter), so neither a name value nor anything inside a nested value or a string is ever
// taken for a key. Other tokens in key position are passed over.
class PairWalk {
public:
    // With a null text, or one that does not open with "<<", m_p stays null and the first Next
    // returns false. Callers can therefore walk an empty part without checking it first.
    PairWalk(const char* text, const char* end) noexcept : m_end(end)
    {
        if (!text)
            return;
        const PdfToken open = PdfNextToken(PdfSkipWhiteSpaceAndCommentBytes(text, end), end);
        if (open.kind == PdfTokenKind::DictOpen)
            m_p = open.end;
    }

    bool Next(PdfDictEntry& entry) noexcept
    {
        while (m_p) {
            const PdfToken token = PdfNextToken(m_p, m_end);
            switch (token.kind) {
            case PdfTokenKind::End:
            // Clearing m_p makes the end final: later calls return false without reading past the
            // closing ">>".
            case PdfTokenKind::DictClose: m_p = nullptr; return false;
            case PdfTokenKind::Name:
                ReadEntry(token, entry);
                // The walk resumes behind the whole run, not just behind the text, so leftovers of
                // a bare value are not read as tokens in key position.
                m_p = entry.runEnd;
                return true;
            case PdfTokenKind::DictOpen:
            // A compound value without a key is skipped in one step; stepping over its opening
            // delimiter alone would turn the names inside it into keys.
            case PdfTokenKind::ArrayOpen: m_p = PdfScanValue(token.begin, m_end).end; break;
            default: m_p = token.end; break;
            }
        }
        return false;
    }

    // The next entry with the key, or false.
    bool NextWithKey(std::string_view key, PdfDictEntry& entry) noexcept
    {
        while (Next(entry))
            if (entry.Key() == key)
                return true;
        return false;
    }

private:
    // For "/Type /Page /Count 3>>" the first entry has its value at "/Page", the text "Page" and a
    // run that ends at "/Count"; the second has the text "3" and a run that ends at ">>".
    void ReadEntry(const PdfToken& name, PdfDictEntry& entry) const noexcept
    {
        entry = PdfDictEntry();
        entry.keySlash = name.begin;
        entry.keyEnd = name.end;
        const PdfValueExtent value = PdfScanValue(name.end, m_end);
        // All value pointers start at the same place, so a key without a value keeps an empty text
        // there, and a new value can still be spliced in between keyEnd and runEnd.
        entry.valueBegin = entry.textBegin = entry.textEnd = entry.runEnd = value.begin;
        entry.kind = value.kind;
        if (value.kind != kPdfValueBare) {
            entry.textEnd = entry.runEnd = value.end;
            return;
        }
        const PdfToken token = PdfNextToken(value.begin, m_end);
        if (token.kind == PdfTokenKind::Name) {
            entry.isName = true;
            entry.textBegin = token.begin + 1;
            entry.textEnd = token.end;
            // The scan starts behind the slash, because the slash is itself a delimiter and would
            // end the run at once. The text end is already known from the token, hence the null
            // argument.
            entry.runEnd = PdfBareRunEnd(entry.textBegin, m_end, nullptr);
        } else if (token.kind == PdfTokenKind::Regular) {
            entry.runEnd = PdfBareRunEnd(token.begin, m_end, &entry.textEnd);
        }
        // Anything else (">>", a stray delimiter, the end): the key has no value.
    }

    const char* m_p = nullptr;
    const char* m_end;
};

// Keys are passed without their slash. A space or a delimiter would end the name early and change
// how the rest of the dictionary reads, so "Type" is accepted while "/Type", "My Key" and the
// empty key are refused.
bool IsValidKey(const char* key) noexcept
{
    if (!key || !*key)
        return false;
    for (const char* p = key; *p; ++p)
        if (!IsPdfRegular(static_cast<unsigned char>(*p)))
            return false;
    return true;
}

// A negative length means text that ends at its first NUL; a null text then counts as empty.
size_t LengthOf(const char* text, int32_t length) noexcept
{
    return length < 0 ? (text ? std::strlen(text) : 0) : static_cast<size_t>(length);
}

// Folds only the ASCII letters, whatever the locale; bytes above 0x7F compare exactly.
constexpr unsigned char Fold(unsigned char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool EqualText(std::string_view a, std::string_view b, bool ignoreCase) noexcept
{
    if (a.size() != b.size())
        return false;
    if (!ignoreCase)
        return a == b;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(static_cast<unsigned char>(a[i])) != Fold(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// The view borrows from data, which must not be null and must outlive it.
std::string_view DataText(IMemoryData* data) noexcept
{
    return {static_cast<const char*>(data->GetConstData()), data->GetSize()};
}

}  // namespace

HRESULT CPdfDictionary::SetText(INT64 offset, const char* text, int32_t length, IMemoryData* owner, bool byReference)
{
    // Clearing comes before the checks, so a refused text also discards what the part held before.
    Clear();
    // Only -1 asks for the length to be measured; other negative lengths are refused below.
    if (length == -1)
        length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
    if (length < 0 || (!text && length > 0))
        return E_INVALIDARG;
    if (!text)
        return TRIMORA_E_UNKNOWN_FORMAT;
    int kind = kPdfValueBare;
    // Whether the closing ">>" was found is not asked here. An unclosed dictionary is thus not
    // turned away for that reason, while SetValueText and AddValueText check it themselves before
    // they edit.
    const char* valueEnd = CPdfUtil::PdfFindValueEnd(text, text + length, &kind);
    if (kind != kPdfValueDictionary)
        return TRIMORA_E_UNKNOWN_FORMAT;
    return SetTextRange(offset, text, static_cast<int32_t>(valueEnd - text), owner, byReference);
}

// A compound value is handed over from its first byte with the end of the whole dictionary text as
// the limit, and the factory finds where it closes. A bare value is bounded exactly, so a name
// arrives without its slash.
HRESULT CPdfDictionary::ValuePart(const PdfDictEntry& entry, IPdfPartBase** out)
{
    if (entry.kind != kPdfValueBare)
        return NewPdfValuePart(entry.valueBegin, this, TextEnd(), out, nullptr);
    return NewPdfValueOver(entry.textBegin, entry.textEnd, this, out);
}

// Occurrence counts the entries with this key from 0, and a negative one acts like 0. S_FALSE
// means that the reference could not be resolved and *out holds the reference itself.
HRESULT CPdfDictionary::GetValue(const char* key, IPdfPartBase** out, IPdfDocument* document, int32_t occurrence,
                                 bool resolveToValue)
{
    if (out)
        *out = nullptr;
    if (!key)
        return E_INVALIDARG;
    PairWalk walk(GetText(), TextEnd());
    PdfDictEntry entry;
    int32_t passed = 0;
    for (;;) {
        if (!walk.NextWithKey(key, entry))
            return TRIMORA_E_NOT_FOUND;
        // For occurrence 1 the first match compares 0 >= 1 and goes on, and the second compares 1
        // >= 1 and stops.
        if (passed++ >= occurrence)
            break;
    }
    // Made before the reference is followed, because it is also what the caller gets when that
    // fails.
    ComPtr<IPdfPartBase> part;
    HRESULT hr = ValuePart(entry, part.Put());
    if (FAILED(hr))
        return hr;
    if (!document || !entry.IsReference()) {
        if (out)
            *out = part.Detach();
        return S_OK;
    }
    const std::string_view reference = entry.Text();
    ComPtr<IPdfObject> object;
    if (FAILED(
            document->GetObjectByReference(reference.data(), static_cast<int32_t>(reference.size()), object.Put()))) {
        if (out)
            *out = part.Detach();
        return S_FALSE;
    }
    // Success without an object is possible: CPdfDocument answers S_FALSE for a number it does not
    // know. The result is then S_OK with *out left null, so callers must test the pointer too.
    if (!object || !out)
        return S_OK;
    // GetValuePart gives a raw pointer; object stays in scope until HandOut has dealt with it.
    IPdfPartBase* resolved = resolveToValue ? object->GetValuePart() : static_cast<IPdfPartBase*>(object.Get());
    return HandOut(resolved, out);
}

INT64 CPdfDictionary::GetInteger(const char* key, INT64 defaultValue, bool* usedDefault, IPdfDocument* document,
                                 int32_t occurrence)
{
    if (usedDefault)
        *usedDefault = true;
    if (!key)
        return defaultValue;
    PairWalk walk(GetText(), TextEnd());
    PdfDictEntry entry;
    for (int32_t passed = 0;; ++passed) {
        if (!walk.NextWithKey(key, entry))
            return defaultValue;
        if (passed >= occurrence)
            break;
    }
    if (entry.kind != kPdfValueBare)
        return defaultValue;
    if (!entry.IsReference())
        return PdfReadInteger64(entry.Text(), defaultValue, usedDefault);

    // A reference counts only when it resolves to a number; its object number never does.
    if (!document)
        return defaultValue;
    std::string_view reference = entry.Text();
    ComPtr<IPdfObject> holder;  // keeps the text that reference points into alive
    int32_t visited[kMaxReferenceHops];
    // Follows a chain of references hop by hop. If object 5 holds "6 0 R" and object 6 holds "5 0
    // R", the third hop meets number 5 again and returns the default. A number in the sixteenth
    // object is still read; sixteen objects that all hold references end in the default.
    for (int hop = 0; hop < kMaxReferenceHops; ++hop) {
        ComPtr<IPdfObject> object;
        if (FAILED(document->GetObjectByReference(reference.data(), static_cast<int32_t>(reference.size()),
                                                  object.Put())) ||
            !object)
            return defaultValue;
        const int32_t number = object->GetObjectNumber();
        for (int i = 0; i < hop; ++i)
            if (visited[i] == number)
                return defaultValue;
        visited[hop] = number;

        ComPtr<IPdfValue> scalar;
        IPdfPartBase* value = object->GetValuePart();
        if (!value || FAILED(value->QueryInterface(IID_IPdfValue, scalar.PutVoid())) || !scalar)
            return object->GetIntegerValue(defaultValue, nullptr);
        const char* text = scalar->GetConstText();
        const std::string_view valueText = text ? std::string_view(text, scalar->GetDataLength()) : std::string_view();
        if (!PdfIsReferenceText(valueText))
            return scalar->GetInteger64(defaultValue, usedDefault);
        // The order matters: reference moves to the new text first, and only then does the
        // assignment to holder release the object that the old reference pointed into.
        reference = valueText;
        holder = std::move(object);
    }
    return defaultValue;
}

// A null out turns this into a pure count. Both results are written only at the end, so a failure
// midway leaves *count at 0 and *out null.
HRESULT CPdfDictionary::GetValues(const char* key, IPdfPartCollection** out, IPdfDocument* document, int32_t* count)
{
    if (count)
        *count = 0;
    if (out)
        *out = nullptr;
    if (!key)
        return E_INVALIDARG;
    ComPtr<IPdfPartCollection> values;
    if (out) {
        values = NewPdfPartCollection();
        if (!values)
            return E_OUTOFMEMORY;
    }
    int32_t found = 0;
    PairWalk walk(GetText(), TextEnd());
    PdfDictEntry entry;
    while (walk.NextWithKey(key, entry)) {
        ++found;
        if (!values)
            continue;
        ComPtr<IPdfPartBase> part;
        const HRESULT hr = ValuePart(entry, part.Put());
        if (FAILED(hr))
            return hr;
        // When the look-up fails, the reference itself stays in the list. When it succeeds without
        // an object, part becomes null, whereas GetKeyValues keeps the reference in that case.
        if (document && entry.IsReference()) {
            const std::string_view reference = entry.Text();
            ComPtr<IPdfObject> object;
            if (SUCCEEDED(document->GetObjectByReference(reference.data(), static_cast<int32_t>(reference.size()),
                                                         object.Put())))
                part = object ? static_cast<IPdfPartBase*>(object.Get()) : nullptr;
        }
        if (values->Insert(part.Get(), -1, 0, nullptr) < 0)
            return E_OUTOFMEMORY;
    }
    if (count)
        *count = found;
    if (out)
        *out = values.Detach();
    return S_OK;
}

HRESULT CPdfDictionary::GetKeyValues(IPdfKeyValueCollection** out, IPdfDocument* document, int32_t* count)
{
    if (count)
        *count = 0;
    if (out)
        *out = nullptr;
    // A part without text is an error here, while GetValues treats it as a dictionary with no
    // matches.
    if (!GetText())
        return E_FAIL;
    ComPtr<IPdfKeyValueCollection> entries;
    if (out) {
        entries = NewPdfKeyValueCollection();
        if (!entries)
            return E_OUTOFMEMORY;
    }
    int32_t found = 0;
    PairWalk walk(GetText(), TextEnd());
    PdfDictEntry entry;
    while (walk.Next(entry)) {
        ++found;
        if (!entries)
            continue;
        ComPtr<IPdfPartBase> part;
        const HRESULT hr = ValuePart(entry, part.Put());
        if (FAILED(hr))
            return hr;
        // The reference is replaced only when an object really came back, so a key whose target is
        // missing still shows what it refers to.
        if (document && entry.IsReference()) {
            const std::string_view reference = entry.Text();
            ComPtr<IPdfObject> object;
            if (SUCCEEDED(document->GetObjectByReference(reference.data(), static_cast<int32_t>(reference.size()),
                                                         object.Put())) &&
                object)
                part = static_cast<IPdfPartBase*>(object.Get());
        }
        ComPtr<IPdfKeyValue> keyValue = NewPdfKeyValue(entry.Key(), part.Get());
        if (!keyValue || entries->Insert(keyValue.Get(), -1, 0, nullptr) < 0)
            return E_OUTOFMEMORY;
    }
    if (count)
        *count = found;
    if (out)
        *out = entries.Detach();
    return S_OK;
}

// S_FALSE is a success code as well, so the answer has to be compared with S_OK rather than tested
// with SUCCEEDED.
HRESULT CPdfDictionary::HasKey(const char* key)
{
    if (!key)
        return E_INVALIDARG;
    PairWalk walk(GetText(), TextEnd());
    PdfDictEntry entry;
    return walk.NextWithKey(key, entry) ? S_OK : S_FALSE;
}

// Every entry with the key gets its chance, so a later duplicate can match where the first did
// not. The name is given without its slash, since ValuePart passes on only the text behind it.
HRESULT CPdfDictionary::FindName(const char* key, const char* name, IPdfDocument* document, bool inArrays)
{
    if (!key || !name)
        return E_INVALIDARG;
    const std::string_view wanted(name);
    PairWalk walk(GetText(), TextEnd());
    PdfDictEntry entry;
    while (walk.NextWithKey(key, entry)) {
        ComPtr<IPdfPartBase> part;
        HRESULT hr = ValuePart(entry, part.Put());
        if (FAILED(hr))
            return hr;
        ComPtr<IPdfObject> object;  // holds the resolved value's text
        if (document && entry.IsReference()) {
            const std::string_view reference = entry.Text();
            if (SUCCEEDED(document->GetObjectByReference(reference.data(), static_cast<int32_t>(reference.size()),
                                                         object.Put())) &&
                object)
                part = object->GetValuePart();
        }
        // A resolved object may have no value part; the search then goes on with the next
        // duplicate.
        if (!part)
            continue;
        ComPtr<IPdfValue> scalar;
        if (SUCCEEDED(part->QueryInterface(IID_IPdfValue, scalar.PutVoid())) && scalar) {
            ComPtr<IMemoryData> text;
            if (scalar->GetString(text.Put(), 0, 0) >= 0 && text && DataText(text.Get()) == wanted)
                return S_OK;
            continue;
        }
        ComPtr<IPdfArray> array;
        if (inArrays && SUCCEEDED(part->QueryInterface(IID_IPdfArray, array.PutVoid())) && array &&
            array->FindItemName(name, -1, nullptr, 1) >= 0)
            return S_OK;
    }
    return S_FALSE;
}

// Looks at single values only: for "/Filter [/FlateDecode]" it does not find FlateDecode, while
// ContainsName also searches the array.
HRESULT CPdfDictionary::IsNameValue(const char* key, const char* name, IPdfDocument* document)
{
    return FindName(key, name, document, false);
}

HRESULT CPdfDictionary::ContainsName(const char* key, const char* name, IPdfDocument* document)
{
    return FindName(key, name, document, true);
}

// Replaces the bytes from "from" up to "to" with the pieces in order; equal pointers make it an
// insertion. Both must point into the current text. In "<</A 1>>", replacing offsets 4 to 6 with "
// " and "25" keeps 4 bytes before and 2 after, which gives the 9 bytes "<</A 25>>".
HRESULT CPdfDictionary::Splice(const char* from, const char* to, std::initializer_list<std::string_view> pieces)
{
    const char* text = GetText();
    const size_t before = static_cast<size_t>(from - text);
    const size_t after = static_cast<size_t>(TextEnd() - to);
    size_t size = before + after;
    for (std::string_view piece : pieces)
        size += piece.size();
    // Tested on the full size_t sum, before it is narrowed to UINT.
    if (size >= kWholeText)
        return E_OUTOFMEMORY;
    ComPtr<IMemoryData> spliced;
    NewMemoryData(spliced, nullptr, 0, static_cast<UINT>(size));
    if (!spliced)
        return E_OUTOFMEMORY;
    char* out = static_cast<char*>(spliced->GetData());
    const auto put = [&out](const char* p, size_t n) {
        // An empty piece can have a null pointer, which memcpy must not be given even for zero
        // bytes.
        if (n)
            std::memcpy(out, p, n);
        out += n;
    };
    put(text, before);
    for (std::string_view piece : pieces)
        put(piece.data(), piece.size());
    put(to, after);
    // The old text is given up only after everything is copied, so the pieces may point into it,
    // and a failure above leaves the dictionary unchanged.
    TakeSplice(spliced);
    return S_OK;
}

// Returns S_OK when the key was new and S_FALSE when an old value was replaced. A null separator
// puts the value directly behind the key. That suits "[1]" or "/Page", which begin with a
// delimiter, but "/Count" followed by "3" would read as the name Count3.
HRESULT CPdfDictionary::SetValueText(const char* key, const char* text, int32_t length, const char* separator)
{
    if (!GetText())
        return TRIMORA_E_UNKNOWN_FORMAT;
    if (!IsValidKey(key) || !text || length < -1)
        return E_INVALIDARG;
    int kind = kPdfValueBare;
    bool closed = false;
    CPdfUtil::PdfFindValueEnd(GetText(), TextEnd(), &kind, &closed);
    if (kind != kPdfValueDictionary || !closed)
        return TRIMORA_E_UNKNOWN_FORMAT;

    PairWalk walk(GetText(), TextEnd());
    PdfDictEntry entry;
    if (!walk.NextWithKey(key, entry))
        return AddValueText(key, text, length, separator);
    // The cut starts right behind the key, so the old spacing goes with the old value: setting A
    // to 7 with a " " separator turns "<</A 1 /B 2>>" into "<</A 7/B 2>>".
    const HRESULT hr = Splice(
        entry.keyEnd, entry.runEnd,
        {separator ? std::string_view(separator) : std::string_view(), std::string_view(text, LengthOf(text, length))});
    return FAILED(hr) ? hr : S_FALSE;
}

HRESULT CPdfDictionary::SetInteger(const char* key, INT64 value, const char* separator)
{
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room. It writes no terminator, hence the explicit length.
    char digits[64];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return SetValueText(key, digits, static_cast<int32_t>(result.ptr - digits), separator);
}

HRESULT CPdfDictionary::PutFetchedText(const char* key, HRESULT fetched, IMemoryData* text, const char* separator,
                                       PutText put)
{
    if (FAILED(fetched))
        return fetched;
    if (!text)
        return E_FAIL;
    const std::string_view value = DataText(text);
    // value borrows from text, which the caller's ComPtr keeps alive during the call; the size
    // goes along, so no terminator is needed.
    return (this->*put)(key, value.data(), static_cast<int32_t>(value.size()), separator);
}

// Only the reference text is stored. The object is not entered in a document's list here.
HRESULT CPdfDictionary::SetReference(const char* key, IPdfObject* object, const char* separator)
{
    if (!object)
        return E_INVALIDARG;
    ComPtr<IMemoryData> text;
    const HRESULT hr = object->GetReferenceText(text.Put());
    return PutFetchedText(key, hr, text.Get(), separator, &CPdfDictionary::SetValueText);
}

// Takes the part's text as it is now; later changes to the part do not reach the dictionary.
HRESULT CPdfDictionary::SetPartValue(const char* key, IPdfPartBase* part, const char* separator)
{
    if (!part)
        return E_INVALIDARG;
    ComPtr<IMemoryData> text;
    const HRESULT hr = part->GetTextData(text.Put());
    return PutFetchedText(key, hr, text.Get(), separator, &CPdfDictionary::SetValueText);
}

// Unlike SetPartValue this does not look for the key, so the dictionary may end up with it twice.
HRESULT CPdfDictionary::AddPartValue(const char* key, IPdfPartBase* part, const char* separator)
{
    if (!part)
        return E_INVALIDARG;
    ComPtr<IMemoryData> text;
    const HRESULT hr = part->GetTextData(text.Put());
    return PutFetchedText(key, hr, text.Get(), separator, &CPdfDictionary::AddValueText);
}

// Appends without looking for the key. If it is already present, look-ups for occurrence 0 keep
// finding the older entry.
HRESULT CPdfDictionary::AddValueText(const char* key, const char* text, int32_t length, const char* separator)
{
    if (!IsValidKey(key) || !text || length < -1)
        return E_INVALIDARG;
    if (!GetText())
        return TRIMORA_E_UNKNOWN_FORMAT;
    // The entry goes in front of the closing ">>", which must be there.
    int kind = kPdfValueBare;
    bool closed = false;
    const char* valueEnd = CPdfUtil::PdfFindValueEnd(GetText(), TextEnd(), &kind, &closed);
    // Four bytes is the length of "<<>>", the shortest text in which the last two bytes are not
    // part of the opening delimiter.
    if (kind != kPdfValueDictionary || !closed || valueEnd - GetText() < 4 || std::memcmp(valueEnd - 2, ">>", 2) != 0)
        return TRIMORA_E_UNKNOWN_FORMAT;
    const char* at = valueEnd - 2;
    // Adding B with "[2]" and no separator to "<</A 1>>" inserts at offset 6 and gives "<</A
    // 1/B[2]>>".
    return Splice(at, at,
                  {"/", key, separator ? std::string_view(separator) : std::string_view(),
                   std::string_view(text, LengthOf(text, length))});
}

// A null value removes every entry with the key; otherwise only those whose text matches go, with
// a name given without its slash and a compound value with its delimiters. S_FALSE means that
// nothing matched.
HRESULT CPdfDictionary::RemoveKey(const char* key, const char* value, int32_t valueLength, bool ignoreCase)
{
    if (!key || valueLength < -1)
        return E_INVALIDARG;
    const std::string_view wanted = value ? std::string_view(value, LengthOf(value, valueLength)) : std::string_view();
    const char* end = TextEnd();
    // Calls cut(from, to) for every entry to remove, in text order.
    const auto forEachCut = [&](auto cut) {
        PairWalk walk(GetText(), end);
        PdfDictEntry entry;
        while (walk.NextWithKey(key, entry)) {
            if (value && !EqualText(entry.Text(), wanted, ignoreCase))
                continue;
            // The white space and comments after the value go with it.
            const char* to = entry.kind == kPdfValueBare ? entry.runEnd : CPdfUtil::PdfSkipText(entry.runEnd, end);
            cut(entry.keySlash, to);
        }
    };
    size_t removed = 0;
    // The first pass only adds up the cuts, so that the new buffer can be allocated at its exact
    // size. Removing A from the 18 bytes "<</A 1 /B 2 /A 3>>" cuts 5 and 4 bytes and leaves the 9
    // bytes "<</B 2 >>".
    forEachCut([&](const char* from, const char* to) { removed += static_cast<size_t>(to - from); });
    if (removed == 0)
        return S_FALSE;

    ComPtr<IMemoryData> shortened;
    NewMemoryData(shortened, nullptr, 0, static_cast<UINT>(GetDataLength() - removed));
    if (!shortened)
        return E_OUTOFMEMORY;
    char* out = static_cast<char*>(shortened->GetData());
    const char* kept = GetText();
    // The second pass sees the same cuts, because the text has not changed in between. kept marks
    // the end of the last cut, and each call copies what lies between that and the next one.
    forEachCut([&](const char* from, const char* to) {
        std::memcpy(out, kept, static_cast<size_t>(from - kept));
        out += from - kept;
        kept = to;
    });
    // What follows the last cut, with the closing ">>", is still to be copied.
    std::memcpy(out, kept, static_cast<size_t>(end - kept));
    TakeSplice(shortened);
    return S_OK;
}
