// An ordered list of parameters, searched by data type.
#pragma once

#include "engine/foundation/collection_impl.h"
#include "engine/slimming/settings/persistence_interfaces.h"
#include "trimora/param.h"

class CTrimoraParams final : public CCollectionImplBaseT<ITrimoraParams, ITrimoraParam>,
                             public CPersistence<CTrimoraParams, ElementName_TrimoraParams> {
    using Collection = CCollectionImplBaseT<ITrimoraParams, ITrimoraParam>;

public:
    // first, when given, becomes the first element (with a reference).
    explicit CTrimoraParams(ITrimoraParam* first) noexcept;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return Collection::AddRef(); }
    ULONG Release() override { return Collection::Release(); }

    // The collection's own insertion, which read-only does not stop.
    int32_t AddFrom(ITrimoraParams* other, DWORD flags) override;
    HRESULT Add(ITrimoraParam* param) override;
    HRESULT AddNew(const TrimoraParam* record, ITrimoraParam** out) override;
    ITrimoraParam* FindByType(TrimoraDataType typeCode, bool fallback) override;
    ITrimoraParam* FindExact(TrimoraDataType targetType, TrimoraDataType newType) override;
    ITrimoraParam* GetDefault() override;
    bool IsReadOnly() override { return m_readOnly; }
    void SetReadOnly(bool readOnly) override { m_readOnly = readOnly; }

    // Refused (-1) while read-only.
    int32_t Insert(ITrimoraParam* item, int32_t index, DWORD flags, int32_t* outIndex) override;

    HRESULT SaveToNode(_xmlNode* element, DWORD flags) override;
    // Empties the list first; E_FAIL (the list left empty) without "ClassName" "TrimoraParams".
    HRESULT LoadFromNode(_xmlNode* element, DWORD flags) override;

    // The key=value text form: the read-only flag, then the entries; reading appends them.
    static constexpr std::string_view kTextPrefix = "TrimoraParams";
    static constexpr bool kCutsAtBracketLine = true;
    HRESULT WriteText(KeyValueWriter& writer, DWORD flags);
    HRESULT ReadText(const KeyValueReader& reader);
    static ComPtr<IUnknown> NewForText();

private:
    // The first element whose record's target type satisfies matches; no reference added.
    template <class Matches>
    ITrimoraParam* FirstWhere(Matches matches);

    bool m_readOnly = false;
};

// E_OUTOFMEMORY (out NULL) when the list cannot be made.
HRESULT NewTrimoraParams(ITrimoraParam* first, ComPtr<ITrimoraParams>& out) noexcept;
