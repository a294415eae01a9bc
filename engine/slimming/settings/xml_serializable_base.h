// The XML form of the settings objects and work items: each object is one element. A class
// derives from CTrimoraXmlSerializableBase with its element name and supplies SaveToNode and
// LoadFromNode; the base makes and finds the element.
#pragma once

#include "trimora/com_ptr.h"
#include "trimora/serializable.h"

inline constexpr char ElementName_TrimoraParam[] = "TrimoraParam";
inline constexpr char ElementName_TrimoraParams[] = "TrimoraParams";
inline constexpr char ElementName_TrimoraFileNameChange[] = "TrimoraFileNameChange";
inline constexpr char ElementName_TrimoraFileNameChanges[] = "TrimoraFileNameChanges";
inline constexpr char ElementName_TrimoraItem[] = "TrimoraItem";
inline constexpr char ElementName_TrimoraFolder[] = "TrimoraFolder";
// An Office document is saved as an element "TrimoraItem" with this "ClassName".
inline constexpr char ClassName_TrimoraOfficeDocument[] = "TrimoraOfficeDocument";
inline constexpr char ElementName_TrimoraQueue[] = "TrimoraQueue";

// A new element named name (no namespace) filled by object.SaveToNode; appended as the last
// child of parent only when that succeeds, else freed. element (optional) receives it.
HRESULT SaveXmlChild(ITrimoraXmlSerializable& object, _xmlNode* parent, const char* name, _xmlNode** element,
                     DWORD flags) noexcept;
// object.LoadFromNode on the first child node of parent named name (any node type);
// TRIMORA_E_NOT_FOUND when there is none.
HRESULT LoadXmlChild(ITrimoraXmlSerializable& object, _xmlNode* parent, const char* name, DWORD flags) noexcept;

// The XML interface of object with one reference, or NULL when it has none.
ComPtr<ITrimoraXmlSerializable> XmlSerializableOf(IUnknown* object) noexcept;

template <const char* ElementName>
class CTrimoraXmlSerializableBase : public ITrimoraXmlSerializable {
public:
    HRESULT SaveAsChild(_xmlNode* parent, const char* name, _xmlNode** element, DWORD flags) override
    {
        return SaveXmlChild(*this, parent, name ? name : GetElementName(), element, flags);
    }
    HRESULT LoadFromChild(_xmlNode* parent, const char* name, DWORD flags) override
    {
        return LoadXmlChild(*this, parent, name ? name : GetElementName(), flags);
    }
    const char* GetElementName() override { return ElementName; }

protected:
    ~CTrimoraXmlSerializableBase() = default;
};
