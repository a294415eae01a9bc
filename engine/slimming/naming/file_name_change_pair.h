// The pair of rules for one kind of work: the rule for the original file and the rule that
// names the output. Applying a pair only ever renames, moves, deletes or recycles the original.
#pragma once

#include "engine/foundation/unknown_impl.h"
#include "engine/slimming/settings/persistence_interfaces.h"
#include "trimora/com_ptr.h"
#include "trimora/file_name_change.h"

class CTrimoraFileNameChanges final : public CUnknownT<ITrimoraFileNameChanges>,
                                      public ICompareObject,
                                      public CPersistence<CTrimoraFileNameChanges, ElementName_TrimoraFileNameChanges> {
public:
    // Both rules are present: the creator fills a missing one with a default rule.
    CTrimoraFileNameChanges(ComPtr<ITrimoraFileNameChange> original, ComPtr<ITrimoraFileNameChange> output,
                            bool isExcludeOutputFileName) noexcept
        : m_original(std::move(original)),
          m_output(std::move(output)),
          m_isExcludeOutputFileName(isExcludeOutputFileName)
    {}

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return CUnknownT::AddRef(); }
    ULONG Release() override { return CUnknownT::Release(); }

    int32_t Compare(IUnknown* other, DWORD flags) override;
    int32_t MakeNames(const char16_t* source, DWORD reserved, const char16_t* folder, IMemoryData** originalNewName,
                      IMemoryData** outputNewName, TrimoraDataType dataType, bool isFolder) override;
    bool CanApply(const char16_t*, DWORD, const char16_t*, TrimoraDataType) override { return true; }
    HRESULT Apply(const char16_t* source, DWORD reserved, const char16_t* folder, IMemoryData** originalNewName,
                  TrimoraDataType dataType, bool isFolder, int32_t* disposition) override;
    HRESULT ApplyWithOutput(const char16_t* source, const char16_t* outputPath, bool isFolder,
                            IMemoryData** originalNewName, int32_t* disposition) override;
    ITrimoraFileNameChange* GetOriginalNameChange() override { return m_original.Get(); }
    ITrimoraFileNameChange* GetOutputNameChange() override { return m_output.Get(); }
    bool IsExcludeOutputFileName() override { return m_isExcludeOutputFileName; }

    // Fails with the first rule that cannot be written (a text XML cannot carry, a rule
    // without an XML form).
    HRESULT SaveToNode(_xmlNode* element, DWORD flags) override;
    // E_FAIL, the pair unchanged, without "ClassName" "TrimoraFileNameChanges"; each rule is
    // replaced only by one that loads. Only the loaders call it, on pairs they have just made.
    HRESULT LoadFromNode(_xmlNode* element, DWORD flags) override;

    // The key=value text form: the flag and both rules, each held on one line. Reading changes
    // the pair's own rules in place, so every holder of them sees the change.
    static constexpr std::string_view kTextPrefix = "TrimoraFileNameChanges";
    static constexpr bool kCutsAtBracketLine = false;
    HRESULT WriteText(KeyValueWriter& writer, DWORD flags);
    HRESULT ReadText(const KeyValueReader& reader);
    static ComPtr<IUnknown> NewForText();

    ~CTrimoraFileNameChanges() override
    {
        m_output.Reset();
        m_original.Reset();
    }

private:
    ComPtr<ITrimoraFileNameChange> m_original;
    ComPtr<ITrimoraFileNameChange> m_output;
    bool m_isExcludeOutputFileName;
};

// A pair holding references to the given rules; a missing original rule becomes the rule that
// keeps the name, a missing output rule the one that gives the new type's extension. None when
// memory runs out.
ComPtr<ITrimoraFileNameChanges> NewFileNameChanges(ITrimoraFileNameChange* original,
                                                   ITrimoraFileNameChange* output) noexcept;
