// The dialog's logic over the view kept in memory, fed by the inbox loop, as the scripted runner
// puts them together, with every part open to the test.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "mail_dialog/attachment_files.h"
#include "mail_dialog/private_home.h"
#include "mailaddin/dialog/headless_event_loop.h"
#include "mailaddin/dialog/headless_view.h"
#include "mailaddin/dialog/mail_trimora_dlg.h"

namespace maildialogtest {

struct DialogUnderTest {
    explicit DialogUnderTest(const trimora_mail::DialogInput& input,
                             trimora_mail::HeadlessEventLoop::RecordHook hook = {})
        : dialog(view, input)
    {
        view.ListenToChecks([this](int row, bool checked) { dialog.OnListItemChanged(row, checked); });
        loop.Attach(dialog, std::move(hook));
    }

    // Until the status line reads text (or the dialog ended).
    bool RunUntilStatus(std::u16string_view text)
    {
        return loop.RunUntil([this, text] { return view.StatusLine() == text || dialog.Ended(); }) &&
               view.StatusLine() == text;
    }
    size_t TimesShown(std::u16string_view text) const
    {
        const auto& lines = view.StatusLines();
        return static_cast<size_t>(std::count(lines.begin(), lines.end(), std::u16string(text)));
    }

    trimora_mail::HeadlessEventLoop loop;
    trimora_mail::HeadlessDialogView view{loop.Handle(), [this] { loop.Close(); }};
    trimora_mail::CMailTrimoraDlg dialog;
};

// A test in a private home with a queue of saved attachments.
class DialogTest : public PrivateHomeTest {
protected:
    void SetUp() override
    {
        PrivateHomeTest::SetUp();
        queue = MailQueue();
        ASSERT_TRUE(queue);
    }
    void TearDown() override
    {
        if (queue)
            queue->Stop(60000, false);
        queue.Reset();
        PrivateHomeTest::TearDown();
    }

    // A photo of the given width queued; skips the test without ImageMagick.
    ComPtr<ITrimoraItem> QueuePhoto(const std::string& name, int width = 640)
    {
        const std::filesystem::path path = MakeJpeg(Files() / name, width, width * 3 / 4);
        if (path.empty())
            return {};
        return Enqueue(*queue.Get(), path);
    }
    trimora_mail::DialogInput Input(int32_t notTargetCount = 0, uint64_t notTargetSize = 0) const
    {
        return {.queue = queue.Get(),
                .attachmentCount = queue->GetCount() + notTargetCount,
                .notTargetCount = notTargetCount,
                .notTargetSize = notTargetSize,
                .parentWindow = nullptr,
                .stopDeadline = nullptr,
                .rowName = {},
                .unsaved = {}};
    }

    ComPtr<ITrimoraQueue> queue;
};

#define QUEUE_PHOTO_OR_SKIP(variable, ...)                         \
    const ComPtr<ITrimoraItem> variable = QueuePhoto(__VA_ARGS__); \
    if (!variable)                                                 \
    GTEST_SKIP() << "needs " << kConvert

}  // namespace maildialogtest
