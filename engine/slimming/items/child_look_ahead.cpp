#include "engine/slimming/items/child_look_ahead.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "engine/slimming/data_type_table.h"
#include "engine/slimming/items/result_check.h"
#include "engine/slimming/params/param.h"
#include "engine/slimming/passes/pdf/slimming_threads.h"
#include "engine/slimming/slim_step_hook.h"
#include "engine/slimming/util.h"
#include "platform/file.h"
#include "platform/folder_of.h"
#include "platform/imaging/decoded_image.h"
#include "trimora/util.h"

namespace {

thread_local ChildLookAhead* t_innermost = nullptr;

struct InstalledHook {
    std::mutex lock;
    PreparedHook hook;
};

InstalledHook& Installed() noexcept
{
    static InstalledHook installed;
    return installed;
}

void RunPreparedHook(const std::u16string& source) noexcept
{
    InstalledHook& installed = Installed();
    PreparedHook hook;
    {
        std::lock_guard guard(installed.lock);
        if (!installed.hook)
            return;
        try {
            hook = installed.hook;
        } catch (...) {
            return;
        }
    }
    hook(source);
}

// The header is looked for within the file's first bytes (a JPEG's metadata comes before it).
constexpr size_t kHeaderBytes = size_t{1} << 18;
// A picture whose header does not tell its size counts as many samples as a photo's JPEG of its
// bytes holds (about eight a byte).
constexpr uint64_t kSamplesPerByte = 8;

// The samples a picture decodes into (three a pixel, as it is encoded from), by its header.
uint64_t SamplesOf(const std::u16string& path, int64_t fileSize)
{
    const uint64_t guess = static_cast<uint64_t>(fileSize) * kSamplesPerByte;
    plat::File file;
    if (!file.Open(path, false))
        return guess;
    std::vector<uint8_t> head(static_cast<size_t>(std::min<int64_t>(fileSize, kHeaderBytes)));
    head.resize(file.Read(head.data(), head.size()));
    img::Size size;
    img::JpegInfo jpeg;
    std::unique_ptr<img::DecodedRows> rows;
    if (img::ReadJpegInfo(head, jpeg) == img::Status::Ok)
        size = jpeg.size;
    else if (img::OpenRows(head, {}, rows) == img::Status::Ok && rows)  // PNG and BMP: their headers only
        size = rows->GetSize();
    else
        return guess;
    return std::max<uint64_t>(uint64_t{size.width} * size.height * 3, 1);
}

bool SameRecord(const std::vector<std::byte>& kept, const TrimoraParam& record)
{
    return kept.size() == record.cbSize && std::memcmp(kept.data(), &record, kept.size()) == 0;
}

}  // namespace

struct ChildLookAhead::Entry {
    ITrimoraItem* child = nullptr;  // held by m_children
    size_t index = 0;  // in m_children
    std::u16string source;
    std::u16string folder;
    plat::FileIdentity read;
    std::vector<std::byte> record;  // the record's bytes, which the work reads
    plat::TempFile temp;
    uint64_t cost = 0;
    // Written by the work, read after its finish.
    HRESULT slimmed = E_FAIL;
    TrimoraDataType newType = 0;
    TrimoraDataType sourceType = 0;
    TrimoraDataType checkedAs = 0;
    bool finished = false;
    // Set once the run passed the child without taking its result: unstarted work is skipped.
    std::atomic<bool> dropped{false};
};

std::unique_ptr<ChildLookAhead> ChildLookAhead::ForRun(std::vector<ComPtr<ITrimoraItem>> children,
                                                       const CancelFlag* cancel)
{
    const unsigned threads = SlimmingThreadCount();
    if (threads <= 1 || children.size() < 2 || CurrentSlimStep())
        return nullptr;
    return std::unique_ptr<ChildLookAhead>(new ChildLookAhead(std::move(children), cancel, threads));
}

ChildLookAhead::ChildLookAhead(std::vector<ComPtr<ITrimoraItem>> children, const CancelFlag* cancel, unsigned threads)
    : m_children(std::move(children)), m_cancel(cancel), m_ahead(2 * threads), m_pool(threads, kSampleBudget)
{}

ChildLookAhead::~ChildLookAhead() { m_pool.Abandon(); }

void ChildLookAhead::Advance(ITrimoraItem* child)
{
    // The run takes its children in list order: the search goes on from the last one.
    const auto isChild = [child](const ComPtr<ITrimoraItem>& listed) { return listed.Get() == child; };
    auto at = std::find_if(m_children.begin() + static_cast<std::ptrdiff_t>(m_current), m_children.end(), isChild);
    if (at == m_children.end())
        at = std::find_if(m_children.begin(), m_children.end(), isChild);
    if (at == m_children.end())
        return;
    const size_t index = static_cast<size_t>(at - m_children.begin());
    m_current = index;
    DropPassed(index);
    const size_t end = std::min(m_children.size(), index + 1 + m_ahead);
    for (m_offered = std::max(m_offered, index + 1); m_offered < end; ++m_offered) {
        if (m_cancel && m_cancel->load() != 0)
            return;
        Offer(m_offered);
    }
}

void ChildLookAhead::DropPassed(size_t index)
{
    for (const std::unique_ptr<Entry>& entry : m_entries) {
        if (entry->index >= index)
            break;
        entry->dropped = true;
    }
    // The oldest entry's task is the pool's oldest, so the pool finishes it first.
    while (!m_entries.empty() && m_entries.front()->index < index) {
        while (!m_entries.front()->finished && m_pool.FinishNext()) {
        }
        m_entries.pop_front();
    }
}

std::unique_ptr<ChildLookAhead::Entry> ChildLookAhead::MakeEntry(size_t index) const
{
    ITrimoraItem& child = *m_children[index].Get();
    if (!(child.GetStatus() & StatusReady) || !IsImageDataType(child.GetDataType()))
        return nullptr;
    ComPtr<ITrimoraParam> param;
    ComPtr<ITrimoraFileNameChanges> pair;
    child.GetEffectiveSettings(param.Put(), pair.Put(), false);
    const TrimoraParam* record = param ? param->GetRecord(0) : nullptr;
    if (!record || record->cbSize < sizeof(TrimoraParam) || record->cbSize > 4096)
        return nullptr;
    auto entry = std::make_unique<Entry>();
    entry->child = &child;
    entry->index = index;
    entry->source = child.GetOriginalFileName();
    entry->sourceType = child.GetDataType();
    // The pass the slimming runs: a concrete target type decides it, else the extension.
    TrimoraDataType type = record->TargetDataType;
    if (type == DataTypeUnsupported || type == DataTypeAny)
        type = DataTypeOfPath(entry->source, false);
    if (!IsImageDataType(type) || entry->source.empty())
        return nullptr;
    const std::u16string output = child.GetOutputFileName();
    entry->folder = plat::FolderOf(output.empty() ? entry->source : output);
    if (plat::IdentityOf(entry->source, entry->read) != plat::FsError::Ok || entry->read.size <= 0)
        return nullptr;
    const auto* bytes = reinterpret_cast<const std::byte*>(record);
    entry->record.assign(bytes, bytes + record->cbSize);
    entry->cost = SamplesOf(entry->source, entry->read.size);
    return entry;
}

void ChildLookAhead::Offer(size_t index)
{
    std::unique_ptr<Entry> made = MakeEntry(index);
    if (!made)
        return;
    Entry* entry = made.get();
    m_entries.push_back(std::move(made));
    const CancelFlag* cancel = m_cancel;
    m_pool.Submit(
        entry->cost,
        [entry, cancel] {
            try {
                Prepare(*entry, cancel);
            } catch (...) {
                entry->slimmed = E_FAIL;
            }
        },
        [entry] { entry->finished = true; });
}

void ChildLookAhead::Prepare(Entry& entry, const CancelFlag* cancel)
{
    if (entry.dropped.load())
        return;
    // The record is read from the copy; the item's own may change meanwhile.
    const auto* record = reinterpret_cast<const TrimoraParam*>(entry.record.data());
    // Made only now, so that a run killed meanwhile leaves no more temporaries than it was writing.
    if (entry.temp.Create(entry.folder) != plat::FsError::Ok || entry.temp.CloseDescriptor() != plat::FsError::Ok) {
        entry.temp = plat::TempFile();
        return;  // the child makes its own and says why it cannot
    }
    const std::u16string temp = entry.temp.Path();
    const HRESULT slimmed =
        TheTrimoraUtil().SlimIntoScratch(entry.source.c_str(), temp.c_str(), record, &entry.newType, cancel);
    // A source saved over while it was read gives no result.
    plat::FileIdentity after;
    const bool unchanged = plat::IdentityOf(entry.source, after) == plat::FsError::Ok && after == entry.read;
    entry.slimmed = unchanged ? slimmed : E_FAIL;
    // The check the child makes of a result it keeps (one small enough), made here too; a failed
    // one is made again by the child, which then notes its reason.
    const TrimoraDataType resultType = entry.newType != 0 ? entry.newType : entry.sourceType;
    int64_t size = 0;
    if (SUCCEEDED(entry.slimmed) && plat::FileSizeOf(temp, size) && size > 0 &&
        IsEnoughReductionFor(*record, static_cast<UINT64>(entry.read.size), static_cast<UINT64>(size), nullptr) &&
        CheckSlimmingResult(temp, resultType, cancel) == S_OK)
        entry.checkedAs = resultType;
    RunPreparedHook(entry.source);
}

std::optional<PreparedChild> ChildLookAhead::Take(ITrimoraItem* child, const std::u16string& source,
                                                  const plat::FileIdentity& read, const TrimoraParam& record,
                                                  const std::u16string& folder)
{
    const auto at = std::find_if(m_entries.begin(), m_entries.end(),
                                 [child](const std::unique_ptr<Entry>& entry) { return entry->child == child; });
    if (at == m_entries.end())
        return std::nullopt;
    Entry& entry = **at;
    while (!entry.finished && m_pool.FinishNext()) {
    }
    std::optional<PreparedChild> taken;
    if (entry.finished && SUCCEEDED(entry.slimmed) && entry.source == source && entry.read == read &&
        entry.folder == folder && SameRecord(entry.record, record)) {
        taken.emplace();
        taken->result = std::move(entry.temp);
        taken->slimmed = entry.slimmed;
        taken->newType = entry.newType;
        taken->checkedAs = entry.checkedAs;
    }
    // Finished entries before it are not waited for again; the one taken (or not) is gone.
    if (entry.finished)
        m_entries.erase(at);
    return taken;
}

LookAheadScope::LookAheadScope(ChildLookAhead* ahead) noexcept : m_outer(t_innermost) { t_innermost = ahead; }

LookAheadScope::~LookAheadScope() { t_innermost = m_outer; }

ChildLookAhead* CurrentLookAhead() noexcept { return t_innermost; }

PreparedHook SetPreparedHookForTests(PreparedHook hook)
{
    InstalledHook& installed = Installed();
    std::lock_guard guard(installed.lock);
    std::swap(installed.hook, hook);
    return hook;
}
