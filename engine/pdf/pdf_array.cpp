/*
 * Reads and extends a PDF array directly on its text. Each lookup walks the items again from the
 * opening "[", and the text lookups return pointers into that text, so a result must be used
 * before the array changes. A step makes several neighbouring items count as one entry: with step
 * 3 the tokens of "5 0 R" form a single reference. The add methods all end in AddItemText, which
 * splices new text in before the closing "]". Object lookups cut a reference out of the text and
 * leave resolving it to the caller's document.
 */
#include "engine/pdf/pdf_array.h"

#include <charconv>
#include <cstring>
#include <new>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_part_collection.h"
#include "engine/pdf/pdf_part_factory.h"
#include "engine/pdf/pdf_util.h"
#include "engine/pdf/pdf_value.h"
#include "trimora/pdf_document.h"
#include "trimora/pdf_object.h"

namespace {

// A half-open byte range within the array's text. Nothing is copied and no terminating null
// follows, so the length is always end - begin.
struct Item {
    const char* begin = nullptr;
    const char* end = nullptr;
    int32_t kind = kPdfItemValue;
};

// The item walk: white space and comments between items are skipped, compound items and
// strings run to their closing delimiter, every bare token is one item. The walk ends at the
// closing "]" (close set), or without a close at the end of the text or a token that no item
// can begin with.
class ItemWalk {
public:
    // Null text, or text whose first token is not "[", leaves m_p null; the walk then yields no
    // items and HasBody is false.
    ItemWalk(const char* text, const char* end) noexcept : m_end(end)
    {
        if (!text)
            return;
        const PdfToken open = PdfNextToken(PdfSkipWhiteSpaceAndCommentBytes(text, end), end);
        if (open.kind == PdfTokenKind::ArrayOpen)
            m_p = open.end;
    }

    bool HasBody() const noexcept { return m_p != nullptr; }
    const char* Close() const noexcept { return m_close; }
    const char* End() const noexcept { return m_end; }
    // Lets a caller that has read beyond the current item, as for a whole reference, continue
    // after what it consumed. The position must lie within the walked text.
    void ResumeAt(const char* p) noexcept { m_p = p; }

    bool Next(Item& item) noexcept
    {
        if (!m_p)
            return false;
        const PdfValueExtent value = PdfScanValue(m_p, m_end);
        if (value.kind != kPdfValueBare) {
            // Strings are reported as plain values, so a caller that must tell them from numbers
            // has to look at the first byte.
            item = {value.begin, value.end, value.kind == kPdfValueString ? kPdfItemValue : value.kind};
            m_p = value.end;
            return true;
        }
        const PdfToken token = PdfNextToken(value.begin, m_end);
        switch (token.kind) {
        case PdfTokenKind::Regular:
        case PdfTokenKind::Name:
            item = {token.begin, token.end, kPdfItemValue};
            m_p = token.end;
            return true;
        case PdfTokenKind::ArrayClose: m_close = token.begin; [[fallthrough]];
        default: m_p = nullptr; return false;
        }
    }

private:
    // Null before a valid "[" and again once the walk has ended, which makes every further Next
    // return false.
    const char* m_p = nullptr;
    const char* m_end;
    const char* m_close = nullptr;
};

// Calls visit(group, start, end, kind) for every group of step items, and for a last partial
// group when the walk ended at "]"; visit returns false to stop.
template <class Visit>
void WalkGroups(const char* text, const char* end, int32_t step, Visit visit)
{
    // A step below 1 would divide by zero or never complete a group, so it counts as 1.
    if (step < 1)
        step = 1;
    ItemWalk walk(text, end);
    Item item;
    int64_t i = 0;
    int64_t group = 0;
    const char* start = nullptr;
    const char* last = nullptr;
    int32_t kind = 0;
    while (walk.Next(item)) {
        // The first item of a group sets its start and kind. With step 3, "[1 0 R 7]" gives group
        // 0 as "1 0 R" from items 0 to 2, then "7" as the partial group 1.
        if (i % step == 0) {
            start = item.begin;
            kind = item.kind;
        }
        last = item.end;
        if (i % step == step - 1) {
            if (!visit(group, start, last, kind))
                return;
            ++group;
            // Clearing start marks the group as delivered, so the check after the loop sees only a
            // partial group.
            start = nullptr;
        }
        ++i;
    }
    if (start && walk.Close())
        visit(group, start, last, kind);
}

// Folds ASCII letters only, independent of the locale; bytes from 0x80 up compare as they are.
constexpr unsigned char Fold(unsigned char c) noexcept
{
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

// A prefix test, not equality: "/fla" matches "/FlateDecode". A text of length 0 matches any item.
bool StartsWithFolded(const char* item, size_t itemLength, const char* text, size_t length) noexcept
{
    if (itemLength < length)
        return false;
    for (size_t i = 0; i < length; ++i)
        if (Fold(static_cast<unsigned char>(item[i])) != Fold(static_cast<unsigned char>(text[i])))
            return false;
    return true;
}

// A negative length means that text is null-terminated.
size_t LengthOf(const char* text, int32_t length) noexcept
{
    return length < 0 ? std::strlen(text) : static_cast<size_t>(length);
}

}  // namespace

// Puts the text just before the closing "]" whatever position says; position is only handed back
// as the result on success. Returns -1 for null text, a length below -1, or an array that is not
// closed.
int32_t CPdfArray::AddItemText(const char* text, int32_t length, int32_t position)
{
    if (!text || length < -1 || !GetText())
        return -1;
    const UINT itemLength = static_cast<UINT>(LengthOf(text, length));
    int kind = 0;
    bool closed = false;
    const char* valueEnd = CPdfUtil::PdfFindValueEnd(GetText(), TextEnd(), &kind, &closed);
    if (kind != kPdfValueArray || !closed)
        return -1;
    // valueEnd lies one past the "]", so this is the offset of the "]" itself: for "[1 2]" the end
    // is 5 and the insertion point 4.
    const UINT at = static_cast<UINT>(valueEnd - 1 - GetText());
    ComPtr<IMemoryData> spliced;
    if (!CPdfUtil::PdfInsertText(spliced, GetText(), GetDataLength(), at, text, itemLength,
                                 CPdfUtil::PdfItemInsertRoom(GetText(), at)))
        return -1;
    TakeSplice(spliced);
    return position;
}

int32_t CPdfArray::AddItemInteger(INT64 value, int32_t position)
{
    // The longest INT64, -9223372036854775808, takes 20 characters, so to_chars cannot run out of
    // room. It writes no terminating null, hence the explicit length below.
    char digits[32];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    return AddItemText(digits, static_cast<int32_t>(result.ptr - digits), position);
}

// Adds the part's text as it stands now; the part itself is not kept, so later changes to it do
// not go through this array.
int32_t CPdfArray::AddItemPart(IPdfPartBase* part, int32_t position)
{
    ComPtr<IMemoryData> text;
    if (!part || FAILED(part->GetTextData(text.Put())) || !text)
        return -1;
    return AddItemText(static_cast<const char*>(text->GetConstData()), static_cast<int32_t>(text->GetSize()), position);
}

int32_t CPdfArray::AddItemReference(IPdfObject* object, int32_t position)
{
    ComPtr<IMemoryData> text;
    if (!object || FAILED(object->GetReferenceText(text.Put())) || !text)
        return -1;
    return AddItemText(static_cast<const char*>(text->GetConstData()), static_cast<int32_t>(text->GetSize()), position);
}

// Compares only the last item of each group of step items and returns the group's index. In "[1 /A
// 2 /B]" with step 2, "/B" is item 3 and gives 3 / 2 = 1. Returns -1 when nothing matches.
int32_t CPdfArray::FindItemName(const char* name, int32_t length, int32_t* kind, int32_t step)
{
    if (kind)
        *kind = 0;
    if (!name)
        return -1;
    if (step < 1)
        step = 1;
    const UINT nameLength = static_cast<UINT>(LengthOf(name, length));
    ItemWalk walk(GetText(), TextEnd());
    Item item;
    for (int64_t j = 0, c = 0; walk.Next(item); ++j) {
        if (++c != step)
            continue;
        if (CPdfUtil::PdfNameEquals(item.begin, static_cast<UINT>(item.end - item.begin), name, nameLength)) {
            if (kind)
                *kind = item.kind;
            return static_cast<int32_t>(j / step);
        }
        c = 0;
    }
    return -1;
}

// Compares the last item of each group with text as a case-insensitive prefix. The result starts
// at the matching item, not at the start of its group, and runs on over the items that follow it.
const char* CPdfArray::FindItemText(const char* text, int32_t length, UINT* foundLength, int32_t, int32_t* kind,
                                    int32_t step)
{
    if (foundLength)
        *foundLength = 0;
    if (kind)
        *kind = 0;
    if (!text)
        return nullptr;
    if (step < 1)
        step = 1;
    const size_t textLength = LengthOf(text, length);
    ItemWalk walk(GetText(), TextEnd());
    Item item;
    const char* start = nullptr;
    int64_t c = 0;
    while (walk.Next(item)) {
        ++c;
        if (start) {
            // The matched item and the step - 1 items after it.
            if (c == step - 1) {
                *foundLength = static_cast<UINT>(item.end - start);
                return start;
            }
            continue;
        }
        if (c != step)
            continue;
        c = 0;
        if (!StartsWithFolded(item.begin, static_cast<size_t>(item.end - item.begin), text, textLength))
            continue;
        start = item.begin;
        if (kind)
            *kind = item.kind;
        // Without foundLength there is no end to look for. Returning here also guarantees that the
        // later writes through foundLength never meet a null pointer.
        if (!foundLength)
            return start;
        if (step == 1) {
            *foundLength = static_cast<UINT>(item.end - start);
            return start;
        }
    }
    // The array closed before step - 1 more items came, so the result runs up to the "]",
    // including white space before it: "/Foo 4 " with length 7 for "[1 2 /Foo 4 ]" and step 3.
    if (start && walk.Close()) {
        *foundLength = static_cast<UINT>(walk.Close() - start);
        return start;
    }
    return nullptr;
}

// Finds entry index by walking from the start and stops there. An incomplete last group counts as
// an entry if the array is closed. Returns null for a negative index or one past the end.
const char* CPdfArray::GetItemText(int32_t index, UINT* length, int32_t* kind, int32_t step)
{
    if (length)
        *length = 0;
    if (kind)
        *kind = 0;
    if (index < 0)
        return nullptr;
    const char* found = nullptr;
    WalkGroups(GetText(), TextEnd(), step, [&](int64_t group, const char* start, const char* end, int32_t itemKind) {
        if (group != index)
            return true;
        found = start;
        if (length)
            *length = static_cast<UINT>(end - start);
        if (kind)
            *kind = itemKind;
        return false;
    });
    return found;
}

HRESULT CPdfArray::GetItemPart(int32_t index, IPdfPartBase** out, int32_t* kind, int32_t step)
{
    if (out)
        *out = nullptr;
    UINT length = 0;
    const char* start = GetItemText(index, &length, kind, step);
    if (!start)
        return TRIMORA_E_NO_MORE_ITEMS;
    // A null out turns the call into a test for existence, with kind already filled in.
    if (!out)
        return S_OK;
    return NewPdfItemPart(start, this, start + length, out, nullptr, nullptr);
}

INT64 CPdfArray::GetItemInteger(int32_t index, INT64 defaultValue, bool* usedDefault)
{
    // Set before the lookup so that a missing item reports the default as used.
    if (usedDefault)
        *usedDefault = true;
    UINT length = 0;
    const char* start = GetItemText(index, &length, nullptr, 1);
    if (!start)
        return defaultValue;
    return PdfReadInteger64(std::string_view(start, length), defaultValue, usedDefault);
}

// Hands out the collection only when every entry became a part; the first failure stops the walk
// and its result is returned with out left null.
HRESULT CPdfArray::GetItems(IPdfPartCollection** out, int32_t step)
{
    if (!out)
        return S_OK;
    *out = nullptr;
    ComPtr<IPdfPartCollection> items = NewPdfPartCollection();
    if (!items)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    WalkGroups(GetText(), TextEnd(), step, [&](int64_t, const char* start, const char* end, int32_t) {
        ComPtr<IPdfPartBase> part;
        hr = NewPdfItemPart(start, this, end, part.Put(), nullptr, nullptr);
        if (SUCCEEDED(hr) && items->Insert(part.Get(), -1, 0, nullptr) < 0)
            hr = E_OUTOFMEMORY;
        return SUCCEEDED(hr);
    });
    if (FAILED(hr))
        return hr;
    *out = items.Detach();
    return S_OK;
}

HRESULT CPdfArray::GetItemObject(int32_t index, IPdfObject** out, IPdfDocument* document)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    UINT length = 0;
    // Index counts references of three tokens, not single items: in "[5 0 R 6 0 R]" index 1 is "6
    // 0 R".
    const char* start = GetItemText(index, &length, nullptr, 3);
    if (!start)
        return TRIMORA_E_NO_MORE_ITEMS;
    if (!document)
        return E_INVALIDARG;
    return document->GetObjectByReference(start, static_cast<int32_t>(length), out);
}

HRESULT CPdfArray::GetItemObjects(IPdfPartCollection** out, IPdfDocument* document)
{
    if (out)
        *out = nullptr;
    if (!out || !document)
        return E_INVALIDARG;
    struct Reference {
        const char* start;
        UINT length;
    };
    std::vector<Reference> references;
    // Growing the vector can throw, so the walk runs under the guard. The recorded pointers still
    // lead into the array's text, which must stay unchanged until the last reference is resolved.
    if (const HRESULT listed = GuardedCall([&] {
            WalkGroups(GetText(), TextEnd(), 3, [&](int64_t, const char* start, const char* end, int32_t) {
                references.push_back({start, static_cast<UINT>(end - start)});
                return true;
            });
            return S_OK;
        });
        FAILED(listed))
        return listed;
    ComPtr<IPdfPartCollection> objects = NewPdfPartCollection();
    if (!objects)
        return E_OUTOFMEMORY;
    for (const Reference& reference : references) {
        ComPtr<IPdfObject> object;
        // A reference that cannot be resolved is inserted as a null object rather than dropped or
        // ending the call.
        if (FAILED(
                document->GetObjectByReference(reference.start, static_cast<int32_t>(reference.length), object.Put())))
            object = nullptr;
        if (objects->Insert(object.Get(), -1, 0, nullptr) < 0)
            return E_OUTOFMEMORY;
    }
    const bool any = objects->GetCount() > 0;
    *out = objects.Detach();
    // An array without references still yields an empty collection, told apart by S_FALSE.
    return any ? S_OK : S_FALSE;
}

HRESULT CPdfArray::ResolveItem(const char* reference, UINT length, int32_t mode, IPdfDocument* document,
                               IPdfPartBase** out)
{
    ComPtr<IPdfObject> object;
    if (FAILED(document->GetObjectByReference(reference, static_cast<int32_t>(length), object.Put())) || !object)
        return E_FAIL;
    // Borrowed from object, which therefore has to stay alive until the value has been handed out.
    IPdfPartBase* value = object->GetValuePart();
    if (!value)
        return E_FAIL;
    const bool hasStream = object->GetStreamSize() != 0;
    // An object with a stream is handed out whole, since its value part alone would leave the
    // stream out of reach.
    if (mode == PDF_ITEM_PART_OR_OBJECT)
        return HandOut<IPdfPartBase>(hasStream ? static_cast<IPdfPartBase*>(object.Get()) : value, out);

    if (!hasStream) {
        ComPtr<IPdfValue> scalar;
        if (FAILED(value->QueryInterface(IID_IPdfValue, scalar.PutVoid())) || !scalar)
            return E_FAIL;
        return HandOut<IPdfPartBase>(scalar.Get(), out);
    }
    ComPtr<IMemoryData> data;
    HRESULT hr = object->CopyStreamData(data.Put(), nullptr);
    if (FAILED(hr))
        return hr;
    // SetText takes the length as int32_t, so larger data would not survive the cast below.
    if (!data || data->GetSize() > static_cast<UINT>(INT32_MAX))
        return E_FAIL;
    auto part = ComPtr<CPdfValue>::Adopt(NewObject<CPdfValue>());
    if (!part)
        return E_OUTOFMEMORY;
    hr = part->SetText(0, static_cast<const char*>(data->GetConstData()), static_cast<int32_t>(data->GetSize()),
                       data.Get(), true);
    if (FAILED(hr))
        return hr;
    *out = part.Detach();
    return S_OK;
}

// Walks to entry index while modes says how wide each entry is: an as-is entry is one item, the
// two other modes take a whole reference. With modes as-is, part-or-object, as-is, "[/XYZ 5 0 R
// 7]" has "/XYZ" at 0, "5 0 R" at 1 and "7" at 2. A bad entry before index therefore fails the
// call too.
HRESULT CPdfArray::GetItemPartOfType(int32_t index, IPdfPartBase** out, int32_t* kind, IPdfDocument* document,
                                     const int32_t* modes, int32_t modeCount)
{
    if (out)
        *out = nullptr;
    if (kind)
        *kind = 0;
    ItemWalk walk(GetText(), TextEnd());
    if (!walk.HasBody() || index < 0)
        return S_OK;
    const auto modeAt = [&](int32_t k) { return modes && k < modeCount ? modes[k] : PDF_ITEM_AS_IS; };

    Item item;
    for (int32_t k = 0; k <= index; ++k) {
        // The mode of the requested index decides here, not that of k: for "[1]" and index 3 the
        // walk ends at k = 1, but mode 3 is consulted.
        if (!walk.Next(item)) {
            // Past the last item: an empty value in the place of the closing "]".
            if (modeAt(index) == PDF_ITEM_SCALAR_OR_DATA)
                return E_FAIL;
            if (kind)
                *kind = kPdfItemValue;
            if (!out)
                return S_OK;
            const char* at = walk.Close() ? walk.Close() : TextEnd();
            return NewPdfValueOver(at, at, this, out);
        }
        // A name cannot begin a reference, so it is taken as is whatever its mode says.
        const bool isName = *item.begin == '/';
        int32_t mode = isName ? PDF_ITEM_AS_IS : modeAt(k);
        if (mode == PDF_ITEM_PART_OR_OBJECT && item.kind != kPdfItemValue)
            mode = PDF_ITEM_AS_IS;
        if (mode != PDF_ITEM_SCALAR_OR_DATA && mode != PDF_ITEM_PART_OR_OBJECT) {
            if (k < index)
                continue;
            if (kind)
                *kind = item.kind;
            return out ? NewPdfItemPart(item.begin, this, item.end, out, nullptr, nullptr) : S_OK;
        }
        // Only a bare token can begin a reference. Strings share the plain value kind, so their
        // opening "(" or "<" rules them out.
        if (item.kind != kPdfItemValue || *item.begin == '(' || *item.begin == '<')
            return E_FAIL;
        UINT consumed = 0;
        // The item covers just the object number, so parsing gets all the text from there on and
        // reports how much the reference used.
        if (CPdfUtil::PdfParseReference(item.begin, static_cast<UINT>(TextEnd() - item.begin), nullptr, &consumed) < 0)
            return E_FAIL;
        walk.ResumeAt(item.begin + consumed);
        if (k < index)
            continue;
        if (kind)
            *kind = kPdfItemValue;
        if (!out)
            return S_OK;
        // With no document to resolve it, the reference text itself becomes the value.
        if (!document)
            return NewPdfValueOver(item.begin, item.begin + consumed, this, out);
        return ResolveItem(item.begin, consumed, mode, document, out);
    }
    return S_OK;
}
