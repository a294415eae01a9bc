/*
 * Keeps the settings of one document item and readies its inner queue for a run. The settings come
 * in two forms: a single record in m_state, and a list in m_documentParams from which the run
 * picks a record for each picture by its type. ResolveSettings brings in the owner's list where
 * the item has none, and has to come before the run, which reads only the item's own list and is
 * refused without one. The list and its option flag share m_mutex, which is never held during a
 * call into m_state.
 */
#include "engine/slimming/office/office_document_item.h"

#include <cstring>
#include <utility>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/guarded_call.h"
#include "engine/slimming/items/inner_queue.h"
#include "engine/slimming/naming/default_name_changes.h"
#include "engine/slimming/office/office_document_factory.h"
#include "engine/slimming/queue/queue.h"
#include "engine/slimming/settings/item_xml.h"
#include "trimora/util.h"

namespace {

constexpr const IID* kOfficeInterfaces[] = {&IID_ITrimoraOfficeDocument, &IID_ITrimoraItem};

}  // namespace

CTrimoraOfficeDocument::CTrimoraOfficeDocument(ITrimoraQueue* owner, const char16_t* path,
                                               const char16_t* outputFileName, ComPtr<ITrimoraQueue> innerQueue)
    : CTrimoraItemT(owner, path, -1, outputFileName, nullptr), m_innerQueue(std::move(innerQueue))
{
    m_state.SetOutputFileSize(-1);
}

CTrimoraOfficeDocument::~CTrimoraOfficeDocument()
{
    {
        std::lock_guard lock(m_mutex);
        m_documentParams.Reset();
    }
    m_innerQueue.Reset();
}

std::span<const IID* const> CTrimoraOfficeDocument::AnsweredInterfaces() noexcept { return kOfficeInterfaces; }

HRESULT CTrimoraOfficeDocument::Cancel()
{
    // Only S_OK reaches the inner queue; any other result, S_FALSE included, is passed back with
    // the inner run left alone.
    const HRESULT hr = m_state.Cancel();
    // The picture being slimmed now stops, and so does the run of the others.
    if (hr == S_OK && m_innerQueue)
        CancelInnerRun(*m_innerQueue.Get());
    return hr;
}

HRESULT CTrimoraOfficeDocument::ClearSettings()
{
    SetParam(nullptr);
    SetFileNameChanges(nullptr);
    // A null list also turns m_documentOption back to true.
    SetDocumentTrimoraParams(nullptr);
    return S_OK;
}

HRESULT CTrimoraOfficeDocument::SetParamFromList(ITrimoraParams* list)
{
    const TrimoraDataType type = m_state.GetDataType();
    // Checked before anything is set, so an unsupported type leaves both the record and the list
    // as they were.
    if (type == DataTypeUnsupported)
        return E_FAIL;
    SetParam(list ? list->FindByType(type, true) : nullptr);
    SetDocumentTrimoraParams(list);
    return S_OK;
}

void CTrimoraOfficeDocument::GetDocumentParams(ITrimoraParams** params, bool fromOwner)
{
    if (!params)
        return;
    *params = nullptr;
    // With fromOwner the item's own list is skipped, and the owner is asked in the same way;
    // without an owner the result stays null.
    if (!fromOwner) {
        const ComPtr<ITrimoraParams> own = GetDocumentTrimoraParams();
        if (own) {
            own.CopyTo(params);
            return;
        }
    }
    if (const ComPtr<ITrimoraQueue> owner = m_state.GetOwner())
        owner->GetDocumentParams(params, true);
}

ComPtr<ITrimoraParams> CTrimoraOfficeDocument::GetDocumentTrimoraParams()
{
    std::lock_guard lock(m_mutex);
    return m_documentParams;
}

HRESULT CTrimoraOfficeDocument::SetDocumentTrimoraParams(ITrimoraParams* params)
{
    // After the swap this holds the previous list, so its release happens once m_mutex is free.
    ComPtr<ITrimoraParams> old(params);
    {
        std::lock_guard lock(m_mutex);
        std::swap(old, m_documentParams);
        m_documentOption = params == nullptr;
    }
    return m_state.UpdateFileNames(false, false);
}

bool CTrimoraOfficeDocument::GetDocumentOption()
{
    std::lock_guard lock(m_mutex);
    return m_documentOption;
}

void CTrimoraOfficeDocument::SetDocumentOption(bool option)
{
    std::lock_guard lock(m_mutex);
    m_documentOption = option;
}

HRESULT CTrimoraOfficeDocument::ResolveSettings(bool force)
{
    return GuardedCall(E_OUTOFMEMORY, [&]() -> HRESULT {
        ComPtr<ITrimoraParam> param;
        ComPtr<ITrimoraFileNameChanges> pair;
        m_state.GetEffectiveSettings(param.Put(), pair.Put(), force);
        ComPtr<ITrimoraParams> list;
        GetDocumentParams(list.Put(), force);
        if (param && param.Get() != m_state.GetParam().Get())
            SetParam(param.Get());
        // Without force this differs only when the item had no list: it adopts the owner's, and
        // m_documentOption becomes false.
        if (list && list.Get() != GetDocumentTrimoraParams().Get())
            SetDocumentTrimoraParams(list.Get());
        if (!m_state.GetParam() && list)
            SetParamFromList(list.Get());
        if (!m_state.GetFileNameChanges() && pair)
            SetFileNameChanges(pair.Get());
        // Under force the list has the last word: its record for the document's type replaces the
        // one set above. Without force this fills in only a record that is still absent.
        const ComPtr<ITrimoraParams> ownList = GetDocumentTrimoraParams();
        if ((force || !m_state.GetParam()) && ownList)
            SetParam(ownList->FindByType(m_state.GetDataType(), true));

        ITrimoraQueue* inner = m_innerQueue.Get();
        // Made before the inner queue is touched, so a failure here leaves that queue's settings
        // unchanged, though the item's own may already be updated.
        const ComPtr<ITrimoraFileNameChanges> imagePair = MakePackageImageNameChanges();
        if (!imagePair)
            return E_OUTOFMEMORY;
        // No list is needed here, since the run gives each picture its own record, sized for that
        // picture where it was measured.
        inner->SetTrimoraParams(nullptr);
        inner->SetFileNameChanges(imagePair.Get());
        inner->SetFolderFileNameChanges(imagePair.Get());
        inner->SetFolderFolderNameChanges(nullptr);
        if (const ComPtr<ITrimoraQueue> owner = m_state.GetOwner())
            CopyNotifyTarget(*owner.Get(), *inner);
        return S_OK;
    });
}

HRESULT CTrimoraOfficeDocument::SaveToNode(_xmlNode* element, DWORD flags)
{
    return SaveItemToNode(m_state, element, ClassName_TrimoraOfficeDocument, flags);
}

HRESULT CTrimoraOfficeDocument::IsElementName(const char* name)
{
    return name && std::strcmp(name, ClassName_TrimoraOfficeDocument) == 0 ? S_OK : E_FAIL;
}

ComPtr<ITrimoraItem> NewOfficeDocumentItem(ITrimoraQueue* owner, const char16_t* path,
                                           const char16_t* outputFileName) noexcept
{
    return GuardedCall(nullptr, [&]() -> ComPtr<ITrimoraItem> {
        // Borrowed from the item, which owns the object; use it only after the null check and
        // while item is alive.
        CTrimoraOfficeDocument* document = nullptr;
        ComPtr<ITrimoraItem> item = NewWithInnerQueue(document, owner, path, outputFileName);
        if (item)
            document->State().UpdateFileNames(false, false);
        return item;
    });
}

ComPtr<ITrimoraItem> NewEmptyOfficeDocumentItem() noexcept
{
    return GuardedCall(nullptr, [&]() -> ComPtr<ITrimoraItem> {
        CTrimoraOfficeDocument* document = nullptr;
        ComPtr<ITrimoraItem> item = NewWithInnerQueue(document, nullptr, nullptr, nullptr);
        if (item)
            MarkEmptyContainer(*document);
        return item;
    });
}

ComPtr<IUnknown> CTrimoraOfficeDocument::NewForText() { return ComPtr<IUnknown>(NewEmptyOfficeDocumentItem().Get()); }
