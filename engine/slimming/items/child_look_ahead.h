// The pictures of a run over a queue's items (a folder's, an archive's or an Office document's
// children, or the files of the command line) slimmed ahead on the slimming threads, while the
// run itself still takes its items one after another in list order. Only stand-alone image children are
// prepared (a PDF uses the threads itself, a container runs children of its own). Each prepared
// result is a temporary beside the child's output, keyed by what it was made from: the source,
// its identity before the read, the record's bytes and the temporary's folder. The child takes it
// only when all of these still hold; otherwise it slims as without a look-ahead. Made, used and
// destroyed on the run's thread; destroying it drops the unstarted work, waits for the started
// and removes every result not taken.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/slimming/passes/pdf/ordered_work_pool.h"
#include "platform/fs.h"
#include "platform/temp_entry.h"
#include "trimora/item.h"

struct PreparedChild {
    plat::TempFile result;  // closed; the pass wrote it by name
    HRESULT slimmed = S_OK;
    TrimoraDataType newType = 0;
    // The result passed CheckSlimmingResult as this type (0: not checked).
    TrimoraDataType checkedAs = 0;
};

class ChildLookAhead {
public:
    // Children of this many samples in all are handed to the threads and not yet finished at a
    // time (a larger one alone): the PDF pass's budget of 2^26 pixels, three samples each.
    static constexpr uint64_t kSampleBudget = uint64_t{3} << 26;

    // Null when looking ahead is off, cannot help or must not happen (one thread, a test's slim
    // step).
    static std::unique_ptr<ChildLookAhead> ForRun(std::vector<ComPtr<ITrimoraItem>> children, const CancelFlag* cancel);
    ~ChildLookAhead();

    ChildLookAhead(const ChildLookAhead&) = delete;
    ChildLookAhead& operator=(const ChildLookAhead&) = delete;

    // The run is about to process child: the children after it are handed to the threads.
    void Advance(ITrimoraItem* child);
    // The result prepared for child from exactly this source, identity, record and folder, its
    // work finished first; nothing (and the result removed) when any of them differ or the
    // preparation failed, so the child slims by itself.
    std::optional<PreparedChild> Take(ITrimoraItem* child, const std::u16string& source, const plat::FileIdentity& read,
                                      const TrimoraParam& record, const std::u16string& folder);

private:
    struct Entry;

    ChildLookAhead(std::vector<ComPtr<ITrimoraItem>> children, const CancelFlag* cancel, unsigned threads);
    void Offer(size_t index);
    std::unique_ptr<Entry> MakeEntry(size_t index) const;
    // The children before index had their turn: their unused work and results go.
    void DropPassed(size_t index);
    static void Prepare(Entry& entry, const CancelFlag* cancel);

    std::vector<ComPtr<ITrimoraItem>> m_children;  // the ready ones, in list order
    const CancelFlag* m_cancel;
    size_t m_current = 0;  // the child the run is on
    size_t m_offered = 0;  // children before this one were offered
    unsigned m_ahead;  // how many children are offered beyond the current one: twice the threads
    std::deque<std::unique_ptr<Entry>> m_entries;  // handed to the pool, in list order
    OrderedWorkPool m_pool;  // after m_entries: destroyed (abandoned) first
};

// The look-ahead of the children's run on this thread while a scope is alive; scopes nest, the
// innermost wins (a folder inside a folder has its own, or none).
class LookAheadScope {
public:
    explicit LookAheadScope(ChildLookAhead* ahead) noexcept;
    ~LookAheadScope();
    LookAheadScope(const LookAheadScope&) = delete;
    LookAheadScope& operator=(const LookAheadScope&) = delete;

private:
    ChildLookAhead* m_outer;
};

ChildLookAhead* CurrentLookAhead() noexcept;

// Runs on the preparing thread after each child's preparation, given its source, so that a test
// changes the source or cancels there. Returns the hook it replaces. Not for production code.
using PreparedHook = std::function<void(const std::u16string& source)>;
PreparedHook SetPreparedHookForTests(PreparedHook hook);
