// Plain objects with large stream data are made from their text without that data, which stays
// in the source file until something asks for it: an image that is re-encoded from its rows,
// or an object copied unchanged into a saved file, never holds its whole stored stream.
//
// The object must come out exactly as its whole text would cut: its /Length must give data that
// lies inside the entry's bytes and is closed by "endstream" there; the text without the data
// must cut as an empty stream at the place the data begins. Anything else is read whole.
#include <algorithm>
#include <string>

#include "engine/foundation/memory_data.h"
#include "engine/pdf/pdf_document.h"
#include "engine/pdf/pdf_object.h"
#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_object_factory.h"
#include "engine/pdf/pdf_stream_data.h"

namespace {

// Stream data at least this large stays in the file.
constexpr UINT kLeftInFileLeast = 1u << 20;
// The dictionary and what follows the data are read apart; each is looked for this far.
constexpr UINT kHeadMost = 64 * 1024;
constexpr UINT kTailMost = 64 * 1024;

}  // namespace

HRESULT CPdfDocument::LoadLeavingStreamInFile(IPdfXRefEntry* entry, ComPtr<IPdfObject>& out)
{
    const INT64 offset = entry->GetOffset();
    const INT64 size = entry->GetSize();
    if (!m_source || size < INT64{kLeftInFileLeast} || offset + size > m_source->Size())
        return S_FALSE;

    // The head: header, dictionary and "stream" with its line end.
    const UINT headLength = static_cast<UINT>(std::min<INT64>(size, kHeadMost));
    if (FAILED(m_reader->LoadWindow(offset, headLength, kOriginStart)) || m_reader->GetWindowLength() != headLength ||
        !m_reader->GetWindowData())
        return S_FALSE;
    std::string text(reinterpret_cast<const char*>(m_reader->GetWindowData()), headLength);
    // A /Length reference is resolved through the document, which may move the reader's window.
    PdfDocumentResolver resolver(this, PdfCutObject(text.data(), text.data() + text.size()).objectNumber);
    const PdfObjectCut head = PdfCutObject(text.data(), text.data() + text.size(), &resolver);
    if (!head.hasStream || head.keyword.empty() || text.compare(head.keyword.begin, head.keyword.size(), "stream") != 0)
        return S_FALSE;
    const auto length = PdfDeclaredStreamLength(text.data(), head, &resolver);
    const INT64 dataAt = static_cast<INT64>(head.stream.begin);
    if (!length || *length < kLeftInFileLeast || *length > static_cast<uint64_t>(size - dataAt))
        return S_FALSE;

    // What follows the data, to the entry's end: it must close the stream.
    const INT64 dataEnd = dataAt + static_cast<INT64>(*length);
    const INT64 tailLength = size - dataEnd;
    if (tailLength > INT64{kTailMost})
        return S_FALSE;
    text.resize(static_cast<size_t>(dataAt));
    if (tailLength > 0) {
        if (FAILED(m_reader->LoadWindow(offset + dataEnd, static_cast<UINT>(tailLength), kOriginStart)) ||
            m_reader->GetWindowLength() != static_cast<UINT>(tailLength) || !m_reader->GetWindowData())
            return S_FALSE;
        text.append(reinterpret_cast<const char*>(m_reader->GetWindowData()), static_cast<size_t>(tailLength));
    }
    const char* tail = text.data() + dataAt;
    if (!PdfClosesStreamAt(tail, text.data() + text.size()))
        return S_FALSE;

    ComPtr<IMemoryData> owner;
    NewMemoryData(owner, text.data(), static_cast<UINT>(text.size()), static_cast<UINT>(text.size()));
    if (!owner)
        return E_OUTOFMEMORY;
    ComPtr<IPdfObject> object;
    if (const HRESULT hr = CreateObjectFromText(object.Put(), this, entry->GetPosition(),
                                                static_cast<const char*>(owner->GetConstData()),
                                                static_cast<int32_t>(owner->GetSize()), owner.Get(), 1);
        FAILED(hr) || !object)
        return FAILED(hr) ? hr : S_FALSE;
    auto* plain = dynamic_cast<CPdfObject*>(object.Get());
    if (!plain || plain->GetObjectNumber() != head.objectNumber ||
        FAILED(plain->LeaveStreamInFile(m_source, offset + dataAt, static_cast<UINT>(*length),
                                        static_cast<size_t>(dataAt))))
        return S_FALSE;
    out = std::move(object);
    return S_OK;
}
