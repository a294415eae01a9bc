/*
 * Settles what stands at the output name after a run: the packed temporary, a copy of the source,
 * or nothing new. The source's identity from before the run is compared again before a packed file
 * is placed and before a rule touches the source. Placing or copying records the identity of the
 * new file, so that a refused rule can take back exactly that one. PlacePacked or NotReduced
 * therefore has to come before ApplyOriginalRule.
 */
#include "engine/slimming/archives/container_output.h"

#include <utility>

#include "engine/foundation/failure_reason.h"
#include "engine/foundation/file_helpers.h"
#include "engine/foundation/path_helpers.h"
#include "engine/slimming/archives/zip/zip_check.h"
#include "platform/folder_of.h"

ContainerOutput::ContainerOutput(std::u16string source, std::u16string output, ITrimoraParam* param,
                                 ITrimoraFileNameChange* originalRule, ITrimoraFileNameChange* outputRule,
                                 const plat::FileIdentity& read)
    : m_source(std::move(source)),
      m_output(std::move(output)),
      m_param(param),
      m_originalRule(originalRule),
      m_outputRule(outputRule),
      m_read(read)
{}

bool ContainerOutput::IsOutputTheSource() const
{
    return plat::IsSameFile(m_source, m_output) || CompareNoCaseW(m_source.c_str(), m_output.c_str()) == 0;
}

// The overwrite flag counts only together with a naming change; without one, another file is not
// replaced.
bool ContainerOutput::MayReplaceOther() const { return m_outputRule->HasChange() && m_outputRule->IsOverwrite(); }

bool ContainerOutput::RefusesOverwrite() const
{
    return plat::EntryExists(m_output) && !IsOutputTheSource() && !MayReplaceOther();
}

ContainerOutput::Outcome ContainerOutput::PlacePacked(plat::TempFile& packed, INT64 originalSize, HRESULT success,
                                                      INT64& packedSize)
{
    // Set before the check, so a package that fails it reports no size.
    packedSize = -1;
    if (const HRESULT checked = CheckZipArchive(packed.Path()); FAILED(checked))
        return {StatusFailed, checked};
    packedSize = GetFileSize64(packed.Path().c_str());
    // Without a parameter any size is accepted. The tests for above 0 come before the casts: an
    // unmeasured -1 would turn into 18446744073709551615 as UINT64.
    const bool enough = !m_param || (originalSize > 0 && packedSize > 0 &&
                                     m_param->IsEnoughReduction(static_cast<UINT64>(originalSize),
                                                                static_cast<UINT64>(packedSize), nullptr));
    if (!enough)
        return NotReduced(success);
    // Saved anew meanwhile: a result of the old version would pass for one of the new.
    if (!SourceIsAsRead())
        return {StatusFailed, TRIMORA_E_ORIGINAL_CHANGED};
    const bool inPlace = IsOutputTheSource();
    // Asked again here, since a file may have appeared at the output name while the package was
    // being written.
    if (!inPlace && RefusesOverwrite())
        return {StatusFailed, TRIMORA_E_NO_OVERWRITE};
    // In place, the identity that was read goes along, so that only that file is replaced; for
    // another output name there is none to compare.
    const plat::FsError placed =
        plat::PlaceResult(packed.Path(), m_output, inPlace || MayReplaceOther(), m_source, inPlace ? &m_read : nullptr);
    if (placed != plat::FsError::Ok) {
        NoteWriteFailure(plat::FolderOf(m_output), placed);
        return {StatusFailed, ResultOfFsError(placed)};
    }
    // The file now belongs to the output name, so the temporary must give it up before its
    // destructor runs.
    packed.Release();
    plat::IdentityOf(m_output, m_placed);
    return {StatusDone, success};
}

ContainerOutput::Outcome ContainerOutput::NotReduced(HRESULT result)
{
    // A copy is needed only when the original's rule always renames and the output is another
    // file; otherwise the source simply stays.
    if (IsOutputTheSource() || !m_originalRule->IsAlwaysChange())
        return {StatusAlreadySlimmed, result};
    if (RefusesOverwrite())
        return {StatusFailed, TRIMORA_E_NO_OVERWRITE};
    const plat::FsError copied = plat::PublishFile(m_source, m_output, MayReplaceOther(), m_source);
    if (copied != plat::FsError::Ok)
        return {StatusFailed, ResultOfFsError(copied)};
    plat::IdentityOf(m_output, m_placed);
    return {StatusAlreadySlimmed, result};
}

HRESULT ContainerOutput::ApplyOriginalRule(ITrimoraFileNameChanges* pair, bool sourceIsFolder)
{
    if (IsOutputTheSource())
        return S_OK;
    // Called without a name buffer: only the disposition is wanted, that is, whether the rule
    // would leave the source as it is.
    const bool touchesSource =
        m_originalRule->MakeNewName(m_source.c_str(), 0, nullptr, nullptr, 0, sourceIsFolder) != NameDispositionSame;
    if (!sourceIsFolder && touchesSource && !SourceIsAsRead()) {
        // The output was made from the old version, so it must not stay beside a newer source.
        RemovePlacedOutput();
        return TRIMORA_E_ORIGINAL_CHANGED;
    }
    return pair->ApplyWithOutput(m_source.c_str(), m_output.c_str(), sourceIsFolder, nullptr, nullptr);
}

bool ContainerOutput::SourceIsAsRead() const
{
    plat::FileIdentity now;
    // A source whose identity cannot be read, such as a deleted one, counts as changed.
    return plat::IdentityOf(m_source, now) == plat::FsError::Ok && now == m_read;
}

// Only the file this run put there: one that replaced it meanwhile stays.
void ContainerOutput::RemovePlacedOutput()
{
    plat::FileIdentity now;
    if (Placed() && plat::IdentityOf(m_output, now) == plat::FsError::Ok && now == m_placed)
        plat::DeleteFile(m_output);
}
