// What a program driving the engine needs beside the interfaces: the lossless conversion
// between the byte names of the file system and engine text, the text of a name buffer, the
// user's home folder, an inbox and a forwarder that
// receive the events a queue posts to its notify window, the pump of waits, the trash, and the
// atomic replacement of a file.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "trimora/api.h"
#include "trimora/memory_data.h"
#include "trimora/queue.h"

namespace trimora {

// File-system names are UTF-8; a byte that is not part of valid UTF-8 travels as the lone
// surrogate U+DC80 + (byte - 0x80), so every name survives the round trip, and valid UTF-8
// gives its UTF-16 text. false only when out of memory.
TRIMORA_CXX_API bool TextFromFsBytes(std::string_view bytes, std::u16string& out) noexcept;
// The bytes of the name text stands for; false for text that no name can hold (an unpaired
// surrogate outside U+DC80..U+DCFF, or NUL) and when out of memory, with out left empty.
TRIMORA_CXX_API bool TextToFsBytes(std::u16string_view text, std::string& out) noexcept;

// The text of a name the engine hands out in a buffer (a rule's names, an entry of a file list):
// its UTF-16 units up to the first zero unit, within the buffer's size; empty for NULL or a
// buffer without data. false only when out of memory.
TRIMORA_CXX_API bool TextOfName(IMemoryData* name, std::u16string& out) noexcept;

// The user's home folder as file-system bytes: $HOME when it is absolute, else the password
// database's home of the real user, without a trailing "/" unless it is "/"; empty when neither
// is known. false only when out of memory.
TRIMORA_CXX_API bool HomeFolder(std::string& out) noexcept;

// A receiver of queue events, registered in the table the engine posts to: its handle is what
// ITrimoraQueue::SetNotifyWindow takes. Posts never block; records still waiting when the inbox
// is closed or destroyed are dropped with the references they hold.
class IQueueEventInbox {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~IQueueEventInbox() = default;
    // Valid until Close or destruction; never reused.
    virtual HWND Handle() const noexcept = 0;
    // The oldest posted record, waiting until deadline; null on time-out or once closed and empty.
    virtual QueueEventPtr WaitNext(Clock::time_point deadline) noexcept = 0;
    // Refuses further posts and drops what is still waiting.
    virtual void Close() noexcept = 0;
};

// Lets the worker of queue (an engine queue) slim the stand-alone pictures among the items ready
// when a run begins ahead on the slimming threads, while it still takes, reports and places every
// item one after another in list order: for a program that runs a list it made once, as the
// command line does. Off by default. false when queue is not the engine's.
TRIMORA_CXX_API bool SetPrepareAhead(ITrimoraQueue* queue, bool on) noexcept;

// The queue that holds the children of a folder, archive or Office document item's last run; NULL
// for any other item. No reference added.
TRIMORA_CXX_API ITrimoraQueue* InnerQueueOf(ITrimoraItem* item) noexcept;
// The path a report shows for child, an item of container's inner queue, when containerShown is
// the path shown for container: inside a folder, containerShown, "/" and the file's path below the
// folder; inside an archive or an Office document, containerShown, "!/" and the entry's name in it
// (the child's own path after "!/" when it lies outside the engine's work folder). false only when
// out of memory.
TRIMORA_CXX_API bool ShownChildPath(std::u16string_view containerShown, ITrimoraItem* container, ITrimoraItem* child,
                                    std::u16string& out) noexcept;

// Moves a file, link or folder into the desktop's trash (the freedesktop.org Trash layout, the
// trash of the path's own mount). When no trash can take it the entry stays where it is: S_OK,
// E_INVALIDARG for an empty or relative path, E_FAIL otherwise; nothing is ever deleted.
TRIMORA_CXX_API HRESULT MoveToTrash(std::u16string_view path) noexcept;

// Writes bytes to path so that no reader, crash or full disk sees it half written: into a new
// temporary file beside path, which is synced, given mode 0600 and renamed over path, and the
// folder synced. S_OK; E_INVALIDARG for an empty path or one ending in "/"; TRIMORA_E_FILE_WRITE
// when a step fails, path then left as it was and *error (when given) the errno of that step.
TRIMORA_CXX_API HRESULT ReplaceFileAtomically(std::string_view path, std::string_view bytes, int* error) noexcept;

// A registered inbox; null when it cannot be made.
TRIMORA_CXX_API std::unique_ptr<IQueueEventInbox> CreateQueueEventInbox() noexcept;

// A receiver that hands each posted record to a callback at once, on the posting thread (a
// queue's worker or the thread calling Notify); the callback must not block. A toolkit's
// window target uses it to move records onto its own event queue.
class IQueueEventForwarder {
public:
    virtual ~IQueueEventForwarder() = default;
    // Valid until Close or destruction; never reused.
    virtual HWND Handle() const noexcept = 0;
    // Refuses further posts; once it returns the callback never runs again.
    virtual void Close() noexcept = 0;
};

// A registered forwarder; null for an empty callback or when it cannot be made.
TRIMORA_CXX_API std::unique_ptr<IQueueEventForwarder> CreateQueueEventForwarder(
    std::function<void(QueueEventPtr)> deliver) noexcept;

// What a queue's wait with message pumping calls on the waiting thread, in slices of a few
// milliseconds, so that a program's window stays alive while it waits.
class IMessagePump {
public:
    virtual ~IMessagePump() = default;
    virtual void Pump() = 0;
};

// The calling thread's pump; nullptr clears. The pump must outlive its registration.
TRIMORA_CXX_API void SetThreadMessagePump(IMessagePump* pump) noexcept;

}  // namespace trimora
