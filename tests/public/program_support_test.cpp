// The program support of the shared library as a program outside the engine uses it.
#include "trimora/program_support.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/hang_deadline.h"
#include "support/saved_env.h"
#include "trimora/exports.h"
#include "trimora/result_codes.h"

namespace {

using namespace std::chrono_literals;

TEST(ProgramSupport, FsBytesSurviveTheRoundTripThroughEngineText)
{
    struct Case {
        std::string bytes;
        std::u16string text;
    };
    // A byte outside well-formed UTF-8 becomes the unit DC00 plus the byte, so E9 gives DCE9. In
    // the last case a three-byte sequence lacks its end, and its two bytes are escaped one by one.
    const Case cases[] = {
        {.bytes = "plain.pdf", .text = u"plain.pdf"},
        {.bytes = "\xe5\xa0\xb1\xe5\x91\x8a.pdf", .text = u"報告.pdf"},
        {.bytes = "latin1-\xe9.jpg", .text = u"latin1-\xdce9.jpg"},
        {.bytes = "cut-\xe5\xa0.png", .text = u"cut-\xdce5\xdca0.png"},
    };
    for (const Case& c : cases) {
        std::u16string text;
        ASSERT_TRUE(trimora::TextFromFsBytes(c.bytes, text)) << c.bytes;
        EXPECT_EQ(text, c.text) << c.bytes;
        std::string bytes;
        ASSERT_TRUE(trimora::TextToFsBytes(text, bytes)) << c.bytes;
        EXPECT_EQ(bytes, c.bytes);
    }
}

TEST(ProgramSupport, TextNoNameCanHoldIsRefused)
{
    std::string bytes;
    // The explicit length keeps the zero inside the text; the bare literal would end after its
    // first letter.
    EXPECT_FALSE(trimora::TextToFsBytes(std::u16string(u"a\0b", 3), bytes));
    EXPECT_FALSE(trimora::TextToFsBytes(u"lone-\xd800", bytes));
    EXPECT_FALSE(trimora::TextToFsBytes(u"low-\xdc10", bytes));
}

TEST(ProgramSupport, TheTextOfANameEndsAtItsFirstZeroWithinTheBuffer)
{
    struct Case {
        std::u16string units;
        std::u16string text;
    };
    // The second name fills its buffer without a zero, so the reading must stop at the buffer's
    // size. The third shows that what follows the first zero is ignored, even when another zero
    // ends it.
    const Case cases[] = {
        {.units = std::u16string(u"a.pdf\0", 6), .text = u"a.pdf"},
        {.units = u"no-zero.jpg", .text = u"no-zero.jpg"},
        {.units = std::u16string(u"cut\0rest\0", 9), .text = u"cut"},
        {.units = std::u16string(u"\0", 1), .text = u""},
    };
    for (const Case& c : cases) {
        // The buffer's size counts bytes, not units: the 6 units of the first case make 12.
        const auto bytes = static_cast<UINT>(c.units.size() * sizeof(char16_t));
        ComPtr<IMemoryData> name;
        ASSERT_EQ(CreateMemoryData(name.Put(), bytes, c.units.data(), bytes), S_OK);
        // Filled beforehand, so that an empty name passes only if the call really overwrites the
        // text.
        std::u16string text = u"stale";
        ASSERT_TRUE(trimora::TextOfName(name.Get(), text));
        EXPECT_EQ(text, c.text);
    }
    std::u16string text = u"stale";
    // No name at all counts as an empty one, not as a failure.
    ASSERT_TRUE(trimora::TextOfName(nullptr, text));
    EXPECT_EQ(text, u"");
}

TEST(ProgramSupport, TheHomeFolderIsAnAbsoluteHomeWithoutTrailingSlashes)
{
    const testsupport::SavedEnv home("HOME");
    struct Case {
        const char* home;
        std::string folder;
    };
    // Stripping must stop at the root, whose only slash is the whole path.
    const Case cases[] = {
        {.home = "/home/someone", .folder = "/home/someone"},
        {.home = "/home/someone//", .folder = "/home/someone"},
        {.home = "/", .folder = "/"},
    };
    for (const Case& c : cases) {
        ::setenv("HOME", c.home, 1);
        std::string folder;
        ASSERT_TRUE(trimora::HomeFolder(folder));
        EXPECT_EQ(folder, c.folder) << c.home;
    }
    // A relative one is no home: the password database's is taken instead.
    ::setenv("HOME", "somewhere", 1);
    std::string folder;
    ASSERT_TRUE(trimora::HomeFolder(folder));
    // The answer depends on the account that runs the test, so only its form is checked: empty or
    // absolute.
    EXPECT_TRUE(folder.empty() || folder.front() == '/') << folder;
}

// Ties a queue to an inbox through the inbox's handle, so that what a test passes to Notify can be
// read back with WaitNext. The handle is taken off the queue before either of them is destroyed.
class EventInbox : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
        inbox = trimora::CreateQueueEventInbox();
        ASSERT_TRUE(inbox);
        ASSERT_NE(inbox->Handle(), nullptr);
        queue->SetNotifyWindow(inbox->Handle());
    }
    void TearDown() override
    {
        // Runs even when SetUp failed, so the queue may never have been created.
        if (queue)
            queue->SetNotifyWindow(nullptr);
    }

    // A deadline is a point in time, so each wait asks for a fresh one. It only bounds the wait
    // for a record that never comes.
    static auto Soon() { return trimora::IQueueEventInbox::Clock::now() + testsupport::kHangDeadline; }

    ComPtr<ITrimoraQueue> queue;
    std::unique_ptr<trimora::IQueueEventInbox> inbox;
};

TEST_F(EventInbox, ReceivesTheRecordsAQueuePostsInOrder)
{
    ASSERT_EQ(queue->Notify(EventItemAdded, S_OK, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(queue->Notify(EventQueueIdle, S_FALSE, nullptr, nullptr, nullptr), S_OK);

    const QueueEventPtr first = inbox->WaitNext(Soon());
    ASSERT_TRUE(first);
    EXPECT_EQ(first->code, EventItemAdded);
    EXPECT_EQ(first->kind, QueueEventKind::ItemAdded);
    // The record names the queue that posted it, so one inbox could tell several queues apart.
    EXPECT_EQ(first->queue.Get(), queue.Get());
    const QueueEventPtr second = inbox->WaitNext(Soon());
    ASSERT_TRUE(second);
    EXPECT_EQ(second->code, EventQueueIdle);
    EXPECT_EQ(second->result, S_FALSE);

    // Nothing more is expected, so this wait runs to its deadline and is kept short.
    EXPECT_FALSE(inbox->WaitNext(trimora::IQueueEventInbox::Clock::now() + 10ms));
}

TEST_F(EventInbox, ClosingDropsWaitingRecordsWithTheirReferencesAndRefusesPosts)
{
    ASSERT_EQ(queue->Notify(EventItemAdded, S_OK, nullptr, nullptr, nullptr), S_OK);
    inbox->Close();
    // The waiting record held a reference on the queue; it is gone with the record.
    queue->AddRef();
    // Release returns the references left, so the AddRef and Release pair reads the count without
    // changing it. 1 is the fixture's own; a record still alive would make it 2.
    EXPECT_EQ(queue->Release(), 1u);

    // Notify answers S_OK although the closed inbox takes nothing: the sender cannot tell from the
    // result whether a record arrived.
    EXPECT_EQ(queue->Notify(EventItemAdded, S_OK, nullptr, nullptr, nullptr), S_OK);
    EXPECT_FALSE(inbox->WaitNext(Soon()));
    queue->AddRef();
    EXPECT_EQ(queue->Release(), 1u);
}

TEST(ProgramSupportInbox, HandlesOfDestroyedInboxesReceiveNothingAndAreNotReused)
{
    ComPtr<ITrimoraQueue> queue;
    ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    // The inbox is a temporary that dies at the end of this statement, so the handle outlives it.
    HWND gone = trimora::CreateQueueEventInbox()->Handle();
    queue->SetNotifyWindow(gone);
    EXPECT_EQ(queue->Notify(EventItemAdded, S_OK, nullptr, nullptr, nullptr), S_OK);
    queue->AddRef();
    // The record that could not be delivered must not keep its reference on the queue.
    EXPECT_EQ(queue->Release(), 1u);

    const std::unique_ptr<trimora::IQueueEventInbox> next = trimora::CreateQueueEventInbox();
    ASSERT_TRUE(next);
    // The queue still holds the old handle here. Were the number given out again, its events would
    // land in an inbox that never asked for them.
    EXPECT_NE(next->Handle(), gone);
    queue->SetNotifyWindow(nullptr);
}

TEST(ProgramSupportForwarder, HandsRecordsToTheCallbackAndNeverAfterClose)
{
    ComPtr<ITrimoraQueue> queue;
    ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    // Declared before the forwarder, whose callback refers to it, so that it is destroyed after
    // it.
    std::vector<DWORD> codes;
    std::unique_ptr<trimora::IQueueEventForwarder> forwarder =
        trimora::CreateQueueEventForwarder([&](QueueEventPtr record) { codes.push_back(record->code); });
    ASSERT_TRUE(forwarder);
    queue->SetNotifyWindow(forwarder->Handle());

    ASSERT_EQ(queue->Notify(EventItemAdded, S_OK, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(queue->Notify(EventQueueIdle, S_FALSE, nullptr, nullptr, nullptr), S_OK);
    // Checked without any wait: the test relies on the callback having run by the time Notify
    // returns.
    EXPECT_EQ(codes, (std::vector<DWORD>{EventItemAdded, EventQueueIdle}));

    forwarder->Close();
    EXPECT_EQ(queue->Notify(EventItemAdded, S_OK, nullptr, nullptr, nullptr), S_OK);
    EXPECT_EQ(codes.size(), 2u);
    // Nothing kept a record, so nothing holds the queue.
    queue->AddRef();
    EXPECT_EQ(queue->Release(), 1u);
    queue->SetNotifyWindow(nullptr);

    // Without a callback there is nothing to forward to, and no forwarder is made.
    EXPECT_FALSE(trimora::CreateQueueEventForwarder({}));
}

TEST(ProgramSupportPump, APumpingStopCallsTheThreadsPump)
{
    struct CountingPump final : trimora::IMessagePump {
        int calls = 0;
        void Pump() override { ++calls; }
    } pump;
    ComPtr<ITrimoraQueue> queue;
    ASSERT_EQ(CreateTrimoraQueue(queue.Put()), S_OK);
    // The pump is a local object registered by its address, so it has to be unregistered before
    // the test ends.
    trimora::SetThreadMessagePump(&pump);
    ASSERT_EQ(queue->Start(), S_OK);
    EXPECT_EQ(queue->Stop(30000, true), S_OK);
    trimora::SetThreadMessagePump(nullptr);
    // How often a stop pumps may depend on its timing, so only the first call is required.
    EXPECT_GE(pump.calls, 1);

    const int before = pump.calls;
    ASSERT_EQ(queue->Start(), S_OK);
    EXPECT_EQ(queue->Stop(30000, true), S_OK);
    // The same start and stop without a registered pump leave the count alone, which shows that
    // the earlier calls came from the registration.
    EXPECT_EQ(pump.calls, before);
}

}  // namespace
