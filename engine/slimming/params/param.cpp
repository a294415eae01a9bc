/*
 * Checks, copies and queries parameter records of three kinds, told apart by class name and size.
 * CheckTrimoraParamRecord is the gate: NewTrimoraParam calls it before making a CTrimoraParam,
 * whose constructor relies on cbSize for its copy. Each object keeps that copy in m_record, which
 * has room for the largest kind, and answers queries through the common base. GetRecord hands out
 * a pointer into the object, valid only while the object lives.
 */
#include "engine/slimming/params/param.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

struct RecordKind {
    // A reference to the exported pointer, read when the table is searched, so that it does not
    // matter which of the two is initialised first.
    const char16_t* const& className;
    DWORD size;
};

const RecordKind kRecordKinds[] = {
    {TrimoraParam_ClassName, sizeof(TrimoraParam)},
    {TrimoraParamForImage_ClassName, sizeof(TrimoraParamForImage)},
    {TrimoraParamForDocument_ClassName, sizeof(TrimoraParamForDocument)},
};

// Compares the caller's text unit by unit, so that no more of it is read than the known name
// and its terminator.
bool SameText(const char16_t* callers, const char16_t* known) noexcept
{
    for (;; ++callers, ++known) {
        // Against TrimoraParamForImage, a caller's TrimoraParam stops here at index 12, its
        // terminator against the F.
        if (*callers != *known)
            return false;
        if (*known == u'\0')
            return true;
    }
}

const RecordKind* KindNamed(const char16_t* className) noexcept
{
    if (!className)
        return nullptr;
    // Addresses first: a caller who passes an export's own pointer matches without the text being
    // read.
    for (const RecordKind& kind : kRecordKinds)
        if (className == kind.className)
            return &kind;
    for (const RecordKind& kind : kRecordKinds)
        if (SameText(className, kind.className))
            return &kind;
    return nullptr;
}

// True for 0x020000, false for 0x020003; 0 counts as a category too.
constexpr bool IsCategoryCode(TrimoraDataType code) noexcept { return (code & 0xFFFF) == 0; }

}  // namespace

void InitTrimoraParamRecord(TrimoraParamRecordStorage& record, const char16_t* className) noexcept
{
    std::memset(static_cast<void*>(&record), 0, sizeof(record));
    if (className == TrimoraParamForImage_ClassName) {
        InitImageParamRecord(&record.image);
    } else if (className == TrimoraParamForDocument_ClassName) {
        InitDocumentParamRecord(&record.document);
    } else {
        record.base.cbSize = sizeof(TrimoraParam);
        record.base.ClassName = TrimoraParam_ClassName;
    }
}

const char16_t* CheckTrimoraParamRecord(const TrimoraParam* record) noexcept
{
    if (!record)
        return nullptr;
    const RecordKind* kind = KindNamed(record->ClassName);
    return kind && record->cbSize == kind->size ? kind->className : nullptr;
}

HRESULT NewTrimoraParam(const TrimoraParam* record, ComPtr<ITrimoraParam>& out) noexcept
{
    out.Reset();
    if (!CheckTrimoraParamRecord(record))
        return E_INVALIDARG;
    out = ComPtr<ITrimoraParam>::Adopt(NewObject<CTrimoraParam>(*record));
    return out ? S_OK : E_OUTOFMEMORY;
}

CTrimoraParam::CTrimoraParam(const TrimoraParam& record) noexcept
{
    static_assert(sizeof(TrimoraParamRecordStorage) == sizeof(TrimoraParamForImage));
    std::memset(static_cast<void*>(&m_record), 0, sizeof(m_record));
    std::memcpy(static_cast<void*>(&m_record), &record, std::min<size_t>(record.cbSize, sizeof(m_record)));
    // The library's own name pointer, so that the record never points into the caller's memory.
    if (const char16_t* className = CheckTrimoraParamRecord(&record))
        m_record.base.ClassName = className;
    TrimoraParam& stored = m_record.base;
    // A record for one specific type that gives no new type keeps its type: target 0x020003 gives
    // new type 0x020003. For a category target the field stays DataTypeUnsupported, and
    // GetNewDataType answers the caller's default.
    if (stored.NewDataType == DataTypeUnsupported && !IsCategoryCode(stored.TargetDataType))
        stored.NewDataType = stored.TargetDataType;
}

HRESULT CTrimoraParam::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    if (AnswerPersistence(iid, out))
        return S_OK;
    return CUnknownT::QueryInterface(iid, out);
}

TrimoraDataType CTrimoraParam::GetNewDataType(TrimoraDataType def)
{
    const TrimoraDataType type = m_record.base.NewDataType;
    return type == DataTypeUnsupported || type == DataTypeAny ? def : type;
}

bool CTrimoraParam::IsEnoughReduction(UINT64 originalSize, UINT64 newSize, int32_t* rateOut)
{
    return IsEnoughReductionFor(m_record.base, originalSize, newSize, rateOut);
}

bool IsEnoughReductionFor(const TrimoraParam& record, UINT64 originalSize, UINT64 newSize, int32_t* rateOut) noexcept
{
    constexpr UINT64 kUnknown = ~UINT64{0};
    int32_t rate = 0;
    // A new size of 0 is known and gives rate 100; an original of 0 is not, as it would divide by
    // zero. Unknown sizes give rate 0 and false, even for a minimum rate of 0 or less.
    const bool known = originalSize != 0 && originalSize != kUnknown && newSize != kUnknown;
    if (known) {
        // In 128 bits nothing wraps; a quotient beyond what a 32-bit rate can say gives the
        // lowest rate rather than a wrapped one.
        const unsigned __int128 quotient = static_cast<unsigned __int128>(newSize) * 100 / originalSize;
        constexpr unsigned __int128 kLowestRateQuotient = static_cast<unsigned __int128>(100 - int64_t{INT32_MIN});
        // From 1000 to 850 the quotient is 85 and the rate 15; to 1500 they are 150 and -50. The
        // division truncates, so 999 of 1000 gives 99 and a rate of 1. The limit is 2147483748,
        // the first quotient whose rate is INT32_MIN.
        rate = quotient >= kLowestRateQuotient ? INT32_MIN : static_cast<int32_t>(100 - static_cast<int64_t>(quotient));
    }
    if (rateOut)
        *rateOut = rate;
    return known && record.TrimoraMinRate <= rate;
}

const TrimoraParam* CTrimoraParam::GetRecord(TrimoraDataType typeCode)
{
    const TrimoraParam* record = &m_record.base;
    if (typeCode == DataTypeUnsupported || typeCode == DataTypeAny)
        return record;
    const TrimoraDataType target = record->TargetDataType;
    // A specific code needs an equal target: asked for 0x020003, a record for 0x020000 gives NULL.
    // A category code needs its bits set in the target: asked for 0x020000, a record for 0x020003
    // is given.
    if (!IsCategoryCode(typeCode))
        return target == typeCode ? record : nullptr;
    return (target & typeCode) == typeCode ? record : nullptr;
}

TRIMORA_API const char16_t* const TrimoraParam_ClassName = u"TrimoraParam";
TRIMORA_API const char16_t* const TrimoraParamForImage_ClassName = u"TrimoraParamForImage";
TRIMORA_API const char16_t* const TrimoraParamForDocument_ClassName = u"TrimoraParamForDocument";

TRIMORA_API HRESULT CreateTrimoraParam(ITrimoraParam** out, const TrimoraParam* record)
{
    if (!out)
        return E_INVALIDARG;
    ComPtr<ITrimoraParam> param;
    // param stays empty on failure, so the line below then stores NULL.
    const HRESULT hr = NewTrimoraParam(record, param);
    *out = param.Detach();
    return hr;
}
