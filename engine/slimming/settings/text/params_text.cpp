// The key=value text form of a parameter list: the read-only flag and the entries, each entry's
// text quoted-printable on an "Item=" line of an inner text that is itself quoted-printable.
#include "engine/slimming/params/param.h"
#include "engine/slimming/params/param_list.h"
#include "engine/slimming/settings/text/quoted_printable.h"

HRESULT CTrimoraParams::WriteText(KeyValueWriter& writer, DWORD flags)
{
    if (const HRESULT hr = writer.Text("ClassName", u"TrimoraParams"); FAILED(hr))
        return hr;
    writer.Bool("IsReadOnly", m_readOnly);
    std::u16string entries;
    const int32_t count = GetCount();
    for (int32_t i = 0; i < count; ++i) {
        const ComPtr<ITrimoraParam> entry(GetItem(i));
        std::u16string encoded;
        if (const HRESULT hr = EncodeNestedObject(entry.Get(), writer.Form(), flags, encoded); FAILED(hr))
            return hr;
        entries.append(u"Item=").append(encoded).append(u"\r\n");
    }
    std::u16string value;
    AppendQuotedPrintable(value, entries);
    writer.Encoded("Items", value);
    return S_OK;
}

HRESULT CTrimoraParams::ReadText(const KeyValueReader& reader)
{
    // Set before the entries, so that a read-only list takes none of them.
    m_readOnly = reader.Bool("IsReadOnly");
    const std::u16string entries = reader.Held("Items");
    const bool wide = reader.Form() == TextForm::Wide;
    size_t lineStart = 0;
    while (lineStart < entries.size()) {
        size_t lineEnd = entries.find_first_of(u"\r\n", lineStart);
        if (lineEnd == std::u16string::npos)
            lineEnd = entries.size();
        const std::u16string_view line = std::u16string_view(entries).substr(lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 1;
        const size_t equals = line.find(u'=');
        if (equals == std::u16string_view::npos || equals + 1 == line.size())
            continue;
        const ComPtr<ITrimoraParam> entry = NewEmptyTrimoraParam();
        if (!entry)
            return E_OUTOFMEMORY;
        const std::u16string text = DecodeQuotedPrintableUnits(line.substr(equals + 1), wide);
        if (SUCCEEDED(ReadNestedObject(entry.Get(), reader.Form(), text)))
            Insert(entry.Get(), -1, 0, nullptr);  // refused while read-only
    }
    return S_OK;
}

ComPtr<IUnknown> CTrimoraParams::NewForText()
{
    ComPtr<ITrimoraParams> list;
    NewTrimoraParams(nullptr, list);
    return ComPtr<IUnknown>(list.Get());
}
