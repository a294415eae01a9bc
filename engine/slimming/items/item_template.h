// The template that implements the item interface once for every kind of item (plain files,
// folders and archives, Office documents). Derived is the final class, I its interface
// (ITrimoraItem or an interface derived from it). A kind replaces ProcessFile with its own work.
//
// QueryInterface asks Derived::AnsweredInterfaces() which identifiers the primary pointer
// answers besides IUnknown; the default is I's own identifier alone. A kind whose interface
// derives from ITrimoraItem thus does not answer IID_ITrimoraItem: its own pointer serves as
// an item pointer. A kind that answers more hides AnsweredInterfaces with its own list.
#pragma once

#include <cstring>
#include <span>
#include <type_traits>

#include "engine/foundation/unknown_impl.h"
#include "engine/slimming/items/item_state.h"
#include "engine/slimming/settings/item_xml.h"
#include "engine/slimming/settings/persistence_interfaces.h"
#include "engine/slimming/settings/xml_attributes.h"
#include "trimora/queue.h"

// The per-file processing of one PDF or image: the plain item's work, and the default of the
// template. self is the item the events name.
// The text form's lines of item.
HRESULT WriteItemText(ITrimoraItem& item, KeyValueWriter& writer, DWORD flags);

HRESULT ProcessPlainFile(ITrimoraItem* self, ItemState& state, ITrimoraQueue* queue, QueueProgress* progress,
                         bool viaQueue) noexcept;

// What every engine item holds, reached from its interface pointer by dynamic_cast (a container
// that fails as a whole marks what its children did as lost).
class ItemStateOwner {
public:
    virtual ItemState& OwnState() noexcept = 0;

protected:
    ~ItemStateOwner() = default;
};

template <class Derived, class I>
class CTrimoraItemT : public CUnknownT<I>,
                      public CPersistence<Derived, ElementName_TrimoraItem>,
                      public ItemStateOwner {
    static_assert(std::is_base_of_v<ITrimoraItem, I>, "an item implements ITrimoraItem");

public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        if (iid == IID_IUnknown || AnswersWithPrimary(iid)) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        return this->AnswerPersistence(iid, out) ? S_OK : E_NOTIMPL;
    }
    ULONG AddRef() override { return CUnknownT<I>::AddRef(); }
    ULONG Release() override { return CUnknownT<I>::Release(); }

    bool MatchesPath(const char16_t* path, DWORD flags) override { return m_state.MatchesPath(path, flags); }
    // Without an owner there are neither settings nor anyone to tell: nothing happens.
    HRESULT Process(QueueProgress* progress) override
    {
        const ComPtr<ITrimoraQueue> owner = m_state.GetOwner();
        return owner ? ProcessFile(owner.Get(), progress, false) : E_UNEXPECTED;
    }
    HRESULT ProcessFor(ITrimoraQueue* queue, QueueProgress* progress) override
    {
        return queue ? ProcessFile(queue, progress, true) : E_INVALIDARG;
    }
    HRESULT Cancel() override { return m_state.Cancel(); }
    HRESULT ClearSettings() override { return m_state.ClearSettings(); }
    HRESULT SetParamFromList(ITrimoraParams* list) override { return m_state.SetParamFromList(list); }
    void GetEffectiveSettings(ITrimoraParam** param, ITrimoraFileNameChanges** pair, bool ownerOnly) override
    {
        m_state.GetEffectiveSettings(param, pair, ownerOnly);
    }
    HRESULT ResolveSettings(bool force) override { return m_state.ResolveSettings(force); }
    HRESULT UpdateFileNames(bool freeze, bool force) override { return m_state.UpdateFileNames(freeze, force); }
    HRESULT UpdateOutputFileSize(bool updateNames) override { return m_state.UpdateOutputFileSize(updateNames); }
    UINT GetStatusText(char16_t* buffer, UINT capacity) override { return m_state.GetStatusText(buffer, capacity); }
    void SetOwner(ITrimoraQueue* owner) override { m_state.SetOwner(owner); }
    ComPtr<ITrimoraQueue> GetOwner() override { return m_state.GetOwner(); }
    DWORD GetStatus() override { return m_state.GetStatus(); }
    void SetStatus(DWORD status) override { m_state.SetStatus(status); }
    HRESULT GetResultCode() override { return m_state.GetResultCode(); }
    void SetResultCode(HRESULT result) override { m_state.SetResultCode(result); }
    TrimoraDataType GetDataType() override { return m_state.GetDataType(); }
    void SetDataType(TrimoraDataType type) override { m_state.SetDataType(type); }
    TrimoraDataType GetNewDataType() override { return m_state.GetNewDataType(); }
    void SetNewDataType(TrimoraDataType type) override { m_state.SetNewDataType(type); }
    std::u16string GetOriginalFileName() override { return m_state.GetOriginalFileName(); }
    std::u16string GetOriginalNewFileName() override { return m_state.GetOriginalNewFileName(); }
    std::u16string GetOutputFileName() override { return m_state.GetOutputFileName(); }
    std::u16string GetOutputPath() override { return m_state.GetOutputPath(); }
    HRESULT SetOutputPath(const char16_t* folder) override { return m_state.SetOutputPath(folder); }
    INT64 GetOriginalFileSize() override { return m_state.GetOriginalFileSize(); }
    INT64 GetOutputFileSize() override { return m_state.GetOutputFileSize(); }
    void SetOutputFileSize(INT64 size) override { m_state.SetOutputFileSize(size); }
    ComPtr<ITrimoraParam> GetParam() override { return m_state.GetParam(); }
    ComPtr<ITrimoraFileNameChanges> GetFileNameChanges() override { return m_state.GetFileNameChanges(); }
    HRESULT SetParam(ITrimoraParam* param) override { return m_state.SetParam(param); }
    HRESULT SetFileNameChanges(ITrimoraFileNameChanges* pair) override { return m_state.SetFileNameChanges(pair); }
    bool GetDelayTrimoraParam() override { return m_state.GetDelayTrimoraParam(); }
    void SetDelayTrimoraParam(bool delay) override { m_state.SetDelayTrimoraParam(delay); }
    bool GetDelayFileNameChanges() override { return m_state.GetDelayFileNameChanges(); }
    void SetDelayFileNameChanges(bool delay) override { m_state.SetDelayFileNameChanges(delay); }
    uintptr_t GetUserValue() override { return m_state.GetUserValue(); }
    void SetUserValue(uintptr_t value) override { m_state.SetUserValue(value); }
    std::u16string GetFailureReason() override { return m_state.GetFailureReason(); }
    ItemState& OwnState() noexcept override { return m_state; }

    // "ClassName" is the element name (a kind with another class name writes its own over it).
    HRESULT SaveToNode(_xmlNode* element, DWORD flags) override
    {
        return SaveItemToNode(m_state, element, this->GetElementName(), flags);
    }
    // E_FAIL, the item unchanged, when "ClassName" is missing or IsElementName refuses it.
    HRESULT LoadFromNode(_xmlNode* element, DWORD flags) override
    {
        const XmlStringPtr className = GetAttributeText(element, "ClassName");
        if (!className || IsElementName(reinterpret_cast<const char*>(className.get())) != S_OK)
            return E_FAIL;
        return LoadItemFromNode(m_state, element, flags);
    }

    // The key=value text form, "TrimoraItem" for every kind: status, result, names, sizes and
    // the item's own parameter and rule pair. It has no reader: reading changes nothing, so
    // CreateFromSerialized gives the kind's empty item (Derived::NewForText).
    static constexpr std::string_view kTextPrefix = "TrimoraItem";
    static constexpr bool kCutsAtBracketLine = false;
    HRESULT WriteText(KeyValueWriter& writer, DWORD flags) { return WriteItemText(*this, writer, flags); }
    HRESULT ReadText(const KeyValueReader&) { return S_OK; }

    // S_OK for the "ClassName" this kind of item loads from, else E_FAIL (compared byte-exact).
    virtual HRESULT IsElementName(const char* name)
    {
        return name && std::strcmp(name, ElementName_TrimoraItem) == 0 ? S_OK : E_FAIL;
    }
    // The work of one processing run; events go to queue, settings come from the owner.
    virtual HRESULT ProcessFile(ITrimoraQueue* queue, QueueProgress* progress, bool viaQueue)
    {
        return ProcessPlainFile(static_cast<I*>(this), m_state, queue, progress, viaQueue);
    }

    // The identifiers the primary pointer answers besides IUnknown.
    static std::span<const IID* const> AnsweredInterfaces() noexcept { return kOwnInterface; }

protected:
    static bool AnswersWithPrimary(REFIID iid) noexcept
    {
        for (const IID* answered : Derived::AnsweredInterfaces())
            if (answered && iid == *answered)
                return true;
        return false;
    }

    // Settings are set by the caller afterwards (each recomputes the names).
    CTrimoraItemT(ITrimoraQueue* owner, const char16_t* path, INT64 originalSize, const char16_t* outputFileName,
                  ITrimoraParam* param)
        : m_state(owner, path, originalSize, outputFileName, param)
    {}
    ~CTrimoraItemT() override = default;

    ItemState m_state;

private:
    static constexpr const IID* kOwnInterface[] = {&IidOf<I>()};
};
