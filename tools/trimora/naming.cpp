#include "tools/trimora/naming.h"

#include "trimora/result_codes.h"

namespace trimora_cli {

namespace {

struct RulePairParts {
    ComPtr<ITrimoraFileNameChange> original;
    ComPtr<ITrimoraFileNameChange> output;
};

// Extension types: 0 keeps the source's, 1 gives the output type's.
constexpr int32_t kKeepExtension = 0;
constexpr int32_t kNewTypeExtension = 1;

HRESULT MakeOriginalRule(NamingMode mode, ComPtr<ITrimoraFileNameChange>& rule)
{
    const char16_t* path = mode == NamingMode::InPlace ? FileNameChangeDeleteUrl : nullptr;
    return CreateTrimoraFileNameChange(rule.Put(), 0, FALSE, FALSE, path, nullptr, nullptr, kKeepExtension);
}

HRESULT MakeRules(NamingMode mode, bool overwrite, const std::u16string& outputFolder, RulePairParts& parts)
{
    HRESULT hr = MakeOriginalRule(mode, parts.original);
    if (FAILED(hr))
        return hr;
    // The engine lets a rule replace another file only when it changes the name and says so.
    const BOOL mayReplace = overwrite ? TRUE : FALSE;
    switch (mode) {
    case NamingMode::BesideOriginal:
        hr = CreateTrimoraFileNameChange(parts.output.Put(), 0, FALSE, mayReplace, nullptr, nullptr, kResultSuffix,
                                         kNewTypeExtension);
        break;
    case NamingMode::InPlace:
        hr = CreateTrimoraFileNameChange(parts.output.Put(), 0, FALSE, FALSE, nullptr, nullptr, nullptr,
                                         kNewTypeExtension);
        break;
    case NamingMode::OutputFolder:
        if (outputFolder.empty() || outputFolder.front() != u'/')
            return E_INVALIDARG;
        hr = CreateTrimoraFileNameChange(parts.output.Put(), 0, FALSE, mayReplace, outputFolder.c_str(), nullptr,
                                         nullptr, kNewTypeExtension);
        break;
    }
    return hr;
}

ComPtr<ITrimoraFileNameChanges> PairOf(const RulePairParts& parts)
{
    ComPtr<ITrimoraFileNameChanges> pair;
    if (FAILED(CreateTrimoraFileNameChanges(pair.Put(), parts.original.Get(), parts.output.Get())))
        return nullptr;
    return pair;
}

}  // namespace

HRESULT InstallNaming(ITrimoraQueue* queue, NamingMode mode, bool overwrite, const std::u16string& outputFolder)
{
    if (!queue)
        return E_INVALIDARG;
    RulePairParts parts;
    if (const HRESULT hr = MakeRules(mode, overwrite, outputFolder, parts); FAILED(hr))
        return hr;
    const ComPtr<ITrimoraFileNameChanges> files = PairOf(parts);
    const ComPtr<ITrimoraFileNameChanges> folders = PairOf(parts);
    if (!files || !folders)
        return E_OUTOFMEMORY;
    queue->SetFileNameChanges(files.Get());
    queue->SetFolderNameChanges(folders.Get());
    return S_OK;
}

ComPtr<ITrimoraFileNameChanges> KeepNamePair()
{
    RulePairParts parts;
    if (FAILED(MakeOriginalRule(NamingMode::BesideOriginal, parts.original)))
        return nullptr;
    if (FAILED(CreateTrimoraFileNameChange(parts.output.Put(), 0, FALSE, FALSE, nullptr, nullptr, nullptr,
                                           kKeepExtension)))
        return nullptr;
    return PairOf(parts);
}

}  // namespace trimora_cli
