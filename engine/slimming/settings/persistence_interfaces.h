// The two persistence interfaces of every settings object and work item: the XML form is built
// (CTrimoraXmlSerializableBase; each class supplies SaveToNode and LoadFromNode), the key=value
// text form is not yet and answers E_NOTIMPL, changing nothing, so no caller takes it for a
// success.
//
// A class lists CPersistencePending after its CUnknownT layer (and ICompareObject), answers the
// two identifiers through AnswerPersistence and forwards AddRef and Release to its object base.
#pragma once

#include "engine/slimming/settings/xml_serializable_base.h"
#include "trimora/serializable.h"

class CTextSerializablePending : public ITrimoraSerializable {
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

protected:
    ~CTextSerializablePending() = default;
};

template <const char* ElementName>
class CPersistencePending : public CTextSerializablePending, public CTrimoraXmlSerializableBase<ElementName> {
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
