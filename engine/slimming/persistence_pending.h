// The two persistence interfaces for classes whose text and XML forms are not built yet: every
// operation answers E_NOTIMPL and changes nothing, so that no caller takes it for a success.
//
// A class lists this base after its CUnknownT layer (and ICompareObject), answers the two
// identifiers through AnswerPersistence and forwards AddRef and Release to its object base.
#pragma once

#include "trimora/serializable.h"

inline constexpr char ElementName_TrimoraParam[] = "TrimoraParam";
inline constexpr char ElementName_TrimoraParams[] = "TrimoraParams";
inline constexpr char ElementName_TrimoraFileNameChange[] = "TrimoraFileNameChange";
inline constexpr char ElementName_TrimoraFileNameChanges[] = "TrimoraFileNameChanges";
inline constexpr char ElementName_TrimoraItem[] = "TrimoraItem";
inline constexpr char ElementName_TrimoraQueue[] = "TrimoraQueue";

template <const char* ElementName>
class CPersistencePending : public ITrimoraSerializable, public ITrimoraXmlSerializable {
public:
    HRESULT Serialize(IMemoryData** out, DWORD) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }
    HRESULT Deserialize(const void*, int32_t, DWORD) override { return E_NOTIMPL; }
    HRESULT CreateFromSerialized(IUnknown** out, const void*, int32_t, DWORD) override
    {
        if (out)
            *out = nullptr;
        return E_NOTIMPL;
    }

    HRESULT SaveToNode(_xmlNode*, DWORD) override { return E_NOTIMPL; }
    HRESULT SaveAsChild(_xmlNode*, const char*, _xmlNode** element, DWORD) override
    {
        if (element)
            *element = nullptr;
        return E_NOTIMPL;
    }
    HRESULT LoadFromNode(_xmlNode*, DWORD) override { return E_NOTIMPL; }
    HRESULT LoadFromChild(_xmlNode*, const char*, DWORD) override { return E_NOTIMPL; }
    const char* GetElementName() override { return ElementName; }

protected:
    // Stores the interface for the two persistence identifiers and adds a reference; false for
    // any other identifier.
    bool AnswerPersistence(REFIID iid, void** out)
    {
        if (iid == IID_ITrimoraSerializable)
            *out = static_cast<ITrimoraSerializable*>(this);
        else if (iid == IID_ITrimoraXmlSerializable)
            *out = static_cast<ITrimoraXmlSerializable*>(this);
        else
            return false;
        static_cast<ITrimoraSerializable*>(this)->AddRef();
        return true;
    }

    ~CPersistencePending() = default;
};
