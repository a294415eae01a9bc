// CPdfPartCollection: the ordered list of PDF parts, with selections by modification and by
// object.
#pragma once

#include "engine/foundation/collection_impl.h"
#include "trimora/pdf_part.h"

class CPdfPartCollection : public CCollectionImplBaseT_WithColl<IPdfPartCollection, IPdfPartBase> {
public:
    int32_t SelectModified(IPdfPartCollection** out) override;
    IPdfObject* FindObjectByNumber(int32_t objectNumber, int32_t* index) override;
    int32_t SelectByObjectStream(IPdfPartCollection** out, int32_t streamNumber) override;
    IPdfObject* GetObjectAt(int32_t index) override;
};

// A new empty collection; null when memory runs out.
ComPtr<IPdfPartCollection> NewPdfPartCollection() noexcept;
