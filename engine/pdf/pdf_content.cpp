/*
 * Gathers the decoded bytes of one content value, or of a list of contents, into a single memory
 * buffer. CPdfContent::GetData looks at the kind of value its object holds: for a dictionary it
 * hands the work to CopyStreamData, while an array is walked by ArrayStreamData and its pieces go
 * to PdfJoinData. The collection asks its items in turn with the same separator and joins their
 * results the same way. Both walks pass over parts that yield no data, so one unreadable stream
 * does not lose the rest.
 */
#include "engine/pdf/pdf_content.h"

#include <cstring>
#include <limits>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "engine/foundation/memory_data.h"
#include "trimora/pdf_array.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_document.h"
#include "trimora/result_codes.h"

namespace {

// 0 for no separator, its length up to the NUL for -1; false for any other negative length.
bool SeparatorLength(const char* separator, int32_t separatorLength, UINT& length) noexcept
{
    length = 0;
    // A null separator wins over the length given with it, so even -5 is accepted here and gives
    // 0.
    if (!separator)
        return true;
    if (separatorLength == -1) {
        const size_t n = std::strlen(separator);
        // Tested before the cast, since size_t can be wider than UINT and a cut length would copy
        // only part of the separator.
        if (n > std::numeric_limits<UINT>::max())
            return false;
        length = static_cast<UINT>(n);
        return true;
    }
    if (separatorLength < 0)
        return false;
    length = static_cast<UINT>(separatorLength);
    return true;
}

// The decoded streams of the objects an indirect array's references name, in array order.
// One walk over the array text, so that a long array costs linear time.
HRESULT ArrayStreamData(IPdfArray* array, IPdfDocument* document, std::vector<ComPtr<IMemoryData>>& pieces)
{
    ComPtr<IPdfPartCollection> items;
    if (FAILED(array->GetItems(items.Put(), 3)) || !items)
        return S_OK;  // no readable items: nothing held
    if (!document)
        return S_OK;
    const int32_t n = items->GetCount();
    for (int32_t i = 0; i < n; ++i) {
        IPdfPartBase* item = items->GetItem(i);
        // An item without text names nothing to look up. This and the failures below skip just the
        // one item, so later streams still count.
        if (!item || !item->GetConstText())
            continue;
        ComPtr<IPdfObject> object;
        if (FAILED(document->GetObjectByReference(item->GetConstText(), static_cast<int32_t>(item->GetDataLength()),
                                                  object.Put())) ||
            !object)
            continue;
        ComPtr<IMemoryData> data;
        if (FAILED(object->CopyStreamData(data.Put(), nullptr)) || !data)
            continue;
        pieces.push_back(std::move(data));
    }
    return S_OK;
}

}  // namespace

ComPtr<IMemoryData> PdfJoinData(std::span<const ComPtr<IMemoryData>> pieces, const char* separator,
                                UINT separatorLength) noexcept
{
    // Summed in 64 bits so that the range check sees the true total and not a wrapped one. A null
    // piece counts 0 bytes but keeps its separators: sizes 10, null and 5 with a one-byte
    // separator give 10 + 0 + 5 + 2 = 17.
    uint64_t total = 0;
    for (const ComPtr<IMemoryData>& piece : pieces)
        total += piece ? piece->GetSize() : 0;
    // Without the empty test, size() - 1 would wrap to a huge count when there are no pieces.
    if (!pieces.empty() && separator)
        total += static_cast<uint64_t>(pieces.size() - 1) * separatorLength;
    if (total > std::numeric_limits<UINT>::max())
        return nullptr;
    ComPtr<IMemoryData> joined;
    NewMemoryData(joined, nullptr, 0, static_cast<UINT>(total));
    if (!joined)
        return nullptr;
    BYTE* at = static_cast<BYTE*>(joined->GetData());
    // Must treat null pieces and separators just as the sum above did, or the copies would not
    // fill the buffer exactly.
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0 && separator && separatorLength) {
            std::memcpy(at, separator, separatorLength);
            at += separatorLength;
        }
        const UINT size = pieces[i] ? pieces[i]->GetSize() : 0;
        if (size) {
            std::memcpy(at, pieces[i]->GetConstData(), size);
            at += size;
        }
    }
    return joined;
}

// ---- CPdfContent ----

HRESULT CPdfContent::GetData(IMemoryData** out, const char* separator, int32_t separatorLength)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    IPdfPartBase* value = m_object ? m_object->GetValuePart() : nullptr;
    // S_FALSE leaves a null out yet passes SUCCEEDED, so callers have to test the pointer as well.
    if (!value)
        return S_FALSE;
    ComPtr<IPdfDictionary> dictionary;
    // Returns before the separator is examined, so the separator arguments have no effect on a
    // single stream.
    if (SUCCEEDED(value->QueryInterface(IID_IPdfDictionary, dictionary.PutVoid())) && dictionary)
        return m_object->CopyStreamData(out, nullptr);
    ComPtr<IPdfArray> array;
    if (FAILED(value->QueryInterface(IID_IPdfArray, array.PutVoid())) || !array)
        return TRIMORA_E_UNKNOWN_FORMAT;
    UINT length = 0;
    if (!SeparatorLength(separator, separatorLength, length))
        return E_INVALIDARG;
    return GuardedCall(E_OUTOFMEMORY, [&] {
        std::vector<ComPtr<IMemoryData>> pieces;
        ArrayStreamData(array.Get(), m_object->GetDocument(), pieces);
        if (pieces.empty())
            return S_FALSE;
        ComPtr<IMemoryData> joined = PdfJoinData(pieces, separator, length);
        if (!joined)
            return E_OUTOFMEMORY;
        *out = joined.Detach();
        return S_OK;
    });
}

// ---- CPdfContentCollection ----

HRESULT CPdfContentCollection::GetData(IMemoryData** out, const char* separator, int32_t separatorLength)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    UINT length = 0;
    // Checked once up front so that a bad length fails the whole call; met inside the loop, the
    // same error would merely drop array items.
    if (!SeparatorLength(separator, separatorLength, length))
        return E_INVALIDARG;
    return GuardedCall(E_OUTOFMEMORY, [&] {
        std::vector<ComPtr<IMemoryData>> pieces;
        const int32_t n = GetCount();
        for (int32_t i = 0; i < n; ++i) {
            IPdfContent* content = GetItem(i);
            ComPtr<IMemoryData> data;
            // The caller's own arguments are passed on, not the measured length, so an array item
            // puts the same separator between its inner streams. The test on data also drops items
            // that answered S_FALSE.
            if (!content || FAILED(content->GetData(data.Put(), separator, separatorLength)) || !data)
                continue;
            pieces.push_back(std::move(data));
        }
        // Unlike CPdfContent::GetData, a collection without data asks for a zero-byte buffer here
        // instead of returning S_FALSE.
        ComPtr<IMemoryData> joined = PdfJoinData(pieces, separator, length);
        if (!joined)
            return E_OUTOFMEMORY;
        *out = joined.Detach();
        return S_OK;
    });
}

ComPtr<IPdfContent> NewPdfContent(IPdfObject* object) noexcept
{
    return ComPtr<IPdfContent>::Adopt(NewObject<CPdfContent>(object));
}

ComPtr<IPdfContentCollection> NewPdfContentCollection() noexcept
{
    return ComPtr<IPdfContentCollection>::Adopt(NewObject<CPdfContentCollection>());
}
