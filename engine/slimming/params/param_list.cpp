/*
 * Keeps an ordered list of parameters and finds one by data type. Storage is the base
 * collection's; this class adds the read-only flag and the searches, which run through FirstWhere,
 * so the earliest match of a pass wins. Add and AddNew insert through the Insert that honours the
 * flag, while the constructor and AddFrom call the collection's own.
 */
#include "engine/slimming/params/param_list.h"

#include "engine/slimming/params/param.h"

namespace {

// Keeps the category part of a code: 0x020003 becomes 0x020000.
constexpr TrimoraDataType kCategoryMask = 0xFF0000;

}  // namespace

HRESULT NewTrimoraParams(ITrimoraParam* first, ComPtr<ITrimoraParams>& out) noexcept
{
    out = ComPtr<ITrimoraParams>::Adopt(NewObject<CTrimoraParams>(first));
    // The constructor cannot report a failed insertion, so the count has to show it.
    if (out && first && out->GetCount() != 1)
        out.Reset();  // the first element could not be stored
    return out ? S_OK : E_OUTOFMEMORY;
}

CTrimoraParams::CTrimoraParams(ITrimoraParam* first) noexcept
{
    if (first)
        Collection::Insert(first, -1, 0, nullptr);
}

HRESULT CTrimoraParams::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    if (AnswerPersistence(iid, out))
        return S_OK;
    return Collection::QueryInterface(iid, out);
}

int32_t CTrimoraParams::Insert(ITrimoraParam* item, int32_t index, DWORD flags, int32_t* outIndex)
{
    if (m_readOnly) {
        if (outIndex)
            *outIndex = -1;
        return -1;
    }
    return Collection::Insert(item, index, flags, outIndex);
}

int32_t CTrimoraParams::AddFrom(ITrimoraParams* other, DWORD flags)
{
    if (!other)
        return 0;
    // The count is read once, so that adding the list to itself ends.
    const int32_t count = other->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        ComPtr<ITrimoraParam> item(other->GetItem(i));
        Collection::Insert(item.Get(), -1, flags, nullptr);
    }
    return count < 0 ? 0 : count;
}

HRESULT CTrimoraParams::Add(ITrimoraParam* param)
{
    if (!param)
        return E_INVALIDARG;
    // Tested here because Insert answers -1 for a read-only list too; past this test, -1 can be
    // reported as a lack of memory.
    if (m_readOnly)
        return E_FAIL;
    return Insert(param, -1, 0, nullptr) == -1 ? E_OUTOFMEMORY : S_OK;
}

HRESULT CTrimoraParams::AddNew(const TrimoraParam* record, ITrimoraParam** out)
{
    // Cleared before the checks, so that each failure below leaves NULL.
    if (out)
        *out = nullptr;
    if (m_readOnly)
        return E_FAIL;
    ComPtr<ITrimoraParam> param;
    if (const HRESULT hr = NewTrimoraParam(record, param); FAILED(hr))
        return hr;
    if (const HRESULT hr = Add(param.Get()); FAILED(hr))
        return hr;
    if (out)
        *out = param.Detach();
    return S_OK;
}

template <class Matches>
ITrimoraParam* CTrimoraParams::FirstWhere(Matches matches)
{
    for (ITrimoraParam* param : m_items) {
        // A code of 0 asks for no bits, so CTrimoraParam answers its record whatever the target
        // type. NULL items are passed over.
        const TrimoraParam* record = param ? param->GetRecord(0) : nullptr;
        if (record && matches(*record))
            return param;
    }
    return nullptr;
}

// Separate passes, so that an exact record anywhere in the list wins over a category record
// before it.
ITrimoraParam* CTrimoraParams::FindByType(TrimoraDataType typeCode, bool fallback)
{
    if (ITrimoraParam* exact = FirstWhere([&](const TrimoraParam& r) { return r.TargetDataType == typeCode; }))
        return exact;
    if (!fallback)
        return nullptr;
    // Asked for 0x020005 in a list of DataTypeAny, 0x020000 and 0x020003, the exact pass finds
    // nothing and this one finds 0x020000, although DataTypeAny comes first.
    if (ITrimoraParam* category =
            FirstWhere([&](const TrimoraParam& r) { return r.TargetDataType == (typeCode & kCategoryMask); }))
        return category;
    // Matches only when typeCode is itself a category, as a masked target has no low bits:
    // 0x020000 then finds a record for 0x020003.
    if (ITrimoraParam* inCategory =
            FirstWhere([&](const TrimoraParam& r) { return (r.TargetDataType & kCategoryMask) == typeCode; }))
        return inCategory;
    return FirstWhere([](const TrimoraParam& r) { return r.TargetDataType == DataTypeAny; });
}

ITrimoraParam* CTrimoraParams::FindExact(TrimoraDataType targetType, TrimoraDataType newType)
{
    return FirstWhere(
        [&](const TrimoraParam& r) { return r.TargetDataType == targetType && r.NewDataType == newType; });
}

// Without fallback, so NULL unless a record targets DataTypeAny itself.
ITrimoraParam* CTrimoraParams::GetDefault() { return FindByType(DataTypeAny, false); }

TRIMORA_API HRESULT CreateTrimoraParams(ITrimoraParams** out, ITrimoraParam* first)
{
    if (!out)
        return E_INVALIDARG;
    ComPtr<ITrimoraParams> params;
    const HRESULT hr = NewTrimoraParams(first, params);
    *out = params.Detach();
    return hr;
}
