// One file-name rule: prefix, suffix, target folder or delete/recycle, extension handling and
// the overwrite and always-change flags, fixed at construction; only a load replaces them: the
// XML loaders load only into rules they have just made, a rule pair's text reader changes its
// own rules in place.
#pragma once

#include <string>

#include "engine/foundation/unknown_impl.h"
#include "engine/slimming/settings/persistence_interfaces.h"
#include "trimora/file_name_change.h"

struct FileNameChangeFields {
    bool isAlwaysChange = false;
    bool isOverwrite = false;
    std::u16string path;
    std::u16string prefix;
    std::u16string suffix;
    int32_t newExtNameType = 0;  // 0 keep, 1 replace, 2 append
};

class CTrimoraFileNameChange final : public CUnknownT<ITrimoraFileNameChange>,
                                     public ICompareObject,
                                     public CPersistence<CTrimoraFileNameChange, ElementName_TrimoraFileNameChange> {
public:
    explicit CTrimoraFileNameChange(FileNameChangeFields fields) noexcept : m_fields(std::move(fields)) {}

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return CUnknownT::AddRef(); }
    ULONG Release() override { return CUnknownT::Release(); }

    int32_t Compare(IUnknown* other, DWORD flags) override;
    int32_t MakeNewName(const char16_t* source, DWORD reserved, const char16_t* folder, IMemoryData** newName,
                        TrimoraDataType dataType, bool isFolder) override;
    bool CanApply(const char16_t*, DWORD, const char16_t*, TrimoraDataType) override { return true; }
    HRESULT Apply(const char16_t* source, DWORD reserved, const char16_t* folder, IMemoryData** newName,
                  TrimoraDataType dataType, bool isFolder, int32_t* disposition) override;
    bool HasChange() override;
    bool IsAlwaysChange() override { return m_fields.isAlwaysChange; }
    bool IsOverwrite() override { return m_fields.isOverwrite; }
    const char16_t* GetPath() override { return TextOrNull(m_fields.path); }
    bool IsPathAbsolute() override;
    const char16_t* GetPrefix() override { return TextOrNull(m_fields.prefix); }
    const char16_t* GetSuffix() override { return TextOrNull(m_fields.suffix); }
    int32_t GetNewExtNameType() override { return m_fields.newExtNameType; }

    // E_INVALIDARG when a text cannot be carried by XML (nothing is then written).
    HRESULT SaveToNode(_xmlNode* element, DWORD flags) override;
    // E_FAIL, the rule unchanged, without "ClassName" "TrimoraFileNameChange" or with a text
    // that is not UTF-8. A missing "NewExtNameType" reads as 0 (keep the extension).
    HRESULT LoadFromNode(_xmlNode* element, DWORD flags) override;

    // The key=value text form; reading replaces every field, a missing key giving an empty
    // text, 0 or false. E_INVALIDARG, the rule unchanged, for a narrow text that is not UTF-8.
    static constexpr std::string_view kTextPrefix = "TrimoraFileNameChange";
    static constexpr bool kCutsAtBracketLine = false;
    HRESULT WriteText(KeyValueWriter& writer, DWORD flags);
    HRESULT ReadText(const KeyValueReader& reader);
    static ComPtr<IUnknown> NewForText();

private:
    static const char16_t* TextOrNull(const std::u16string& text) noexcept
    {
        return text.empty() ? nullptr : text.c_str();
    }
    bool IsSelf(IUnknown* other) const noexcept;

    FileNameChangeFields m_fields;
};

// A new rule with one reference; none when memory runs out.
ComPtr<ITrimoraFileNameChange> NewFileNameChange(FileNameChangeFields fields) noexcept;
// The rule with no texts and no flags, keeping the extension (0) or giving the new type's (1).
ComPtr<ITrimoraFileNameChange> NewDefaultFileNameChange(int32_t newExtNameType) noexcept;
