// The two persistence interfaces every settings object and work item answers: the key=value
// text form and the XML form.
#pragma once

#include "trimora/memory_data.h"
#include "trimora/unknown.h"

struct _xmlNode;

inline constexpr DWORD TextSerializeNarrow = 0x1000000;
inline constexpr DWORD TextSerializeWide = 0x2000000;

struct ITrimoraSerializable : IUnknown {
    static constexpr const IID& kIid = IID_ITrimoraSerializable;
    virtual HRESULT Serialize(IMemoryData** out, DWORD flags) = 0;
    // length counts units of the form (-1: up to the terminator).
    virtual HRESULT Deserialize(const void* text, int32_t length, DWORD flags) = 0;
    virtual HRESULT CreateFromSerialized(IUnknown** out, const void* text, int32_t length, DWORD flags) = 0;

protected:
    ~ITrimoraSerializable() = default;
};

struct ITrimoraXmlSerializable : IUnknown {
    static constexpr const IID& kIid = IID_ITrimoraXmlSerializable;
    virtual HRESULT SaveToNode(_xmlNode* element, DWORD flags) = 0;
    // name NULL: the class's element name.
    virtual HRESULT SaveAsChild(_xmlNode* parent, const char* name, _xmlNode** element, DWORD flags) = 0;
    virtual HRESULT LoadFromNode(_xmlNode* element, DWORD flags) = 0;
    virtual HRESULT LoadFromChild(_xmlNode* parent, const char* name, DWORD flags) = 0;
    virtual const char* GetElementName() = 0;

protected:
    ~ITrimoraXmlSerializable() = default;
};
