#include "tools/trimora/run_loop.h"

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>

#include "tools/trimora/children.h"
#include "tools/trimora/interrupt.h"
#include "tools/trimora/text.h"
#include "trimora/program_support.h"

namespace trimora_cli {

namespace {

// Short, so that Ctrl-C is seen at once even while no event comes.
constexpr auto kWaitSlice = std::chrono::milliseconds(100);

bool IsFinal(ITrimoraItem* item) { return (item->GetStatus() & StatusMaskFinished) != 0; }

class RunFollower {
public:
    RunFollower(const std::vector<InputEntry>& entries, ProgressPrinter& progress, EndNotes& notes)
        : m_entries(entries), m_progress(progress), m_notes(notes)
    {
        // Each event is matched by the item it names, not by a walk of every entry.
        m_entryOf.reserve(entries.size());
        for (const InputEntry& entry : entries) {
            if (entry.item)
                m_entryOf.emplace(entry.item.Get(), &entry);
        }
    }

    void Handle(const QueueEventRecord& record)
    {
        if (record.total > 0)
            m_progress.SetTotal(static_cast<size_t>(record.total));
        switch (record.kind) {
        case QueueEventKind::ItemStatus:
        case QueueEventKind::FolderBegin:
            if (const std::u16string path = PathOf(record); !path.empty())
                m_progress.Started(++m_started, ToTerminalBytes(path));
            RememberContainer(record);
            break;
        case QueueEventKind::ItemDone:
        case QueueEventKind::FolderDone:
            if (SUCCEEDED(record.result) && !record.message.empty())
                m_notes.Note(record.item.Get(), record.message);
            if (const std::u16string path = PathOf(record); !path.empty())
                m_progress.Finished(++m_finished, ToTerminalBytes(path), StatusTextOf(record.item.Get()));
            break;
        case QueueEventKind::QueueIdle: m_idle = true; break;
        case QueueEventKind::WorkerEnded: m_ended = true; break;
        default: break;
        }
    }

    // The worker is idle (or gone) and no item waits any more. An item of the command line, once
    // final, stays final, so the entries are looked at from the first one that was not.
    bool Done()
    {
        if (m_ended)
            return true;
        if (!m_idle)
            return false;
        for (; m_firstOpen < m_entries.size(); ++m_firstOpen) {
            const InputEntry& entry = m_entries[m_firstOpen];
            if (entry.item && !IsFinal(entry.item.Get()))
                return false;
        }
        return true;
    }

private:
    struct Container {
        std::u16string path;
        ComPtr<ITrimoraItem> item;
    };

    // The shown path of the item an event names: a path of the command line, or a file of a
    // folder or archive that began earlier (its record names the folder's inner queue).
    std::u16string PathOf(const QueueEventRecord& record) const
    {
        ITrimoraItem* item = record.item.Get();
        if (!item)
            return {};
        if (const auto entry = m_entryOf.find(item); entry != m_entryOf.end())
            return FromFsBytes(entry->second->given);
        const auto found = m_containers.find(record.queue.Get());
        if (found == m_containers.end())
            return {};
        return ChildPath(found->second.path, found->second.item.Get(), item);
    }

    // A folder, archive or Office document that begins: its files' events name its inner queue.
    void RememberContainer(const QueueEventRecord& record)
    {
        ITrimoraQueue* inner = trimora::InnerQueueOf(record.item.Get());
        if (!inner || m_containers.contains(inner))
            return;
        m_containers[inner] = Container{PathOf(record), record.item};
    }

    const std::vector<InputEntry>& m_entries;
    ProgressPrinter& m_progress;
    EndNotes& m_notes;
    std::unordered_map<ITrimoraItem*, const InputEntry*> m_entryOf;  // the first entry of each item
    size_t m_firstOpen = 0;  // every entry before it is final
    std::unordered_map<ITrimoraQueue*, Container> m_containers;
    size_t m_started = 0;
    size_t m_finished = 0;
    bool m_idle = false;
    bool m_ended = false;
};

// The inbox stays the queue's message target only while this lives.
class InboxBinding {
public:
    InboxBinding(ITrimoraQueue* queue, trimora::IQueueEventInbox& inbox) : m_queue(queue), m_inbox(inbox)
    {
        m_queue->SetNotifyWindow(m_inbox.Handle());
    }
    InboxBinding(const InboxBinding&) = delete;
    InboxBinding& operator=(const InboxBinding&) = delete;
    ~InboxBinding()
    {
        m_queue->SetNotifyWindow(nullptr);
        m_inbox.Close();
    }

private:
    ITrimoraQueue* m_queue;
    trimora::IQueueEventInbox& m_inbox;
};

}  // namespace

void EndNotes::Note(ITrimoraItem* item, std::u16string note)
{
    if (item)
        m_notes[item] = Noted{ComPtr<ITrimoraItem>(item), std::move(note)};
}

std::u16string EndNotes::Of(ITrimoraItem* item) const
{
    const auto found = m_notes.find(item);
    return found == m_notes.end() ? std::u16string() : found->second.text;
}

std::string StatusTextOf(ITrimoraItem* item)
{
    char16_t buffer[256];
    const UINT length = item ? item->GetStatusText(buffer, sizeof buffer / sizeof buffer[0]) : 0;
    return ToTerminalBytes(std::u16string_view(buffer, length));
}

RunEnd RunQueue(ITrimoraQueue* queue, const std::vector<InputEntry>& entries, ProgressPrinter& progress,
                EndNotes& notes)
{
    const std::unique_ptr<trimora::IQueueEventInbox> inbox = trimora::CreateQueueEventInbox();
    if (!inbox)
        return RunEnd::StartFailed;
    const InboxBinding binding(queue, *inbox);
    RunFollower follower(entries, progress, notes);
    if (FAILED(queue->Start()))
        return RunEnd::StartFailed;

    for (;;) {
        if (InterruptRequested()) {
            // The current item's file workers see the cancel flag; the others are never taken.
            queue->SetCancel(true);
            queue->Stop(kWaitForever, false);
            return RunEnd::Interrupted;
        }
        if (const QueueEventPtr record = inbox->WaitNext(trimora::IQueueEventInbox::Clock::now() + kWaitSlice))
            follower.Handle(*record);
        if (follower.Done())
            break;
    }
    queue->Stop(kWaitForever, false);
    return RunEnd::Finished;
}

}  // namespace trimora_cli
