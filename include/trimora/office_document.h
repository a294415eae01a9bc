// Office document items: a Word, Excel or PowerPoint package (docx, xlsx, pptx and their macro
// variants) whose pictures are slimmed as image items in the item's own inner queue, each at most
// at the largest size a visited part shows it, before the package is packed again.
//
// The item's own document list (the records its pictures are slimmed with) is not part of its
// saved form.
#pragma once

#include "trimora/item.h"

struct ITrimoraQueue;

struct ITrimoraOfficeDocument : ITrimoraItem {
    static constexpr const IID& kIid = IID_ITrimoraOfficeDocument;

    // The item's own document list (unless fromOwner), else the owner's, made with its default
    // when the owner holds none. One reference or NULL.
    virtual void GetDocumentParams(ITrimoraParams** params, bool fromOwner) = 0;
    virtual ComPtr<ITrimoraParams> GetDocumentTrimoraParams() = 0;
    // Also recomputes the names; the option is true exactly when no list is held.
    virtual HRESULT SetDocumentTrimoraParams(ITrimoraParams* params) = 0;
    virtual bool GetDocumentOption() = 0;
    virtual void SetDocumentOption(bool option) = 0;
    // The queue that holds the image items of the last run; it lives as long as the item and is
    // never started. No reference added.
    virtual ITrimoraQueue* GetInnerQueue() = 0;

protected:
    ~ITrimoraOfficeDocument() = default;
};
