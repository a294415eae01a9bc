// CPdfContent and CPdfContentCollection: a page's content streams and their decoded data.
#pragma once

#include <span>

#include "engine/foundation/collection_impl.h"
#include "trimora/pdf_content.h"
#include "trimora/pdf_object.h"

class CPdfContent final : public CUnknownT<IPdfContent> {
public:
    explicit CPdfContent(IPdfObject* object) noexcept : m_object(object) {}

    // A stream object gives its decoded stream; an indirect array gives the decoded streams
    // of the objects its references name, joined with the separator. Items that name no
    // object or cannot be decoded are passed over.
    HRESULT GetData(IMemoryData** out, const char* separator, int32_t separatorLength) override;
    IPdfObject* GetObject() override { return m_object.Get(); }

    ~CPdfContent() override = default;

private:
    ComPtr<IPdfObject> m_object;  // may be null
};

class CPdfContentCollection final : public CCollectionImplBaseT<IPdfContentCollection, IPdfContent> {
public:
    HRESULT GetData(IMemoryData** out, const char* separator, int32_t separatorLength) override;
};

ComPtr<IPdfContent> NewPdfContent(IPdfObject* object) noexcept;
ComPtr<IPdfContentCollection> NewPdfContentCollection() noexcept;

// The pieces back to back with the separator between each two, in one buffer sized first.
// Null when the total does not fit in 32 bits or memory runs out.
ComPtr<IMemoryData> PdfJoinData(std::span<const ComPtr<IMemoryData>> pieces, const char* separator,
                                UINT separatorLength) noexcept;
