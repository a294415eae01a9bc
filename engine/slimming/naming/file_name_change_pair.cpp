// The rule pair: naming the original and the output, and applying the original's rule once
// the output is in place.
#include "engine/slimming/naming/file_name_change_pair.h"

#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "engine/foundation/path_core.h"
#include "engine/slimming/naming/file_name_change.h"
#include "platform/fs.h"
#include "platform/path_components.h"
#include "platform/utf.h"
#include "trimora/collection_flags.h"

namespace {

using std::u16string_view;

// A null text becomes an empty view, so callers need to test nothing but empty().
u16string_view TextView(const char16_t* text) noexcept
{
    return text ? u16string_view(text, plat::Length16(text)) : u16string_view();
}

const char16_t* TextOf(IMemoryData* data) noexcept
{
    return data ? static_cast<const char16_t*>(data->GetConstData()) : nullptr;
}

// Whether two paths must be treated as one file before the original is renamed, moved,
// deleted or recycled: the same path, the same device and inode, or - since another system
// may see these names as one - the same path ignoring case.
bool SameFileForRemoval(u16string_view a, u16string_view b)
{
    if (plat::IsSameFile(a, b))
        return true;
    // Reached when the identity test finds no match. It errs towards a match on purpose: a false
    // match merely keeps the original, while a missed one could let a removal take the output with
    // it.
    return pathcore::CompareFolded(plat::LexicallyNormalPath(a), 0, plat::LexicallyNormalPath(b), 0) == 0;
}

bool ExistsOnDisk(u16string_view path)
{
    plat::FileInfo info;
    return plat::Stat(path, info, true) == plat::FsError::Ok;
}

// Two null rules are equal; a rule present on one side alone gives 1 when it is mine and -1 when
// it is theirs, so Compare on the rule itself is called with both present.
int32_t CompareRules(ITrimoraFileNameChange* mine, ITrimoraFileNameChange* theirs, DWORD flags) noexcept
{
    if (!mine || !theirs)
        return mine == theirs ? 0 : (mine ? 1 : -1);
    return mine->Compare(theirs, flags);
}

}  // namespace

HRESULT CTrimoraFileNameChanges::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    if (AnswerPersistence(iid, out))
        return S_OK;
    // The class has several interface bases, and COM identity demands the same pointer for every
    // IUnknown request, so that request is tied to the ITrimoraFileNameChanges base.
    if (iid == IID_IUnknown || iid == IID_ITrimoraFileNameChanges)
        *out = static_cast<ITrimoraFileNameChanges*>(this);
    else if (iid == IID_ICompareObject)
        *out = static_cast<ICompareObject*>(this);
    else
        return E_NOTIMPL;
    AddRef();
    return S_OK;
}

int32_t CTrimoraFileNameChanges::MakeNames(const char16_t* source, DWORD reserved, const char16_t* folder,
                                           IMemoryData** originalNewName, IMemoryData** outputNewName,
                                           TrimoraDataType dataType, bool isFolder)
{
    // The original keeps its own folder and type: its rule never changes an extension.
    const int32_t d = m_original->MakeNewName(source, reserved, nullptr, originalNewName, 0, isFolder);
    // The output rule is run only when its name is wanted, and its disposition is dropped: the
    // return value speaks for the original alone.
    if (outputNewName)
        m_output->MakeNewName(source, reserved, folder, outputNewName, dataType, isFolder);
    return d;
}

// The output path is not passed in but worked out again by the output rule, so the arguments must
// be those the output was written with. If the rule gives no name, ApplyWithOutput receives null
// and treats it as a missing output.
HRESULT CTrimoraFileNameChanges::Apply(const char16_t* source, DWORD reserved, const char16_t* folder,
                                       IMemoryData** originalNewName, TrimoraDataType dataType, bool isFolder,
                                       int32_t* disposition)
{
    if (disposition)
        *disposition = NameDispositionUnusable;
    if (originalNewName)
        *originalNewName = nullptr;
    ComPtr<IMemoryData> outputName;
    m_output->MakeNewName(source, reserved, folder, outputName.Put(), dataType, isFolder);
    return ApplyWithOutput(source, TextOf(outputName.Get()), isFolder, originalNewName, disposition);
}

HRESULT CTrimoraFileNameChanges::ApplyWithOutput(const char16_t* source, const char16_t* outputPath, bool isFolder,
                                                 IMemoryData** originalNewName, int32_t* disposition)
{
    // Both results are set before anything can fail, so a caller never reads a stale disposition
    // or pointer after an error.
    if (disposition)
        *disposition = NameDispositionUnusable;
    if (originalNewName)
        *originalNewName = nullptr;
    // Comparing paths may allocate; a failure there has to leave as an HRESULT, with the results
    // still at the values set above.
    return GuardedCall(E_OUTOFMEMORY, [&] {
        ComPtr<IMemoryData> newName;
        // The original's rule is first asked what it would do, because the checks below depend on
        // the disposition and the new name. The rule is carried out in the last statement.
        const int32_t d = m_original->MakeNewName(source, 0, nullptr, newName.Put(), 0, isFolder);
        // A refusal still reports the planned disposition and name, although nothing was done.
        // S_FALSE means the original rightly stays as it is; E_FAIL means the rule could not be
        // carried out without risking the result.
        auto refuse = [&](HRESULT hr) {
            if (disposition)
                *disposition = d;
            if (originalNewName)
                newName.CopyTo(originalNewName);
            return hr;
        };
        // Tested before the output, since a rule that keeps the name needs none: the answer is
        // S_FALSE even when outputPath is null.
        if (d == NameDispositionSame)
            return refuse(S_FALSE);
        // Without an output there is nothing that could stand in for the original.
        const u16string_view output = TextView(outputPath);
        if (output.empty())
            return refuse(E_FAIL);
        // The output is the original itself (perhaps under another name): it must stay.
        if (d != NameDispositionUnusable && SameFileForRemoval(TextView(source), output))
            return refuse(S_FALSE);
        // Deleting or recycling takes the source away, so the output must really be on disk and
        // not just have a name. A source "a.png" with the output "A.png" never gets this far: the
        // folded comparison above has already answered S_FALSE.
        if ((d == NameDispositionDelete || d == NameDispositionRecycle) && !ExistsOnDisk(output))
            return refuse(E_FAIL);
        // Moving the original onto the output would destroy the result just written.
        if (d == NameDispositionNew && SameFileForRemoval(TextView(TextOf(newName.Get())), output))
            return refuse(E_FAIL);
        return m_original->Apply(source, 0, nullptr, originalNewName, 0, isFolder, disposition);
    });
}

int32_t CTrimoraFileNameChanges::Compare(IUnknown* other, DWORD flags)
{
    // Without this flag the caller does not ask for the contents to be compared, and any object
    // counts as equal.
    if ((flags & COLLECTION_FIND_COMPARE) == 0)
        return 0;
    ComPtr<ITrimoraFileNameChanges> pair;
    if (!other || FAILED(other->QueryInterface(IID_ITrimoraFileNameChanges, pair.PutVoid())) || !pair)
        return 1;
    if (pair.Get() == static_cast<ITrimoraFileNameChanges*>(this))
        return 0;
    // The sign is no ordering here: the answer is -1 whichever of the two pairs has the flag set.
    // Rely on zero against non-zero.
    if (pair->IsExcludeOutputFileName() != IsExcludeOutputFileName())
        return -1;
    // The output rules decide only when the original rules are equal.
    if (const int32_t c = CompareRules(m_original.Get(), pair->GetOriginalNameChange(), flags); c != 0)
        return c;
    return CompareRules(m_output.Get(), pair->GetOutputNameChange(), flags);
}

ComPtr<ITrimoraFileNameChanges> NewFileNameChanges(ITrimoraFileNameChange* original,
                                                   ITrimoraFileNameChange* output) noexcept
{
    ComPtr<ITrimoraFileNameChange> originalRule(original);
    ComPtr<ITrimoraFileNameChange> outputRule(output);
    if (!originalRule)
        originalRule = NewDefaultFileNameChange(0);
    if (!outputRule)
        outputRule = NewDefaultFileNameChange(1);
    // A default rule can be missing only when its creation failed, and a pair must never be built
    // with a null rule because its methods call both without a test.
    if (!originalRule || !outputRule)
        return nullptr;
    return ComPtr<ITrimoraFileNameChanges>::Adopt(
        NewObject<CTrimoraFileNameChanges>(std::move(originalRule), std::move(outputRule), true));
}

TRIMORA_API HRESULT CreateTrimoraFileNameChanges(ITrimoraFileNameChanges** out, ITrimoraFileNameChange* original,
                                                 ITrimoraFileNameChange* output)
{
    if (!out)
        return E_INVALIDARG;
    // On failure the null pair is detached into *out as well, so the caller gets NULL with
    // E_OUTOFMEMORY; on success the reference passes to the caller.
    ComPtr<ITrimoraFileNameChanges> pair = NewFileNameChanges(original, output);
    *out = pair.Detach();
    return *out ? S_OK : E_OUTOFMEMORY;
}
