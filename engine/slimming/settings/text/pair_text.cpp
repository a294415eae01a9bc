// The key=value text form of a rule pair: its flag, then the rule for the original and the
// rule for the output, each held on one line.
#include "engine/slimming/naming/file_name_change.h"
#include "engine/slimming/naming/file_name_change_pair.h"

namespace {

// Reads text into rule in place; a missing rule, or one without a text form, is replaced by a
// new rule read from the text.
HRESULT ReadRule(ComPtr<ITrimoraFileNameChange>& rule, TextForm form, std::u16string_view text)
{
    const HRESULT hr = ReadNestedObject(rule.Get(), form, text);
    if (hr != E_FAIL)
        return hr;
    ComPtr<ITrimoraFileNameChange> fresh = NewDefaultFileNameChange(1);
    if (!fresh)
        return E_OUTOFMEMORY;
    if (const HRESULT read = ReadNestedObject(fresh.Get(), form, text); FAILED(read))
        return read;
    rule = std::move(fresh);
    return S_OK;
}

}  // namespace

HRESULT CTrimoraFileNameChanges::WriteText(KeyValueWriter& writer, DWORD flags)
{
    if (const HRESULT hr = writer.Text("ClassName", u"TrimoraFileNameChanges"); FAILED(hr))
        return hr;
    writer.Bool("IsExcludeOutputFileName", m_isExcludeOutputFileName);
    const HRESULT hr = writer.Held("OriginalNameChange", m_original.Get(), flags);
    return FAILED(hr) ? hr : writer.Held("OutputNameChange", m_output.Get(), flags);
}

HRESULT CTrimoraFileNameChanges::ReadText(const KeyValueReader& reader)
{
    m_isExcludeOutputFileName = reader.FlagNumber("IsExcludeOutputFileName");
    const HRESULT hr = ReadRule(m_original, reader.Form(), reader.Held("OriginalNameChange"));
    return FAILED(hr) ? hr : ReadRule(m_output, reader.Form(), reader.Held("OutputNameChange"));
}

ComPtr<IUnknown> CTrimoraFileNameChanges::NewForText()
{
    return ComPtr<IUnknown>(NewFileNameChanges(nullptr, nullptr).Get());
}
