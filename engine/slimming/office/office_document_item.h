// CTrimoraOfficeDocument: the item of a Word, Excel or PowerPoint package. Its run unpacks the
// package into a private work folder, slims the pictures that the visited parts use as image
// items in its own inner queue (each at most at the largest size it is shown at), points every
// reference at a picture whose name changed, and packs the package again, used only when smaller.
#pragma once

#include <mutex>
#include <span>

#include "engine/slimming/items/item_template.h"
#include "trimora/office_document.h"

class CTrimoraOfficeDocument final : public CTrimoraItemT<CTrimoraOfficeDocument, ITrimoraOfficeDocument> {
public:
    CTrimoraOfficeDocument(ITrimoraQueue* owner, const char16_t* path, const char16_t* outputFileName,
                           ComPtr<ITrimoraQueue> innerQueue);
    ~CTrimoraOfficeDocument() override;

    static std::span<const IID* const> AnsweredInterfaces() noexcept;
    static ComPtr<IUnknown> NewForText();

    // --- ITrimoraItem operations the document replaces ---
    HRESULT Cancel() override;
    HRESULT ClearSettings() override;
    HRESULT SetParamFromList(ITrimoraParams* list) override;
    HRESULT ResolveSettings(bool force) override;

    // --- ITrimoraOfficeDocument ---
    void GetDocumentParams(ITrimoraParams** params, bool fromOwner) override;
    ComPtr<ITrimoraParams> GetDocumentTrimoraParams() override;
    HRESULT SetDocumentTrimoraParams(ITrimoraParams* params) override;
    bool GetDocumentOption() override;
    void SetDocumentOption(bool option) override;
    ITrimoraQueue* GetInnerQueue() override { return m_innerQueue.Get(); }

    // --- Persistence and processing ---
    HRESULT SaveToNode(_xmlNode* element, DWORD flags) override;
    HRESULT IsElementName(const char* name) override;
    HRESULT ProcessFile(ITrimoraQueue* queue, QueueProgress* progress, bool viaQueue) override;

    ItemState& State() noexcept { return m_state; }

private:
    ComPtr<ITrimoraQueue> m_innerQueue;
    std::mutex m_mutex;  // the members below
    ComPtr<ITrimoraParams> m_documentParams;
    bool m_documentOption = true;
};
