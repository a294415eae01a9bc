/*
 * Drives message inboxes through their whole life. Creating an inbox yields a handle, posts name
 * that handle, and the messages come out through Drain, WaitNext or the pump set for a thread.
 * Payloads travel as shared pointers, so a weak pointer beside the post shows when the last
 * reference has gone. A handle whose inbox is destroyed, closed or unregistered must refuse posts,
 * and PostMessage reports that by returning false.
 */
#include "platform/messages.h"

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/hang_deadline.h"

namespace {

using plat::Message;
using plat::MessageInbox;
using plat::TargetHandle;

std::shared_ptr<const void> Payload(int value) { return std::make_shared<const int>(value); }

// The void pointer carries no type, so this fits only messages whose payload is a const int, and a
// null payload must not get here.
int ValueOf(const Message& message) { return *static_cast<const int*>(message.payload.get()); }

TEST(Messages, PostsArriveInOrderWithTheirNumbersAndPayloads)
{
    auto inbox = MessageInbox::Create();
    ASSERT_NE(inbox->Handle(), TargetHandle::None);
    EXPECT_TRUE(plat::PostMessage(inbox->Handle(), 0x8463, 1, Payload(10)));
    EXPECT_TRUE(plat::PostMessage(inbox->Handle(), 0x8464, 2, Payload(20)));

    std::vector<Message> seen;
    EXPECT_EQ(inbox->Drain([&](Message& m) { seen.push_back(m); }), 2u);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].message, 0x8463u);
    EXPECT_EQ(seen[0].wParam, 1u);
    EXPECT_EQ(ValueOf(seen[0]), 10);
    EXPECT_EQ(seen[1].message, 0x8464u);
    EXPECT_EQ(ValueOf(seen[1]), 20);
    EXPECT_EQ(inbox->PendingCount(), 0u);
}

TEST(Messages, PostsToMissingTargetsFailAndDropThePayload)
{
    auto payload = std::make_shared<const int>(1);
    std::weak_ptr<const int> watch = payload;

    EXPECT_FALSE(plat::PostMessage(TargetHandle::None, 1, 0, payload));
    EXPECT_FALSE(plat::PostMessage(TargetHandle{~uintptr_t{0}}, 1, 0, payload));

    TargetHandle gone = TargetHandle::None;
    {
        auto inbox = MessageInbox::Create();
        gone = inbox->Handle();
    }
    EXPECT_FALSE(plat::PostMessage(gone, 1, 0, payload));

    // The test's own reference goes last, so an expired watch proves that none of the three
    // refused posts kept a copy.
    payload.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(Messages, HandlesAreNeverReused)
{
    // The temporary inbox is gone at the end of this statement, so its handle is free for reuse by
    // the time the second inbox is made.
    const TargetHandle first = MessageInbox::Create()->Handle();
    auto second = MessageInbox::Create();
    EXPECT_NE(second->Handle(), first);
    EXPECT_FALSE(plat::PostMessage(first, 1, 0, nullptr));
    EXPECT_TRUE(plat::PostMessage(second->Handle(), 1, 0, nullptr));
}

TEST(Messages, CloseRefusesPostsAndDropsWhatWaits)
{
    auto inbox = MessageInbox::Create();
    auto payload = std::make_shared<const int>(5);
    std::weak_ptr<const int> watch = payload;
    // Moved in, so the waiting message holds the last reference and only Close can make the watch
    // expire.
    ASSERT_TRUE(plat::PostMessage(inbox->Handle(), 1, 0, std::move(payload)));

    inbox->Close();
    EXPECT_TRUE(watch.expired());
    EXPECT_EQ(inbox->PendingCount(), 0u);
    EXPECT_FALSE(plat::PostMessage(inbox->Handle(), 1, 0, Payload(6)));
    EXPECT_FALSE(inbox->Deliver(Message{1, 0, nullptr}));
    // The hour is not meant to pass: a closed inbox answers empty at once.
    EXPECT_FALSE(inbox->WaitNext(MessageInbox::Clock::now() + std::chrono::hours(1)).has_value());
}

TEST(Messages, UnregisteredTargetReceivesNothing)
{
    auto inbox = MessageInbox::Create();
    plat::UnregisterMessageTarget(inbox->Handle());
    EXPECT_FALSE(plat::PostMessage(inbox->Handle(), 1, 0, nullptr));
    EXPECT_EQ(inbox->PendingCount(), 0u);
}

TEST(Messages, WaitNextTakesAPostFromAnotherThreadOrTimesOut)
{
    auto inbox = MessageInbox::Create();
    EXPECT_FALSE(inbox->WaitNext(MessageInbox::Clock::now()).has_value());

    std::thread poster([handle = inbox->Handle()] { plat::PostMessage(handle, 7, 0, Payload(70)); });
    auto next = inbox->WaitNext(MessageInbox::Clock::now() + testsupport::kHangDeadline);
    poster.join();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->message, 7u);
    EXPECT_EQ(ValueOf(*next), 70);
}

TEST(Messages, PumpIsPerThreadAndDrainsIntoTheHandler)
{
    std::vector<int> handled;
    // Captured by reference because the handle is known only after Create returns; it must be set
    // before the first pump.
    TargetHandle self = TargetHandle::None;
    auto inbox = MessageInbox::Create([&](Message& m) {
        handled.push_back(ValueOf(m));
        // A handler may post to its own inbox; the same pump picks it up.
        if (ValueOf(m) == 1)
            plat::PostMessage(self, 0, 0, Payload(2));
    });
    self = inbox->Handle();
    ASSERT_TRUE(plat::PostMessage(self, 0, 0, Payload(1)));

    plat::SetThreadMessagePump(inbox.get());
    // Starts non-null, so the null seen later must have been written by the other thread.
    plat::MessagePump* elsewhere = &*inbox;
    std::thread([&] { elsewhere = plat::CurrentThreadMessagePump(); }).join();
    EXPECT_EQ(elsewhere, nullptr);

    plat::CurrentThreadMessagePump()->Pump();
    plat::SetThreadMessagePump(nullptr);
    EXPECT_EQ(plat::CurrentThreadMessagePump(), nullptr);
    EXPECT_EQ(handled, (std::vector<int>{1, 2}));
}

}  // namespace
