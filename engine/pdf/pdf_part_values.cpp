/*
 * Reads dictionary entries and array items as final values, following indirect references through
 * the document, and turns scalar parts into names and numbers. WholeReferenceLength is the common
 * test for whether a part is still only a reference: FollowReference uses it to decide on another
 * hop, ResolvedValue to reject what could not be resolved. Failures come back as null, empty or
 * false, without an error code.
 */
#include "engine/pdf/pdf_part_values.h"

#include <cmath>

#include "engine/pdf/pdf_util.h"

// Only white space may follow the reference: "12 0 R " counts, "12 0 R 5" gives 0.
UINT WholeReferenceLength(IPdfPartBase* part)
{
    const char* text = part->GetConstText();
    const UINT length = part->GetDataLength();
    if (!text || length == 0)
        return 0;
    UINT consumed = 0;
    if (CPdfUtil::PdfParseReference(text, length, nullptr, &consumed) < 0)
        return 0;
    return CPdfUtil::PdfSkipSpace(text + consumed, text + length) == text + length ? consumed : 0;
}

namespace {

// Bounds reference cycles, such as an object whose value is a reference to itself. The eighth
// object looked up must hold a real value, or the chain fails.
constexpr int kMostReferenceHops = 8;

// Follows a chain of references from the text at [text, text + length) to a value.
bool FollowReference(const char* text, UINT length, IPdfDocument* document, ResolvedItem& out)
{
    for (int hop = 0; hop < kMostReferenceHops; ++hop) {
        ComPtr<IPdfObject> object;
        if (!document || FAILED(document->GetObjectByReference(text, static_cast<int32_t>(length), object.Put())) ||
            !object || !object->GetValuePart())
            return false;
        ComPtr<IPdfPartBase> value(object->GetValuePart());
        out.object = std::move(object);
        length = WholeReferenceLength(value.Get());
        if (length == 0) {
            out.value = std::move(value);
            return true;
        }
        // text points into the value's buffer, so it is read before the move, and out.value then
        // keeps that part alive for the next lookup.
        text = value->GetConstText();
        out.value = std::move(value);
    }
    return false;
}

}  // namespace

ComPtr<IPdfPartBase> ResolvedValue(IPdfDictionary* dictionary, const char* key, IPdfDocument* document) noexcept
{
    if (!dictionary)
        return {};
    ComPtr<IPdfPartBase> part;
    // Success codes other than S_OK also count as no value here.
    if (dictionary->GetValue(key, part.Put(), document, 0, true) != S_OK || !part)
        return {};
    if (WholeReferenceLength(part.Get()) != 0)
        return {};  // a reference that still stands: its object is unknown
    return part;
}

// The returned pointer is borrowed: it is valid only while holder keeps its reference. An indirect
// entry arrives as an object and is tried first; if that object has no dictionary, the result is
// null.
IPdfDictionary* ResolvedDictionary(IPdfDictionary* dictionary, const char* key, IPdfDocument* document,
                                   ComPtr<IPdfPartBase>& holder) noexcept
{
    if (!dictionary || FAILED(dictionary->GetValue(key, holder.Put(), document, 0, false)) || !holder)
        return nullptr;
    ComPtr<IPdfObject> object;
    if (SUCCEEDED(holder->QueryInterface(IID_IPdfObject, object.PutVoid())) && object)
        return object->GetDictionary();
    ComPtr<IPdfDictionary> direct;
    if (FAILED(holder->QueryInterface(IID_IPdfDictionary, direct.PutVoid())) || !direct)
        return nullptr;
    return direct.Get();  // holder keeps it alive
}

ComPtr<IPdfDictionary> DictionaryOfPart(IPdfPartBase* part) noexcept
{
    // An object answers for itself: if its value is no dictionary the result is null, and the
    // direct cast below is not tried.
    if (ComPtr<IPdfObject> object = PartAs<IPdfObject>(part))
        return ComPtr<IPdfDictionary>(object->GetDictionary());
    return PartAs<IPdfDictionary>(part);
}

std::string NameOfPart(IPdfPartBase* part)
{
    const ComPtr<IPdfValue> value = PartAs<IPdfValue>(part);
    if (!value || value->GetValueKind() != PDF_VALUE_OTHER)
        return {};
    char buffer[128] = {};
    const int32_t length = value->CopyValueTextA(buffer, sizeof buffer, 0, 0);
    // A text that fills the buffer is refused rather than cut short, so at most 127 characters are
    // accepted, including any slash.
    if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer)
        return {};
    std::string name(buffer, static_cast<size_t>(length));
    if (name.front() == '/')
        name.erase(0, 1);
    return name;
}

bool PartIsName(IPdfPartBase* part, std::string_view name)
{
    const std::string text = NameOfPart(part);
    // Empty means "not a name", so it matches nothing, not even an empty name.
    return !text.empty() && CPdfUtil::PdfNameEquals(text.data(), static_cast<UINT>(text.size()), name.data(),
                                                    static_cast<UINT>(name.size()));
}

// Fills items with one entry per value, in array order. One item that cannot be resolved fails the
// whole call, and items then holds just those before it.
bool ArrayItems(IPdfArray* array, IPdfDocument* document, size_t most, std::vector<ResolvedItem>& items)
{
    items.clear();
    if (!array)
        return false;
    const char* text = array->GetConstText();
    const char* end = text ? text + array->GetDataLength() : nullptr;
    for (int32_t index = 0;;) {
        UINT length = 0;
        int32_t kind = 0;
        const char* item = array->GetItemText(index, &length, &kind, 1);
        if (!item)
            return true;
        // Tested after the end of the array, so exactly most items succeed and only one more
        // fails.
        if (items.size() == most)
            return false;
        ResolvedItem resolved;
        UINT consumed = 0;
        // The parser gets the rest of the array, not just this item, since a reference spans three
        // items. In "[5 0 R 7]" index goes from 0 to 3, giving two entries.
        if (item >= text && item < end &&
            CPdfUtil::PdfParseReference(item, static_cast<UINT>(end - item), nullptr, &consumed) >= 0) {
            if (!FollowReference(item, consumed, document, resolved))
                return false;
            items.push_back(std::move(resolved));
            index += 3;
            continue;
        }
        if (FAILED(array->GetItemPart(index, resolved.value.Put(), &kind, 1)) || !resolved.value)
            return false;
        items.push_back(std::move(resolved));
        ++index;
    }
}

bool PartNumber(IPdfPartBase* part, double& value) noexcept
{
    const ComPtr<IPdfValue> number = PartAs<IPdfValue>(part);
    if (!number)
        return false;
    const int32_t kind = number->GetValueKind();
    if (kind != PDF_VALUE_INTEGER && kind != PDF_VALUE_REAL)
        return false;
    // Starts as true, so a number is accepted only if GetReal clears it; infinities and NaN are
    // refused too. value is meaningful only when the result is true.
    bool usedDefault = true;
    value = number->GetReal(0, &usedDefault);
    return !usedDefault && std::isfinite(value);
}
