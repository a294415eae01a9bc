// The key=value text form of a parameter: the record's kind, its six shared fields and the four
// extra fields of an image or document record.
#include <array>
#include <string_view>

#include "engine/foundation/text_search.h"
#include "engine/slimming/params/param.h"

namespace {

struct ExtraKeys {
    const char16_t* const& className;
    std::array<std::string_view, 4> keys;  // TargetMinPixels, NewDPI and the two sizes, in record order
};

const ExtraKeys kExtraKeys[] = {
    {TrimoraParamForImage_ClassName, {"TargetMinPixels", "NewDPI", "NewWidth", "NewHeight"}},
    {TrimoraParamForDocument_ClassName, {"TargetMinPixels", "NewDPI", "NewImageWidth", "NewImageHeight"}},
};

// The same four DWORDs follow the shared fields in both extended kinds.
DWORD* ExtraFields(TrimoraParamRecordStorage& record) noexcept { return &record.image.TargetMinPixels; }

const ExtraKeys* ExtraKeysOf(const char16_t* className) noexcept
{
    for (const ExtraKeys& extra : kExtraKeys)
        if (className == extra.className)
            return &extra;
    return nullptr;
}

bool EqualsIgnoringAsciiCase(std::u16string_view a, std::u16string_view b) noexcept
{
    return a.size() == b.size() && EqualsNoCaseAsciiN(a.data(), b.data(), a.size());
}

// The kind a "ClassName" value names, letter case ignored; the plain kind for anything else.
const char16_t* KindNamed(std::u16string_view text) noexcept
{
    for (const ExtraKeys& extra : kExtraKeys)
        if (EqualsIgnoringAsciiCase(text, extra.className))
            return extra.className;
    return TrimoraParam_ClassName;
}

}  // namespace

HRESULT CTrimoraParam::WriteText(KeyValueWriter& writer, DWORD)
{
    const TrimoraParam& r = m_record.base;
    const char16_t* className = CheckTrimoraParamRecord(&r);
    if (const HRESULT hr = writer.Text("ClassName", className ? className : u""); FAILED(hr))
        return hr;
    writer.Hex("Flags", r.Flags);
    writer.Hex("TargetDataType", r.TargetDataType);
    writer.Hex("NewDataType", r.NewDataType);
    writer.Decimal("TargetMinSize", static_cast<int32_t>(r.TargetMinSize));
    writer.Decimal("TrimoraMinRate", r.TrimoraMinRate);
    writer.Decimal("NewQuality", static_cast<int32_t>(r.NewQuality));
    if (const ExtraKeys* extra = ExtraKeysOf(className)) {
        const DWORD* values = ExtraFields(m_record);
        for (size_t i = 0; i < extra->keys.size(); ++i)
            writer.Decimal(extra->keys[i], static_cast<int32_t>(values[i]));
    }
    return S_OK;
}

HRESULT CTrimoraParam::ReadText(const KeyValueReader& reader)
{
    // A class name that is no text of the form reads as the plain kind, like any unknown name.
    std::u16string classText;
    const char16_t* className =
        SUCCEEDED(reader.Text("ClassName", classText)) ? KindNamed(classText) : TrimoraParam_ClassName;
    TrimoraParamRecordStorage record;
    InitTrimoraParamRecord(record, className);
    if (const ExtraKeys* extra = ExtraKeysOf(className)) {
        DWORD* values = ExtraFields(record);
        for (size_t i = 0; i < extra->keys.size(); ++i)
            values[i] = static_cast<DWORD>(reader.Decimal(extra->keys[i]));
    }
    // Every missing key reads as 0, the kind's initial target type included.
    TrimoraParam& r = record.base;
    r.Flags = reader.Hex("Flags");
    r.TargetDataType = reader.Hex("TargetDataType");
    r.NewDataType = reader.Hex("NewDataType");
    r.TargetMinSize = static_cast<DWORD>(reader.Decimal("TargetMinSize"));
    r.TrimoraMinRate = reader.Decimal("TrimoraMinRate");
    r.NewQuality = static_cast<DWORD>(reader.Decimal("NewQuality"));
    if (r.NewDataType == DataTypeUnsupported && (r.TargetDataType & 0xFFFF) != 0)
        r.NewDataType = r.TargetDataType;
    m_record = record;
    return S_OK;
}

ComPtr<IUnknown> CTrimoraParam::NewForText() { return ComPtr<IUnknown>(NewEmptyTrimoraParam().Get()); }
