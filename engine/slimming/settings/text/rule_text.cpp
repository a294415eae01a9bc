// The key=value text form of a file-name rule: its three texts, its extension handling and its
// two flags.
#include "engine/slimming/naming/file_name_change.h"

HRESULT CTrimoraFileNameChange::WriteText(KeyValueWriter& writer, DWORD)
{
    // hr carries the first failure past the remaining texts, so the number and the flags are
    // written only after all three texts succeeded.
    HRESULT hr = writer.Text("ClassName", u"TrimoraFileNameChange");
    if (SUCCEEDED(hr))
        hr = writer.Text("Prefix", m_fields.prefix);
    if (SUCCEEDED(hr))
        hr = writer.Text("Suffix", m_fields.suffix);
    if (SUCCEEDED(hr))
        hr = writer.Text("Path", m_fields.path);
    if (FAILED(hr))
        return hr;
    // The cast keeps the bit pattern, so a negative type survives the opposite cast in ReadText:
    // -1 is handed over as 0xFFFFFFFF.
    writer.Hex("NewExtNameType", static_cast<DWORD>(m_fields.newExtNameType));
    writer.Bool("IsOverwrite", m_fields.isOverwrite);
    writer.Bool("IsAlwaysChange", m_fields.isAlwaysChange);
    return S_OK;
}

HRESULT CTrimoraFileNameChange::ReadText(const KeyValueReader& reader)
{
    // The values are gathered in a local first, so a text that fails to read leaves the rule's
    // present fields as they were.
    FileNameChangeFields fields;
    HRESULT hr = reader.Text("Prefix", fields.prefix);
    if (SUCCEEDED(hr))
        hr = reader.Text("Suffix", fields.suffix);
    if (SUCCEEDED(hr))
        hr = reader.Text("Path", fields.path);
    if (FAILED(hr))
        return hr;
    fields.newExtNameType = static_cast<int32_t>(reader.Hex("NewExtNameType"));
    fields.isOverwrite = reader.Bool("IsOverwrite");
    fields.isAlwaysChange = reader.Bool("IsAlwaysChange");
    m_fields = std::move(fields);
    return S_OK;
}

ComPtr<IUnknown> CTrimoraFileNameChange::NewForText() { return ComPtr<IUnknown>(NewDefaultFileNameChange(1).Get()); }
