/*
 * Tests MailApplication as a source of events: sinks are advised and get cookies, FireStartup and
 * Send call them in turn, and the result counts the sinks called, their failures and their
 * exceptions. RecordingSink stands at the receiving end, noting each event and then running a
 * reaction the test supplies, which may cancel, fail, throw or unadvise. The reactions capture
 * test variables by reference, so a test can change a sink's behaviour between two sends.
 */
#include "mailclient/mail_application.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

#include "mailclient/sdk/mail_wrappers.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"

namespace {

using mailclient::MailApplication;

// A sink that records the events it receives and runs a test's reaction to each.
class RecordingSink final : public IApplicationEvents, public plat::com::ObjectBase {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown || iid == IID_IApplicationEvents))
            return E_NOINTERFACE;
        *out = static_cast<IApplicationEvents*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    HRESULT Invoke(DISPID event, const EventArguments& arguments) override
    {
        // Recorded before the reaction runs, so the event is kept even if the reaction throws.
        events.push_back(event);
        return react ? react(event, arguments) : S_OK;
    }

    std::vector<DISPID> events;
    // May stay empty, in which case the sink answers S_OK to every event.
    std::function<HRESULT(DISPID, const EventArguments&)> react;
};

ComPtr<RecordingSink> NewSink() { return plat::com::MakeObject<RecordingSink>(); }

TEST(MailApplication, AdvisesWithCookiesFromOneAndUnadvisesOnlyThose)
{
    const ComPtr<MailApplication> application = MailApplication::Create();
    const ComPtr<RecordingSink> first = NewSink();
    const ComPtr<RecordingSink> second = NewSink();
    uint32_t cookie = 0;
    ASSERT_EQ(application->Advise(first.Get(), &cookie), S_OK);
    EXPECT_EQ(cookie, 1u);
    ASSERT_EQ(application->Advise(second.Get(), &cookie), S_OK);
    EXPECT_EQ(cookie, 2u);
    EXPECT_EQ(application->SinkCount(), 2u);
    // A null sink is refused, and the cookie of the second sink is not needed afterwards.
    EXPECT_EQ(application->Advise(nullptr, &cookie), E_POINTER);

    // 3 was never handed out and 0 is never a valid cookie. Both must be refused without
    // disturbing the two sinks that are advised.
    EXPECT_EQ(application->Unadvise(3), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(application->Unadvise(0), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(application->Unadvise(1), S_OK);
    // A cookie is spent once used, so the same call fails the second time.
    EXPECT_EQ(application->Unadvise(1), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(application->FireStartup().sinks, 1);
    EXPECT_TRUE(first->events.empty());
    EXPECT_EQ(second->events, std::vector<DISPID>{DispidStartup});
}

TEST(MailApplication, OffersScriptedAnswersOnlyWhenMadeWithOne)
{
    struct Case {
        int32_t answer;
        bool scripted;
    };
    // 0 stands for no script, and 3 lies between accepted answers, which shows that they are
    // single values and not a range.
    for (const Case c : {Case{.answer = 0, .scripted = false}, Case{.answer = 1, .scripted = true},
                         Case{.answer = 2, .scripted = true}, Case{.answer = 7, .scripted = true},
                         Case{.answer = 3, .scripted = false}}) {
        const ComPtr<MailApplication> application = MailApplication::Create(c.answer);
        ComPtr<IScriptedSend> scripted;
        EXPECT_EQ(SUCCEEDED(application->QueryInterface(IID_IScriptedSend, scripted.PutVoid())), c.scripted)
            << c.answer;
        // The unscripted cases leave this pointer null, so the answer is read only where the
        // interface was given.
        if (scripted) {
            EXPECT_EQ(scripted->DialogAnswer(), c.answer);
        }
        // One identity through every interface.
        ComPtr<IUnknown> a;
        ComPtr<IUnknown> b;
        ASSERT_EQ(application->QueryInterface(IID_IUnknown, a.PutVoid()), S_OK);
        if (scripted) {
            ASSERT_EQ(scripted->QueryInterface(IID_IUnknown, b.PutVoid()), S_OK);
            // COM requires IUnknown to be the same pointer whichever interface it is asked
            // through; callers compare objects by it.
            EXPECT_EQ(a.Get(), b.Get());
        }
        EXPECT_EQ(a.Get(), application->Unknown());
    }
    const ComPtr<MailApplication> application = MailApplication::Create();
    int window = 0;
    EXPECT_EQ(application->ActiveWindow(), nullptr);
    // Any address will do, since the test checks only that the same pointer comes back.
    application->SetActiveWindow(&window);
    EXPECT_EQ(application->ActiveWindow(), &window);
}

class SendTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ::setenv("TMPDIR", root_.c_str(), 1);
    }
    // Constructed before SetUp, so it sees TMPDIR as it was before the test's folder replaces it.
    testsupport::SavedEnv tmpdir_{"TMPDIR"};
};

TEST_F(SendTest, ItemSendReachesEverySinkWithTheMailAndTheCancelFlag)
{
    const ComPtr<MailApplication> application = MailApplication::Create();
    const ComPtr<mailclient::Mail> mail = mailclient::Mail::Create(u"to@example.com", u"s", u"b");
    testsupport::WriteBytes(P("a.pdf"), "a");
    ASSERT_EQ(mail->AttachFile(W("a.pdf"), u"a.pdf", u"a.pdf"), S_OK);

    const ComPtr<RecordingSink> counting = NewSink();
    // No attachment count can be -1, so a later 1 shows that the sink ran and read the mail.
    int32_t seen = -1;
    counting->react = [&](DISPID, const EventArguments& arguments) {
        seen = mailclient::MailItemPtr::FromItem(arguments.item).Attachments().Count();
        return S_OK;
    };
    const ComPtr<RecordingSink> cancelling = NewSink();
    bool cancelSinks = false;
    cancelling->react = [&](DISPID, const EventArguments& arguments) {
        if (cancelSinks)
            *arguments.cancel = true;
        // This code means the event is not handled. The send below expects no failures, so it must
        // not be counted as one.
        return DISP_E_MEMBERNOTFOUND;
    };
    uint32_t cookie = 0;
    ASSERT_EQ(application->Advise(counting.Get(), &cookie), S_OK);
    ASSERT_EQ(application->Advise(cancelling.Get(), &cookie), S_OK);

    mailclient::SendResult sent = application->Send(*mail.Get());
    EXPECT_FALSE(sent.cancelled);
    EXPECT_EQ(sent.event.sinks, 2);
    EXPECT_EQ(sent.event.failures, 0);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(counting->events, std::vector<DISPID>{DispidItemSend});

    // The sink reads this flag by reference, so the second send of the same mail is cancelled
    // without advising again. The cancel holds although the sink still returns an error code.
    cancelSinks = true;
    sent = application->Send(*mail.Get());
    EXPECT_TRUE(sent.cancelled);
}

TEST_F(SendTest, AnExceptionEscapingASinkIsCaughtAndReported)
{
    const ComPtr<MailApplication> application = MailApplication::Create();
    const ComPtr<mailclient::Mail> mail = mailclient::Mail::Create();
    const ComPtr<RecordingSink> throwing = NewSink();
    // The return type is spelled out because a body that only throws would be deduced as void,
    // which does not fit the reaction's signature.
    throwing->react = [](DISPID, const EventArguments&) -> HRESULT { throw std::runtime_error("sink broke"); };
    const ComPtr<RecordingSink> after = NewSink();
    after->react = [](DISPID, const EventArguments&) { return E_FAIL; };
    uint32_t cookie = 0;
    ASSERT_EQ(application->Advise(throwing.Get(), &cookie), S_OK);
    ASSERT_EQ(application->Advise(after.Get(), &cookie), S_OK);
    const mailclient::SendResult sent = application->Send(*mail.Get());
    EXPECT_EQ(sent.event.exceptions, 1);
    EXPECT_EQ(sent.event.exceptionText, "sink broke");
    // The sinks after it are still called.
    EXPECT_EQ(sent.event.sinks, 2);
    // The counts are separate: the throwing sink appears under exceptions, and this one failure is
    // the E_FAIL of the sink after it.
    EXPECT_EQ(sent.event.failures, 1);
    // Neither an exception nor a failing result stops the mail; that takes the cancel flag.
    EXPECT_FALSE(sent.cancelled);
}

TEST_F(SendTest, ASinkMayUnadviseItselfDuringAnEvent)
{
    const ComPtr<MailApplication> application = MailApplication::Create();
    uint32_t cookie = 0;
    {
        // Leaving this block drops the test's own reference, so the application's becomes the one
        // that keeps the sink alive. Unadvising from within the event must then not destroy the
        // sink while its Invoke is running.
        const ComPtr<RecordingSink> leaving = NewSink();
        // The cookie is captured by reference because Advise fills it in after the reaction is
        // set.
        leaving->react = [&](DISPID, const EventArguments&) { return application->Unadvise(cookie); };
        ASSERT_EQ(application->Advise(leaving.Get(), &cookie), S_OK);
    }
    // The reaction returns Unadvise's own result, so no failures also means that the cookie was
    // accepted during the event.
    EXPECT_EQ(application->FireStartup().failures, 0);
    EXPECT_EQ(application->SinkCount(), 0u);
}

}  // namespace
