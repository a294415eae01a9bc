// Where a container packed again (a zip archive, an Office package) goes once its temporary is
// written: put at the output name only when it is smaller by the parameter's minimum rate —
// over the original only while that is still the file that was read, over another file only as
// the output rule allows — else dropped, the unchanged original copied there when the original's
// rule always renames. Then the original's rule, never on a source that changed meanwhile.
#pragma once

#include <string>

#include "platform/fs.h"
#include "platform/temp_entry.h"
#include "trimora/file_name_change.h"
#include "trimora/item.h"
#include "trimora/param.h"

class ContainerOutput {
public:
    // What the run did with the package: the status to finish with and the run's result.
    struct Outcome {
        DWORD status = StatusFailed;
        HRESULT result = E_FAIL;
    };

    // read is the source as it was measured before the run; the rules are held by the caller.
    ContainerOutput(std::u16string source, std::u16string output, ITrimoraParam* param,
                    ITrimoraFileNameChange* originalRule, ITrimoraFileNameChange* outputRule,
                    const plat::FileIdentity& read);

    // The output is the source under any name (the same file, or names differing in case).
    bool IsOutputTheSource() const;
    // A file stands at the output name that the output rule may not replace.
    bool RefusesOverwrite() const;

    // packed (a finished zip temporary beside the output) is read back whole, then put in place
    // while the source is still the file that was read (else TRIMORA_E_ORIGINAL_CHANGED), or
    // dropped as NotReduced says. success is the result a placed package finishes with;
    // packedSize receives its size (-1 when it was not measured).
    Outcome PlacePacked(plat::TempFile& packed, INT64 originalSize, HRESULT success, INT64& packedSize);
    // Nothing new is used: AlreadySlimmed with result, and with always-change the original
    // copied to the output name.
    Outcome NotReduced(HRESULT result);

    // A file this run put at the output name.
    bool Placed() const noexcept { return m_placed.inode != 0; }

    // The pair's original rule once the output exists: S_OK without effect when the output is the
    // source; TRIMORA_E_ORIGINAL_CHANGED (the placed output removed again) when a rule that would
    // touch the source meets a source that is no longer the file that was read (checked unless
    // the source is a folder).
    HRESULT ApplyOriginalRule(ITrimoraFileNameChanges* pair, bool sourceIsFolder);

private:
    bool MayReplaceOther() const;
    bool SourceIsAsRead() const;
    void RemovePlacedOutput();

    std::u16string m_source;
    std::u16string m_output;
    ITrimoraParam* m_param;
    ITrimoraFileNameChange* m_originalRule;
    ITrimoraFileNameChange* m_outputRule;
    plat::FileIdentity m_read;
    plat::FileIdentity m_placed;
};
