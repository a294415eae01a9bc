// The XML form of a parameter: the record's fields as attributes, and the four extra values of
// an image or document record in a child element.
#include <libxml/tree.h>

#include <cstring>
#include <initializer_list>
#include <new>
#include <string>
#include <utility>

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/params/param.h"
#include "engine/slimming/settings/xml_attributes.h"
#include "platform/utf.h"

namespace {

// The four values both extended kinds carry after the shared prefix (same offsets in both).
struct ExtraValues {
    // Name of the child element that holds the four values.
    const char* element;
    // Attribute names in the order the fields lie in the record, as names[i] is paired with the
    // i-th DWORD from ExtraFields.
    const char* names[4];
};

// The two kinds share the first two names but not the last two, so each must be read with the
// table it was written with.
constexpr ExtraValues kImageExtra = {"ExtraForImage", {"TargetMinPixels", "NewDPI", "NewWidth", "NewHeight"}};
constexpr ExtraValues kDocumentExtra = {"ExtraForDocument",
                                        {"TargetMinPixels", "NewDPI", "NewImageWidth", "NewImageHeight"}};

// Callers index 0 to 3 from this pointer, so the four DWORDs must stay next to each other. The
// image member serves document records too.
DWORD* ExtraFields(TrimoraParamRecordStorage& record) noexcept { return &record.image.TargetMinPixels; }

// Compares addresses, not text: className must be one of the exported names itself, since a copy
// with the same letters finds nothing. Null and the plain kind have no extra values and give null.
const ExtraValues* ExtraOf(const char16_t* className) noexcept
{
    if (className == TrimoraParamForImage_ClassName)
        return &kImageExtra;
    if (className == TrimoraParamForDocument_ClassName)
        return &kDocumentExtra;
    return nullptr;
}

// The class-name export whose UTF-8 text equals text, in the order plain, image, document.
const char16_t* KindNamed(const xmlChar* text)
{
    // Returns the export rather than the text read, which is what lets ExtraOf compare by address.
    // The strings built here may throw, so the caller runs it inside GuardedCall.
    for (const char16_t* name :
         {TrimoraParam_ClassName, TrimoraParamForImage_ClassName, TrimoraParamForDocument_ClassName}) {
        std::string utf8;
        if (plat::Utf16ToUtf8(name, utf8) && XmlNameIs(text, utf8.c_str()))
            return name;
    }
    return nullptr;
}

}  // namespace

// The plain kind will do for loading any kind, because LoadFromNode replaces the whole record,
// class included. The creation result is not passed on, so callers have only the pointer to go by.
ComPtr<ITrimoraParam> NewEmptyTrimoraParam() noexcept
{
    TrimoraParamRecordStorage record;
    InitTrimoraParamRecord(record, TrimoraParam_ClassName);
    ComPtr<ITrimoraParam> param;
    NewTrimoraParam(&record.base, param);
    return param;
}

HRESULT CTrimoraParam::SaveToNode(xmlNode* element, DWORD)
{
    if (!element)
        return E_INVALIDARG;
    const TrimoraParam& r = m_record.base;
    const char16_t* className = CheckTrimoraParamRecord(&r);
    HRESULT hr = SetTextAttribute(element, "ClassName", className ? className : u"");
    // Every number is written, 0 included, so that each value reads back as it was.
    for (auto [name, value] :
         {std::pair{"Flags", r.Flags}, {"TargetDataType", r.TargetDataType}, {"NewDataType", r.NewDataType}})
        if (SUCCEEDED(hr))
            hr = SetHexAttribute(element, name, value);
    // Unsigned values go out as signed numbers and are cast back on loading: 0xFFFFFFFF is written
    // as -1 and returns as 0xFFFFFFFF.
    for (auto [name, value] : {std::pair{"TargetMinSize", static_cast<int32_t>(r.TargetMinSize)},
                               {"TrimoraMinRate", r.TrimoraMinRate},
                               {"NewQuality", static_cast<int32_t>(r.NewQuality)}})
        if (SUCCEEDED(hr))
            hr = SetIntAttribute(element, name, value);
    // A plain parameter is finished here; only image and document records go on to write a child
    // element.
    const ExtraValues* extra = ExtraOf(className);
    if (FAILED(hr) || !extra)
        return hr;
    xmlNode* child = NewChildElement(element, extra->element);
    if (!child)
        return E_OUTOFMEMORY;
    const DWORD* values = ExtraFields(m_record);
    for (int i = 0; i < 4 && SUCCEEDED(hr); ++i)
        hr = SetIntAttribute(child, extra->names[i], static_cast<int32_t>(values[i]));
    return hr;
}

// Fills a local record and assigns it at the end, so a refused element or an exception leaves the
// parameter as it was.
HRESULT CTrimoraParam::LoadFromNode(xmlNode* element, DWORD)
{
    return GuardedCall([&]() -> HRESULT {
        const XmlStringPtr classText = GetAttributeText(element, "ClassName");
        const char16_t* className = classText ? KindNamed(classText.get()) : nullptr;
        // A missing ClassName and one that names none of the three kinds are refused alike.
        if (!className)
            return E_FAIL;
        TrimoraParamRecordStorage record;
        // Must come before the reads below: it sets up the record for its kind, and those starting
        // values are the fallbacks for absent attributes.
        InitTrimoraParamRecord(record, className);
        if (const ExtraValues* extra = ExtraOf(className)) {
            // Without the child element the loop does not run, and the four values stay as
            // initialised.
            xmlNode* child = FindChildNode(element, extra->element);
            DWORD* values = ExtraFields(record);
            for (int i = 0; child && i < 4; ++i)
                values[i] =
                    static_cast<DWORD>(GetIntAttribute(child, extra->names[i], static_cast<int32_t>(values[i])));
        }
        TrimoraParam& r = record.base;
        r.Flags = GetHexAttribute(element, "Flags", r.Flags);
        r.TargetDataType = GetHexAttribute(element, "TargetDataType", r.TargetDataType);
        // A 0 read here may be replaced below. With a TargetDataType of 0x00020001 the new type
        // becomes 0x00020001; with 0x00020000 the low 16 bits are 0, so it stays 0.
        r.NewDataType = GetHexAttribute(element, "NewDataType", r.NewDataType);
        r.TargetMinSize =
            static_cast<DWORD>(GetIntAttribute(element, "TargetMinSize", static_cast<int32_t>(r.TargetMinSize)));
        r.TrimoraMinRate = GetIntAttribute(element, "TrimoraMinRate", r.TrimoraMinRate);
        r.NewQuality = static_cast<DWORD>(GetIntAttribute(element, "NewQuality", static_cast<int32_t>(r.NewQuality)));
        // A new type of 0 follows a full target type, as when a parameter is made.
        if (r.NewDataType == DataTypeUnsupported && (r.TargetDataType & 0xFFFF) != 0)
            r.NewDataType = r.TargetDataType;
        m_record = record;
        return S_OK;
    });
}
