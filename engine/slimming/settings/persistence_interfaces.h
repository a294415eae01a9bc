// The two persistence interfaces of every settings object and work item: the XML form
// (CTrimoraXmlSerializableBase; each class supplies SaveToNode and LoadFromNode) and the
// key=value text form (CTextSerializable; each class supplies its keys).
//
// A class lists CPersistence after its CUnknownT layer (and ICompareObject), answers the two
// identifiers through AnswerPersistence and forwards AddRef and Release to its object base.
#pragma once

#include "engine/slimming/settings/text/text_serializable.h"
#include "engine/slimming/settings/xml_serializable_base.h"

template <class Derived, const char* ElementName>
class CPersistence : public CTextSerializable<Derived>, public CTrimoraXmlSerializableBase<ElementName> {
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

    ~CPersistence() = default;
};
