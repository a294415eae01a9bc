// The run every container item shares (a folder, a zip archive, an Office package), around the
// work that differs: the settings and names are resolved, what cannot be done is refused before
// anything is touched, the work runs in a private work folder, the work folder goes, and the
// original's rule runs last, once the output exists. The begin and end events, refusals with
// their trace line and the placing of a packed result are the same for all; a derived run gives
// the steps of its own.
#pragma once

#include "engine/foundation/failure_reason.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/slimming/archives/container_output.h"
#include "engine/slimming/items/item_state.h"
#include "platform/fs.h"
#include "platform/temp_entry.h"
#include "trimora/file_name_change.h"
#include "trimora/item.h"
#include "trimora/param.h"
#include "trimora/queue.h"

class CTrimoraQueue;

class ContainerRun {
public:
    // The events that open and close the run (a refusal before the work has its own pair).
    struct Events {
        DWORD begin = 0;
        DWORD done = 0;
    };

    HRESULT Execute();
    // After an exception: the item fails and its end is still announced.
    HRESULT Abandon(HRESULT hr) noexcept;

protected:
    // kind names the container in the refusal's trace line ("Archive"); a source that is a folder
    // is neither measured nor checked for change before its rule runs.
    ContainerRun(ItemState& state, ITrimoraItem* self, ITrimoraQueue* inner, ITrimoraQueue* queue,
                 QueueProgress* progress, Events events, std::string_view kind, bool sourceIsFolder);
    virtual ~ContainerRun() = default;
    ContainerRun(const ContainerRun&) = delete;
    ContainerRun& operator=(const ContainerRun&) = delete;

    // The run's own settings, once the item's are resolved and its naming rules are there:
    // false when they are missing.
    virtual bool TakeSettings() = 0;
    // The refusal of a run whose naming rules or own settings are missing: a Refuse.
    virtual HRESULT RefuseUnsettled() = 0;
    // What else is refused before the work, after the output's overwrite check.
    virtual HRESULT RefuseBeforeWork() { return S_OK; }
    // The steps up to the output; sets m_status unless it fails.
    virtual HRESULT Work() = 0;
    // Whether the original's rule may run, asked while the work folder is still there.
    virtual bool MayApplyOriginalRule() { return true; }
    // Whether the children's results exist only inside the output (a packed archive or
    // package), so that a failed run leaves none of them; a folder's are placed as they end.
    virtual bool ChildResultsLieInTheOutput() const { return true; }

    bool Cancelled() const;
    HRESULT Fail(HRESULT hr);
    // A container that is not read: one trace line, and the reason for the end event.
    HRESULT RefuseAt(std::string_view step, HRESULT code, const std::string& reason);
    // What the end event says of a run that did not fail.
    void NoteAtEnd(std::u16string text) { m_note = std::move(text); }
    // A run that fails for a reason of its own (not a refusal of what it read).
    HRESULT FailBecause(HRESULT code, std::u16string reason);
    // Refusals before the work: both item events plain and without progress.
    HRESULT Refuse(DWORD status, HRESULT code);
    // packed (written by the derived run with packing as its result) is checked whole and put in
    // place, or dropped; placed is the result a placed package finishes with.
    HRESULT PlacePacked(HRESULT packing, plat::TempFile& packed, HRESULT placed);
    HRESULT NotReduced(HRESULT result);
    HRESULT Conclude(const ContainerOutput::Outcome& outcome);

    ItemState& m_state;
    ITrimoraQueue* m_queue;
    QueueProgress* m_progress;
    CTrimoraQueue* m_inner;
    std::u16string m_source;
    bool m_sourceIsFolder;
    ComPtr<ITrimoraParam> m_param;
    ComPtr<ITrimoraFileNameChanges> m_pair;
    ITrimoraFileNameChange* m_originalRule = nullptr;  // held by m_pair
    ITrimoraFileNameChange* m_outputRule = nullptr;
    std::u16string m_output;
    std::optional<ContainerOutput> m_placing;
    plat::TempFolder m_work;  // removed before the original's rule is applied
    // The folders the run made for its results, outermost first; those left empty go with the
    // work folder.
    std::vector<std::u16string> m_madeFolders;
    DWORD m_status = StatusFailed;

private:
    void RemoveEmptyMadeFolders() noexcept;
    HRESULT ApplyOriginalRule();
    HRESULT Announce(HRESULT returned);

    ITrimoraItem* m_self;
    Events m_events;
    std::string_view m_kind;
    plat::FileIdentity m_read;  // the source when it was measured
    bool m_ruleAllowed = true;
    std::u16string m_reason;  // why the container was refused
    std::u16string m_note;  // what the end event says of a run that did not fail
    FailureReasonScope m_why;  // what its own steps found (each child has a scope of its own)
};
