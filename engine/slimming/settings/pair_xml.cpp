// The XML form of a rule pair: its flag, then the rule for the original and the rule for the
// output as the children "OriginalNameChange" and "OutputNameChange".
#include <libxml/tree.h>

#include "engine/slimming/naming/file_name_change.h"
#include "engine/slimming/naming/file_name_change_pair.h"
#include "engine/slimming/settings/xml_attributes.h"

namespace {

constexpr char kOriginalName[] = "OriginalNameChange";
constexpr char kOutputName[] = "OutputNameChange";

HRESULT SaveRule(ITrimoraFileNameChange* rule, xmlNode* element, const char* name, DWORD flags) noexcept
{
    if (!rule)
        return S_OK;
    const ComPtr<ITrimoraXmlSerializable> xml = XmlSerializableOf(rule);
    return xml ? xml->SaveAsChild(element, name, nullptr, flags) : E_NOTIMPL;
}

// The rule loaded from the child name, or the one held when that child is missing or refused.
void LoadRule(ComPtr<ITrimoraFileNameChange>& rule, xmlNode* element, const char* name, DWORD flags) noexcept
{
    ComPtr<ITrimoraFileNameChange> loaded = NewFileNameChange(FileNameChangeFields{});
    const ComPtr<ITrimoraXmlSerializable> xml = XmlSerializableOf(loaded.Get());
    if (xml && SUCCEEDED(xml->LoadFromChild(element, name, flags)))
        rule = std::move(loaded);
}

}  // namespace

HRESULT CTrimoraFileNameChanges::SaveToNode(xmlNode* element, DWORD flags)
{
    if (!element)
        return E_INVALIDARG;
    HRESULT hr = SetUtf8Attribute(element, "ClassName", ElementName_TrimoraFileNameChanges);
    if (SUCCEEDED(hr))
        hr = SetBoolAttribute(element, "IsExcludeOutputFileName", m_isExcludeOutputFileName);
    if (SUCCEEDED(hr))
        hr = SaveRule(m_original.Get(), element, kOriginalName, flags);
    if (SUCCEEDED(hr))
        hr = SaveRule(m_output.Get(), element, kOutputName, flags);
    return hr;
}

HRESULT CTrimoraFileNameChanges::LoadFromNode(xmlNode* element, DWORD flags)
{
    if (!HasClassName(element, ElementName_TrimoraFileNameChanges))
        return E_FAIL;
    m_isExcludeOutputFileName = GetBoolAttribute(element, "IsExcludeOutputFileName", m_isExcludeOutputFileName);
    LoadRule(m_original, element, kOriginalName, flags);
    LoadRule(m_output, element, kOutputName, flags);
    return S_OK;
}
