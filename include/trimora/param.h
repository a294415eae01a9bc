// Parameter records (what to make of one kind of input) and the objects and lists that hold them.
//
// Records are plain structures that callers fill and the engine copies. cbSize is sizeof the
// record kind on this build; it is never stored in a file (persistence names the kind by
// ClassName).
#pragma once

#include <cstring>

#include "trimora/api.h"
#include "trimora/data_types.h"
#include "trimora/unknown.h"

inline constexpr DWORD ParamFlagTargetSize = 0x10000;
inline constexpr DWORD ParamFlagExactSize = 0x100000;

// The record for any data type; a record with TargetDataType 0 is the quality carrier, which
// no data type selects.
struct TrimoraParam {
    DWORD cbSize;
    const char16_t* ClassName;  // one of the three class-name exports
    DWORD Flags;
    TrimoraDataType TargetDataType;  // a full code, a category (low word 0), DataTypeAny, or 0
    TrimoraDataType NewDataType;  // 0 or DataTypeAny: the caller decides
    DWORD TargetMinSize;  // carried, never consulted
    int32_t TrimoraMinRate;  // minimum reduction in percent
    DWORD NewQuality;  // JPEG quality 1..100; 0: the encoder's choice
};

struct TrimoraParamForImage : TrimoraParam {
    DWORD TargetMinPixels;
    DWORD NewDPI;
    DWORD NewWidth;
    DWORD NewHeight;
    DWORD Reserved[4];
};

struct TrimoraParamForDocument : TrimoraParam {
    DWORD TargetMinPixels;
    DWORD NewDPI;
    DWORD NewImageWidth;
    DWORD NewImageHeight;
};

static_assert(sizeof(TrimoraParam) == 40 && sizeof(TrimoraParamForImage) == 72 && sizeof(TrimoraParamForDocument) == 56,
              "record sizes of the 64-bit build");
// Fields 9 to 12 follow the shared prefix in both extended kinds, so they sit at the same places.

TRIMORA_API const char16_t* const TrimoraParam_ClassName;
TRIMORA_API const char16_t* const TrimoraParamForImage_ClassName;
TRIMORA_API const char16_t* const TrimoraParamForDocument_ClassName;

inline void InitImageParamRecord(TrimoraParamForImage* record) noexcept
{
    std::memset(static_cast<void*>(record), 0, sizeof(*record));
    record->cbSize = sizeof(TrimoraParamForImage);
    record->ClassName = TrimoraParamForImage_ClassName;
    record->TargetDataType = DataTypeImageCategory;
}

inline void InitDocumentParamRecord(TrimoraParamForDocument* record) noexcept
{
    std::memset(static_cast<void*>(record), 0, sizeof(*record));
    record->cbSize = sizeof(TrimoraParamForDocument);
    record->ClassName = TrimoraParamForDocument_ClassName;
    record->TargetDataType = DataTypePdfCategory;
}

// One immutable copy of a record.
struct ITrimoraParam : IUnknown {
    static constexpr const IID& kIid = IID_ITrimoraParam;
    // NewDataType, or def when that is 0 or DataTypeAny.
    virtual TrimoraDataType GetNewDataType(TrimoraDataType def) = 0;
    // Whether newSize is at least TrimoraMinRate percent below originalSize. An unknown (-1) or
    // zero original, or an unknown new size, is never enough (rate 0).
    virtual bool IsEnoughReduction(UINT64 originalSize, UINT64 newSize, int32_t* rateOut) = 0;
    // typeCode 0 or DataTypeAny: the record; a full code: the record when TargetDataType is that
    // code; a category: the record when TargetDataType has all its bits; else NULL. The record
    // is read only and lives as long as the object; fields past cbSize read as 0.
    virtual const TrimoraParam* GetRecord(TrimoraDataType typeCode) = 0;

protected:
    ~ITrimoraParam() = default;
};

// An ordered list of parameters, searched by data type.
struct ITrimoraParams : IUnknown {
    static constexpr const IID& kIid = IID_ITrimoraParams;
    virtual void Clear() = 0;
    // Appends every element of other, read-only or not; returns how many were handled.
    virtual int32_t AddFrom(ITrimoraParams* other, DWORD flags) = 0;
    virtual HRESULT Add(ITrimoraParam* param) = 0;  // E_FAIL when read-only
    virtual HRESULT AddNew(const TrimoraParam* record, ITrimoraParam** out) = 0;
    virtual int32_t Remove(ITrimoraParam* param, DWORD flags) = 0;
    virtual int32_t Find(ITrimoraParam* param, DWORD flags) = 0;
    // The first element for typeCode; with fallback also its category, a type inside a category
    // code, or any type. No reference added.
    virtual ITrimoraParam* FindByType(TrimoraDataType typeCode, bool fallback) = 0;
    virtual ITrimoraParam* FindExact(TrimoraDataType targetType, TrimoraDataType newType) = 0;
    virtual int32_t GetCount() = 0;
    virtual ITrimoraParam* GetItem(int32_t index) = 0;  // NULL outside the list; no reference
    virtual ITrimoraParam* GetDefault() = 0;
    virtual bool IsReadOnly() = 0;
    virtual void SetReadOnly(bool readOnly) = 0;

protected:
    ~ITrimoraParams() = default;
};

// A copy of record; E_INVALIDARG for a NULL out or record, or a cbSize that is not the size of
// the kind that ClassName names.
TRIMORA_API HRESULT CreateTrimoraParam(ITrimoraParam** out, const TrimoraParam* record);
TRIMORA_API HRESULT CreateTrimoraParams(ITrimoraParams** out, ITrimoraParam* first);

// A copy of source in which every record whose output is not a folder, archive or Office type
// (GetNewDataType(0) without 0x40000) is a new copy with NewQuality = quality; the others are the
// same objects. Returns how many records were copied (-1 for a NULL source); *out receives the new
// list only when that count is above 0, else NULL.
TRIMORA_API int32_t RequalifyTrimoraParams(ITrimoraParams* source, int32_t quality, ITrimoraParams** out);
