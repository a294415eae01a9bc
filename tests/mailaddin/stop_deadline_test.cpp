// A send whose slimming does not stop: the dialog's stop and the handler's own share one
// deadline, the user is told once when it passes, and the module is not unloaded while the
// worker is still inside the item.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "mailaddin/addin_fixture.h"
#include "mailaddin/headless_test_runner.h"
#include "slimming/support/fake_queue_item.h"
#include "support/hang_deadline.h"

namespace mailtest {
namespace {

using namespace std::chrono_literals;

class ShortStopBound {
public:
    explicit ShortStopBound(std::chrono::milliseconds bound) { trimora_mail::SetStopBoundForTests(bound); }
    ~ShortStopBound() { trimora_mail::SetStopBoundForTests({}); }
};

using StopDeadlineTest = AddinTest;

TEST_F(StopDeadlineTest, CancelDuringAnItemThatNeverEndsWaitsOneDeadlineAndSaysSoOnce)
{
    constexpr auto kBound = 3s;
    const ShortStopBound bound(kBound);
    // Stands for a file whose read never returns: it ignores the stop until the test opens it.
    const ComPtr<testsupport::FakeQueueItem> stuck = testsupport::FakeQueueItem::Make(u"/nowhere/stuck.pdf");
    stuck->Hold(false);
    stuck->SetStatus(StatusReady);

    HeadlessLog log;
    bool pressed = false;
    const auto prepare = [&](ITrimoraQueue& queue) { ASSERT_GE(queue.Insert(stuck.Get(), -1, 0, nullptr), 0); };
    const auto cancelOnceStuck = [&](trimora_mail::CMailTrimoraDlg& dialog, const QueueEventRecord& record) {
        if (record.kind == QueueEventKind::ItemStatus && record.item.Get() == stuck.Get() && !dialog.Stopping()) {
            pressed = true;
            dialog.OnCancel();
        }
    };
    const ComPtr<mailclient::Mail> mail = mailclient::Mail::Create();
    AttachTo(*mail.Get(), u"scan.pdf", "%PDF-1.4\n");
    const ComPtr<mailclient::MailApplication> application = mailclient::MailApplication::Create();
    {
        const ComPtr<IExtensibility> addin = NewAddin(HeadlessRunners(log, prepare, cancelOnceStuck, false));
        ASSERT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, nullptr), S_OK);
        const mailclient::SendResult sent = application->Send(*mail.Get());
        EXPECT_TRUE(sent.cancelled);
        ASSERT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
    }
    ASSERT_TRUE(pressed) << "the stuck item never started";

    // One deadline, the send's: the dialog ended once it had passed; the message came after, once.
    EXPECT_TRUE(log.stopBegun);
    EXPECT_EQ(log.stopLeftMs, 0u);
    ASSERT_EQ(log.reports.size(), 1u);
    EXPECT_EQ(log.reportsBeforeTheEnd, 0u);
    EXPECT_EQ(log.reports.front(),
              u"添付ファイルの処理が 3 秒待っても止まりませんでした。処理の終わりを待たずに続けます。");
    // While it waited, the dialog said what for.
    bool named = false;
    for (const std::u16string& line : log.statusLines)
        named = named ||
                line.starts_with(u"キャンセルを行っています... 「stuck.pdf」の処理が止まるのを待っています（あと ");
    EXPECT_TRUE(named) << "status lines: " << log.statusLines.size();

    // The worker is still inside the item: the module must stay.
    EXPECT_EQ(trimora_mail::CanUnloadAddin(), S_FALSE);
    stuck->Open();
    const auto until = std::chrono::steady_clock::now() + testsupport::kHangDeadline;
    while (trimora_mail::CanUnloadAddin() != S_OK && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(trimora_mail::CanUnloadAddin(), S_OK);
    EXPECT_EQ(stuck->Processed(), 1);
}

}  // namespace
}  // namespace mailtest
