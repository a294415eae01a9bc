// The XML form of a file-name rule: its flags, texts and extension handling as attributes.
#include <libxml/tree.h>

#include <initializer_list>
#include <new>
#include <string>
#include <utility>

#include "engine/foundation/guarded_call.h"
#include "engine/foundation/memory_data.h"
#include "engine/foundation/text_numbers.h"
#include "engine/slimming/naming/file_name_change.h"
#include "engine/slimming/settings/xml_attributes.h"

// Writes the attributes as one chain: hr keeps the first failure and the later calls are skipped.
// A failed save can leave some attributes on the element, so the caller should drop the element on
// failure.
HRESULT CTrimoraFileNameChange::SaveToNode(xmlNode* element, DWORD)
{
    if (!element)
        return E_INVALIDARG;
    HRESULT hr = SetUtf8Attribute(element, "ClassName", ElementName_TrimoraFileNameChange);
    if (SUCCEEDED(hr))
        hr = SetBoolAttribute(element, "IsAlwaysChange", m_fields.isAlwaysChange);
    if (SUCCEEDED(hr))
        hr = SetBoolAttribute(element, "IsOverwrite", m_fields.isOverwrite);
    if (SUCCEEDED(hr))
        hr = SetTextAttribute(element, "Path", m_fields.path);
    if (SUCCEEDED(hr))
        hr = SetTextAttribute(element, "Prefix", m_fields.prefix);
    if (SUCCEEDED(hr))
        hr = SetTextAttribute(element, "Suffix", m_fields.suffix);
    // Always written: 0 (keep the extension) must not come back as another value.
    if (SUCCEEDED(hr))
        hr = SetIntAttribute(element, "NewExtNameType", m_fields.newExtNameType);
    return hr;
}

// Reads into a copy of the fields and replaces m_fields only at the end, so a failure leaves the
// rule as it was. Starting from the current fields also means that a text attribute that is
// neither read nor invalid keeps the rule's present text.
HRESULT CTrimoraFileNameChange::LoadFromNode(xmlNode* element, DWORD)
{
    return GuardedCall([&]() -> HRESULT {
        if (!HasClassName(element, ElementName_TrimoraFileNameChange))
            return E_FAIL;
        FileNameChangeFields fields = m_fields;
        fields.isAlwaysChange = GetBoolAttribute(element, "IsAlwaysChange", false);
        fields.isOverwrite = GetBoolAttribute(element, "IsOverwrite", false);
        for (auto [name, field] :
             {std::pair{"Path", &fields.path}, {"Prefix", &fields.prefix}, {"Suffix", &fields.suffix}}) {
            std::u16string text;
            const XmlTextRead read = GetTextAttribute(element, name, text);
            // An invalid text ends the load at once, even when earlier texts were read, because
            // they went only into the copy.
            if (read == XmlTextRead::Invalid)
                return E_FAIL;
            if (read == XmlTextRead::Read)
                *field = std::move(text);
        }
        // An absent attribute gives 0, not the rule's current value, unlike the three texts above.
        const XmlStringPtr ext = GetAttributeText(element, "NewExtNameType");
        fields.newExtNameType = ext ? static_cast<int32_t>(ParseInt64A(reinterpret_cast<const char*>(ext.get()),
                                                                       kWholeText, fields.newExtNameType, 10))
                                    : 0;
        m_fields = std::move(fields);
        return S_OK;
    });
}
