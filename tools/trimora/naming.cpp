/*
 * Builds the name rules for originals and results, joins them in pairs and hands the pairs to the
 * queue. Rules for one kind of item are first gathered as two halves, then PairOf turns the halves
 * into the object the queue takes. InstallNaming does this for all six of the queue's slots, and
 * hands over nothing until every piece exists. InstallFolderRecord works on the queue's parameter
 * list instead, rebuilding it with a folder record in front. Failures travel back as HRESULTs, or
 * as a null pair.
 */
#include "tools/trimora/naming.h"

#include "trimora/param.h"
#include "trimora/result_codes.h"

namespace trimora_cli {

namespace {

// The two halves of a pair while they are being made. Each holds its own reference, so one set of
// parts can serve several pairs.
struct RulePairParts {
    ComPtr<ITrimoraFileNameChange> original;
    ComPtr<ITrimoraFileNameChange> output;
};

// Extension types: 0 keeps the source's, 1 gives the output type's.
constexpr int32_t kKeepExtension = 0;
constexpr int32_t kNewTypeExtension = 1;

// Only InPlace gets the delete path. Any other mode yields a null path and the kept extension, a
// rule that changes nothing, which is why callers below pass BesideOriginal when they just want a
// neutral rule.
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
        // The overwrite argument is not consulted here: the replace flag stays FALSE for an
        // in-place result even if a caller passes true.
        hr = CreateTrimoraFileNameChange(parts.output.Put(), 0, FALSE, FALSE, nullptr, nullptr, nullptr,
                                         kNewTypeExtension);
        break;
    case NamingMode::OutputFolder:
        // A relative folder is refused before any rule carries it. MakeFolderRules uses the same
        // string without a check, so MakeRules has to run first.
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

// The folder itself, or its name in the output folder; it may stand there already, since only
// its files' results replace anything, each by its own rule.
HRESULT MakeFolderRules(NamingMode mode, const std::u16string& outputFolder, RulePairParts& parts)
{
    // Passing the real mode here would give folders the delete rule in an InPlace run.
    HRESULT hr = MakeOriginalRule(NamingMode::BesideOriginal, parts.original);
    if (FAILED(hr))
        return hr;
    const char16_t* path = mode == NamingMode::OutputFolder ? outputFolder.c_str() : nullptr;
    return CreateTrimoraFileNameChange(parts.output.Put(), 0, FALSE, TRUE, path, nullptr, nullptr, kKeepExtension);
}

HRESULT MakeKeepRules(RulePairParts& parts)
{
    HRESULT hr = MakeOriginalRule(NamingMode::BesideOriginal, parts.original);
    if (SUCCEEDED(hr))
        hr =
            CreateTrimoraFileNameChange(parts.output.Put(), 0, FALSE, FALSE, nullptr, nullptr, nullptr, kKeepExtension);
    return hr;
}

// Takes neither the mode nor the overwrite choice: the output rule may replace a file even in a
// run without --overwrite.
HRESULT MakeArchivedFileRules(RulePairParts& parts)
{
    HRESULT hr = CreateTrimoraFileNameChange(parts.original.Put(), 0, FALSE, FALSE, FileNameChangeDeleteUrl, nullptr,
                                             nullptr, kKeepExtension);
    if (SUCCEEDED(hr))
        hr = CreateTrimoraFileNameChange(parts.output.Put(), 0, FALSE, TRUE, nullptr, nullptr, nullptr,
                                         kNewTypeExtension);
    return hr;
}

}  // namespace

HRESULT InstallNaming(ITrimoraQueue* queue, NamingMode mode, bool overwrite, const std::u16string& outputFolder)
{
    if (!queue)
        return E_INVALIDARG;
    RulePairParts fileParts;
    RulePairParts folderParts;
    RulePairParts keepParts;
    RulePairParts archivedParts;
    // Each step runs only if the one before succeeded, so the first failing code is the one
    // returned, before any setter has touched the queue.
    HRESULT hr = MakeRules(mode, overwrite, outputFolder, fileParts);
    if (SUCCEEDED(hr))
        hr = MakeFolderRules(mode, outputFolder, folderParts);
    if (SUCCEEDED(hr))
        hr = MakeKeepRules(keepParts);
    if (SUCCEEDED(hr))
        hr = MakeArchivedFileRules(archivedParts);
    if (FAILED(hr))
        return hr;
    const ComPtr<ITrimoraFileNameChanges> files = PairOf(fileParts);
    const ComPtr<ITrimoraFileNameChanges> folders = PairOf(folderParts);
    // A second pair object made from the same two rules as the files pair. The sub-folder and
    // archived-folder pairs share the keep rules in the same way.
    const ComPtr<ITrimoraFileNameChanges> folderFiles = PairOf(fileParts);
    const ComPtr<ITrimoraFileNameChanges> subFolders = PairOf(keepParts);
    const ComPtr<ITrimoraFileNameChanges> archivedFiles = PairOf(archivedParts);
    const ComPtr<ITrimoraFileNameChanges> archivedFolders = PairOf(keepParts);
    // PairOf drops the HRESULT of a failed creation, so any null pair is reported as out of
    // memory. Checking all six together, ahead of the setters, keeps the queue from ending up with
    // a mix of old and new rules.
    if (!files || !folders || !folderFiles || !subFolders || !archivedFiles || !archivedFolders)
        return E_OUTOFMEMORY;
    queue->SetFileNameChanges(files.Get());
    queue->SetFolderNameChanges(folders.Get());
    queue->SetFolderFileNameChanges(folderFiles.Get());
    queue->SetFolderFolderNameChanges(subFolders.Get());
    queue->SetArchivedFileNameChanges(archivedFiles.Get());
    queue->SetArchivedFolderNameChanges(archivedFolders.Get());
    return S_OK;
}

HRESULT InstallFolderRecord(ITrimoraQueue* queue)
{
    if (!queue)
        return E_INVALIDARG;
    TrimoraParam record{};
    record.cbSize = sizeof record;
    record.ClassName = TrimoraParam_ClassName;
    record.TargetDataType = DataTypeFolder;
    record.NewDataType = DataTypeFolder;
    ComPtr<ITrimoraParams> list;
    HRESULT hr = CreateTrimoraParams(list.Put(), nullptr);
    if (SUCCEEDED(hr))
        hr = list->AddNew(&record, nullptr);
    if (FAILED(hr))
        return hr;
    // The present entries are copied behind the new folder record, and the finished list is set
    // only at the end, so a failed Add leaves the queue's list as it was.
    ComPtr<ITrimoraParams> current;
    queue->GetFileParams(current.Put(), nullptr, nullptr);
    for (int32_t i = 0; current && i < current->GetCount(); ++i) {
        ITrimoraParam* param = current->GetItem(i);
        const TrimoraParam* existing = param ? param->GetRecord(0) : nullptr;
        // Only an entry's first record decides whether it is left out. A list of picture, folder,
        // archive thus becomes new folder, picture, archive, with the others in their old order.
        if (!existing || existing->TargetDataType == DataTypeFolder)
            continue;
        if (hr = list->Add(param); FAILED(hr))
            return hr;
    }
    queue->SetTrimoraParams(list.Get());
    return S_OK;
}

// Null when any of the three creations fails, so the caller has to test the result before using
// it.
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
