// The seam between the send handler and the attachment progress dialog: the handler hands the
// queue of saved attachments to a runner and gets the user's answer back. The dialog on the
// toolkit is one runner; a scripted one answers without a display.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "trimora/data_types.h"
#include "trimora/queue.h"

namespace trimora_mail {

enum class DialogAnswer : int32_t { Send = 1, Cancel = 2, SendUnchanged = 7 };

// How long a send's stop waits for the queue's worker, all waits of that stop together.
inline constexpr std::chrono::milliseconds kStopBound{180000};

// The bound a new StopDeadline takes: kStopBound unless a test set a shorter one.
inline std::chrono::milliseconds& StopBoundInUse() noexcept
{
    static std::chrono::milliseconds bound = kStopBound;
    return bound;
}
// For tests only: the bound of the stops that begin from now on (zero or less: kStopBound).
inline void SetStopBoundForTests(std::chrono::milliseconds bound) noexcept
{
    StopBoundInUse() = bound > std::chrono::milliseconds::zero() ? bound : kStopBound;
}

// The one deadline of a send's stop: it starts with the first wait for the worker (the
// dialog's キャンセル or そのまま送信, else the handler's stop at the end) and every later wait takes
// only what is left of it.
class StopDeadline {
public:
    using Clock = std::chrono::steady_clock;

    StopDeadline() noexcept : m_bound(StopBoundInUse()) {}
    // The first call starts the deadline; later ones leave it.
    void Begin() noexcept
    {
        if (!m_end)
            m_end = Clock::now() + m_bound;
    }
    bool Begun() const noexcept { return m_end.has_value(); }
    // What is left, in milliseconds (the whole bound before Begin); 0 once it passed.
    DWORD RemainingMs() const noexcept
    {
        const auto left = m_end ? std::chrono::ceil<std::chrono::milliseconds>(*m_end - Clock::now()) : m_bound;
        return left.count() > 0 ? static_cast<DWORD>(left.count()) : 0;
    }
    std::chrono::milliseconds Bound() const noexcept { return m_bound; }

private:
    std::chrono::milliseconds m_bound;
    std::optional<Clock::time_point> m_end;
};

// A size the client's measure cannot tell (it failed, or a 32-bit size stopped at its limit).
inline constexpr uint64_t kUnknownSize = UINT64_MAX;

// Why an attachment that is a target could not be queued.
enum class UnsavedCause { TempFolderFull, TempFolderNotWritable, Other };

// A target attachment the handler could not save into the mail's folder or queue: it is sent as
// it is, and its row tells why.
struct UnsavedAttachment {
    std::u16string name;  // the name it is shown under
    TrimoraDataType dataType = DataTypeUnsupported;
    uint64_t size = kUnknownSize;
    UnsavedCause cause = UnsavedCause::Other;
    HRESULT result = E_FAIL;
};

struct DialogInput {
    ITrimoraQueue* queue = nullptr;  // the saved attachments; the runner starts and steers it
    int32_t attachmentCount = 0;  // every attachment the handler looked at
    int32_t notTargetCount = 0;  // those that are not targets
    uint64_t notTargetSize = 0;  // the sum of their Size values; kUnknownSize when one is not known
    void* parentWindow = nullptr;  // the host's active window, or null
    // The send's stop deadline, shared with the handler's own stop; null: the dialog's own.
    StopDeadline* stopDeadline = nullptr;
    // The name a queued item's row shows: the name its attachment is sent under as things stand;
    // without it, the saved file's name.
    std::function<std::u16string(ITrimoraItem& item)> rowName;
    std::vector<UnsavedAttachment> unsaved;  // targets that go as they are, in the mail's order
};

class IDialogRunner {
public:
    virtual ~IDialogRunner() = default;
    // Runs the dialog to its end. When it returns, the queue's worker has stopped or is idle,
    // the queue no longer posts to the dialog and every record it posted has been handed back.
    virtual DialogAnswer Run(const DialogInput& input) = 0;
    // Tells the user what the send met that the dialog does not show: why a send was stopped,
    // a settings file that could not be read (a message box on the toolkit, a line on standard
    // error without one).
    virtual void Report(const std::u16string& message) = 0;
};

// The runner for a send through the given application: the scripted answer the application
// offers (IScriptedSend), else the dialog on the toolkit when the host runs one, else a runner
// that sends unchanged.
std::unique_ptr<IDialogRunner> ChooseDialogRunner(IUnknown* application);

}  // namespace trimora_mail
