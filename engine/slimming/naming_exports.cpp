// The exported creators of file-name rules and rule pairs.
#include "engine/slimming/file_name_change.h"
#include "engine/slimming/file_name_changes.h"
#include "platform/utf.h"

namespace {

// Only the low byte of a BOOL counts, as callers may leave other bits set.
bool LowByte(BOOL value) noexcept { return (value & 0xFF) != 0; }

std::u16string TextOrEmpty(const char16_t* text) { return text ? std::u16string(text, plat::Length16(text)) : std::u16string(); }

}  // namespace

// Memory exhaustion answers E_OUTOFMEMORY with *out NULL, as every creator of the library does.
TRIMORA_API HRESULT CreateTrimoraFileNameChange(ITrimoraFileNameChange** out, DWORD /*reserved*/, BOOL isAlwaysChange,
                                                BOOL isOverwrite, const char16_t* path, const char16_t* prefix,
                                                const char16_t* suffix, int32_t newExtNameType)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    try {
        FileNameChangeFields fields;
        fields.isAlwaysChange = LowByte(isAlwaysChange);
        fields.isOverwrite = LowByte(isOverwrite);
        fields.path = TextOrEmpty(path);
        fields.prefix = TextOrEmpty(prefix);
        fields.suffix = TextOrEmpty(suffix);
        fields.newExtNameType = newExtNameType;
        ComPtr<ITrimoraFileNameChange> rule = NewFileNameChange(std::move(fields));
        if (!rule)
            return E_OUTOFMEMORY;
        *out = rule.Detach();
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

TRIMORA_API HRESULT CreateTrimoraFileNameChanges(ITrimoraFileNameChanges** out, ITrimoraFileNameChange* original,
                                                 ITrimoraFileNameChange* output)
{
    if (!out)
        return E_INVALIDARG;
    ComPtr<ITrimoraFileNameChanges> pair = NewFileNameChanges(original, output);
    *out = pair.Detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}
