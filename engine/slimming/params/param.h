// One copy of a parameter record; only a load (XML or text) replaces it, and the loaders load
// only into parameters they have just made.
#pragma once

#include "engine/foundation/unknown_impl.h"
#include "engine/slimming/settings/persistence_interfaces.h"
#include "trimora/param.h"

// Room for the largest record kind, so that every field of every kind reads in bounds whatever
// kind was copied in; the bytes past the copied record stay 0.
union TrimoraParamRecordStorage {
    TrimoraParam base;
    TrimoraParamForImage image;
    TrimoraParamForDocument document;
};

// ITrimoraParam::IsEnoughReduction of a parameter holding record.
bool IsEnoughReductionFor(const TrimoraParam& record, UINT64 originalSize, UINT64 newSize, int32_t* rateOut) noexcept;

class CTrimoraParam final : public CUnknownT<ITrimoraParam>,
                            public CPersistence<CTrimoraParam, ElementName_TrimoraParam> {
public:
    // record must be valid (CheckTrimoraParamRecord).
    explicit CTrimoraParam(const TrimoraParam& record) noexcept;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return CUnknownT::AddRef(); }
    ULONG Release() override { return CUnknownT::Release(); }

    TrimoraDataType GetNewDataType(TrimoraDataType def) override;
    bool IsEnoughReduction(UINT64 originalSize, UINT64 newSize, int32_t* rateOut) override;
    const TrimoraParam* GetRecord(TrimoraDataType typeCode) override;

    HRESULT SaveToNode(_xmlNode* element, DWORD flags) override;
    // Refused (E_FAIL, the record kept) without a "ClassName" naming one of the three kinds.
    HRESULT LoadFromNode(_xmlNode* element, DWORD flags) override;

    // The key=value text form: the record's kind and every field of it.
    static constexpr std::string_view kTextPrefix = "TrimoraParam";
    static constexpr bool kCutsAtBracketLine = true;
    HRESULT WriteText(KeyValueWriter& writer, DWORD flags);
    HRESULT ReadText(const KeyValueReader& reader);
    static ComPtr<IUnknown> NewForText();

private:
    TrimoraParamRecordStorage m_record;
};

// A fresh record of the kind className names (one of the three class-name exports; any other
// pointer gives the plain kind): its size, its name, its kind's initial values, the rest 0.
void InitTrimoraParamRecord(TrimoraParamRecordStorage& record, const char16_t* className) noexcept;

// The class-name export of the record's kind (the same pointer for an equal text), or NULL
// when record is NULL, names no kind, or its cbSize is not that kind's size.
const char16_t* CheckTrimoraParamRecord(const TrimoraParam* record) noexcept;

// A new parameter copying record: E_INVALIDARG for a record that CheckTrimoraParamRecord
// refuses, E_OUTOFMEMORY when the object cannot be made.
HRESULT NewTrimoraParam(const TrimoraParam* record, ComPtr<ITrimoraParam>& out) noexcept;
// A parameter with an all-zero plain record, for a loader to fill; NULL when memory runs out.
ComPtr<ITrimoraParam> NewEmptyTrimoraParam() noexcept;
