// The add-in object's connection to the mail client and the events it answers.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "mailaddin/addin_fixture.h"

namespace mailtest {
namespace {

using mailclient::EventResult;
using mailclient::Mail;
using mailclient::MailApplication;

// The references held on the object now.
ULONG References(IUnknown* object)
{
    // Release answers the count left after it, so the pair reads the count and leaves it as it
    // was: with two holders it goes 2, 3, 2 and the answer is 2.
    object->AddRef();
    return object->Release();
}

// The client's application as the add-in reaches it, keeping the add-in's Advise and Unadvise
// calls; Advise answers adviseResult instead while that is a failure.
class RecordingApplication final : public IMailApplication, public plat::com::ObjectBase {
public:
    // Takes the ComPtr by value and keeps it, so the client's application lives at least as long
    // as this wrapper that forwards to it.
    explicit RecordingApplication(ComPtr<MailApplication> application) noexcept : m_application(std::move(application))
    {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        return plat::com::QueryOneInterface<IMailApplication>(this, iid, out);
    }
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
    HRESULT Advise(IApplicationEvents* sink, uint32_t* cookie) override
    {
        // Counted before the failure check, so a refused attempt counts too; a count that stays at
        // 1 proves that no second attempt was made.
        ++advises;
        // Returns before the client is reached: no sink is registered, and neither *cookie nor the
        // cookies list is touched.
        if (FAILED(adviseResult))
            return adviseResult;
        const HRESULT result = m_application->Advise(sink, cookie);
        // *cookie is read only after a success, since a failed Advise need not have set it.
        if (SUCCEEDED(result))
            cookies.push_back(*cookie);
        return result;
    }
    HRESULT Unadvise(uint32_t cookie) override
    {
        // Noted before forwarding, so the list also holds a cookie that the client turns down.
        unadvised.push_back(cookie);
        return m_application->Unadvise(cookie);
    }
    void* ActiveWindow() override { return m_application->ActiveWindow(); }

    HRESULT adviseResult = S_OK;
    int advises = 0;
    std::vector<uint32_t> cookies;  // handed out
    std::vector<uint32_t> unadvised;

private:
    ComPtr<MailApplication> m_application;
};

// Puts the recorder in front of a real client application: tests that count calls or references
// connect through recorder, the others through application directly. The order of the members
// matters, as recorder is built from application and must be declared after it.
class ConnectTest : public AddinTest {
protected:
    size_t TraceCount(std::string_view line)
    {
        const std::vector<std::string> traces = Traces();
        // Compares whole lines, so the text passed in needs its closing newline to match.
        return static_cast<size_t>(std::count(traces.begin(), traces.end(), line));
    }

    ComPtr<MailApplication> application = MailApplication::Create();
    ComPtr<RecordingApplication> recorder = plat::com::MakeObject<RecordingApplication>(application);
    RunnerLog log;
};

TEST_F(ConnectTest, ConnectionAdvisesTheSinkOnceAndDisconnectionUnadvisesAndReleases)
{
    // Taken before the add-in exists, as the baseline for the check after disconnection; comparing
    // with it keeps the test free of how many references the fixture itself holds.
    const ULONG alone = References(recorder.Get());
    {
        // The inner block ends the add-in's lifetime: its last reference here must be gone before
        // CanUnloadAddin is asked below, where a living object would stand in the way of S_OK.
        const ComPtr<IExtensibility> addin = NewAddin(ScriptedRunners({}, log));
        ASSERT_EQ(addin->OnConnection(recorder.Get(), ConnectMode::Startup, recorder.Get()), S_OK);
        // One connection is expected to leave this line twice. The count is taken before the
        // second OnConnection, which may add lines of its own.
        EXPECT_EQ(TraceCount("[TEST] OutlookAddin OnConnection.\n"), 2u);
        ASSERT_EQ(application->SinkCount(), 1u);

        // Connected again without a disconnection: no second sink.
        EXPECT_EQ(addin->OnConnection(recorder.Get(), ConnectMode::AfterStartup, recorder.Get()), S_OK);
        EXPECT_EQ(recorder->advises, 1);
        EXPECT_EQ(application->SinkCount(), 1u);

        ASSERT_EQ(recorder->cookies.size(), 1u);
        // Copied out before the disconnection, so that the Unadvise can be matched with exactly
        // the cookie that Advise gave.
        const uint32_t cookie = recorder->cookies.front();
        EXPECT_EQ(addin->OnDisconnection(DisconnectMode::UserClosed), S_OK);
        EXPECT_EQ(recorder->unadvised, std::vector<uint32_t>{cookie});
        EXPECT_EQ(application->SinkCount(), 0u);
        // Checked while the add-in is still alive: the references must be given up by
        // OnDisconnection itself, not by the add-in's destruction.
        EXPECT_EQ(References(recorder.Get()), alone);
        EXPECT_EQ(TraceCount("[TEST] OutlookAddin OnDisconnection.\n"), 1u);
    }
    EXPECT_EQ(trimora_mail::CanUnloadAddin(), S_OK);
}

TEST_F(ConnectTest, DisconnectionWithoutAnAdviseStillReleasesWhatItHolds)
{
    // Makes the recorder refuse Advise while the rest of the connection goes ahead; OnConnection
    // is still expected to answer S_OK.
    recorder->adviseResult = E_FAIL;
    const ULONG alone = References(recorder.Get());
    const ComPtr<IExtensibility> addin = NewAddin(ScriptedRunners({}, log));
    EXPECT_EQ(addin->OnConnection(recorder.Get(), ConnectMode::Startup, recorder.Get()), S_OK);
    // Shows that the add-in does hold the application despite the refused Advise; without this the
    // equality after the disconnection would prove nothing.
    EXPECT_GT(References(recorder.Get()), alone);

    EXPECT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
    // With no cookie received there is nothing to unadvise, so the call must not be made at all.
    EXPECT_TRUE(recorder->unadvised.empty());
    EXPECT_EQ(References(recorder.Get()), alone);

    // The cookie was never set: a later connection advises.
    recorder->adviseResult = S_OK;
    EXPECT_EQ(addin->OnConnection(recorder.Get(), ConnectMode::Startup, nullptr), S_OK);
    EXPECT_EQ(application->SinkCount(), 1u);
    EXPECT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
    EXPECT_EQ(application->SinkCount(), 0u);
}

TEST_F(ConnectTest, OnlyItemSendAndStartupReachTheirHandlers)
{
    // One row for each event: the answer expected from the sink and the single trace line it
    // should leave, where a null trace means that no line may appear.
    struct Case {
        DISPID event;
        HRESULT result;
        const char* trace;  // the handler's line, or none
    };
    const Case cases[] = {
        {.event = DispidItemSend, .result = S_OK, .trace = "[TEST] OutlookAddin ItemSend.\n"},
        {.event = DispidStartup, .result = S_OK, .trace = "[TEST] OutlookAddin OnStartup.\n"},
        {.event = DispidNewMail, .result = DISP_E_MEMBERNOTFOUND, .trace = nullptr},
        {.event = DispidReminder, .result = DISP_E_MEMBERNOTFOUND, .trace = nullptr},
        {.event = DispidOptionsPagesAdd, .result = DISP_E_MEMBERNOTFOUND, .trace = nullptr},
        {.event = DispidQuit, .result = DISP_E_MEMBERNOTFOUND, .trace = nullptr},
        {.event = 0, .result = DISP_E_MEMBERNOTFOUND, .trace = nullptr},
    };
    const ComPtr<IExtensibility> addin = NewAddin(ScriptedRunners({}, log));
    ASSERT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, application->Unknown()), S_OK);
    // The application passes on no answer but a failure: the answer itself is the sink's.
    ComPtr<IApplicationEvents> sink;
    // The sink is asked from the add-in itself, so the direct Invoke below reaches the object the
    // test has just connected.
    ASSERT_EQ(addin->QueryInterface(IID_IApplicationEvents, sink.PutVoid()), S_OK);
    const ComPtr<Mail> mail = Mail::Create();
    for (const Case& c : cases) {
        // Traces accumulate over the loop, so the length before the event marks where its own
        // lines start: with 3 lines before and 4 after, only the fourth is compared.
        const size_t before = Traces().size();
        bool cancel = false;
        EventArguments arguments;
        arguments.item = mail.Get();
        arguments.cancel = &cancel;
        const EventResult fired = application->FireEvent(c.event, arguments);
        EXPECT_EQ(fired.sinks, 1) << c.event;
        // Holds for the unhandled events too: the client does not count DISP_E_MEMBERNOTFOUND as a
        // failure, which is why the answer is checked separately on the sink.
        EXPECT_EQ(fired.failures, 0) << c.event;
        EXPECT_EQ(fired.exceptions, 0) << c.event;
        const std::vector<std::string> traces = Traces();
        const std::vector<std::string> added(traces.begin() + static_cast<std::ptrdiff_t>(before), traces.end());
        EXPECT_EQ(added, c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{}) << c.event;
        // A second delivery of the same event, made after the new traces were copied; its own
        // trace line falls before the next round's starting mark and so disturbs no comparison.
        EXPECT_EQ(sink->Invoke(c.event, arguments), c.result) << c.event;
        EXPECT_FALSE(cancel);
    }
    // The ItemSend rounds carried a mail without attachments, so no dialog runner may have been
    // run.
    EXPECT_EQ(log.runs, 0);
    EXPECT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
}

TEST_F(ConnectTest, TheHostNotificationsAnswerWithTheirTraceLines)
{
    // No OnConnection comes first: these notifications must answer without an application.
    const ComPtr<IExtensibility> addin = NewAddin({});
    EXPECT_EQ(addin->OnAddInsUpdate(), S_OK);
    EXPECT_EQ(addin->OnStartupComplete(), S_OK);
    EXPECT_EQ(addin->OnBeginShutdown(), S_OK);
    // Compares the complete list, so the order counts and a stray line, even one from creating the
    // add-in, would fail the test.
    EXPECT_EQ(Traces(), (std::vector<std::string>{"[TEST] OutlookAddin OnAddInsUpdate.\n",
                                                  "[TEST] OutlookAddin OnStartupComplete.\n",
                                                  "[TEST] OutlookAddin OnBeginShutdown.\n"}));
}

TEST_F(ConnectTest, AnItemThatIsNoMailIsSentAsItIs)
{
    const ComPtr<IExtensibility> addin = NewAddin(ScriptedRunners({}, log));
    ASSERT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, application->Unknown()), S_OK);
    // Shared by both rounds, so the one check after the loop covers the two sends.
    bool cancel = false;
    // Two items that are no mail: an object of another kind, and null. The cast gives both list
    // elements the one type that the braced list needs.
    for (IUnknown* item : {application->Unknown(), static_cast<IUnknown*>(nullptr)}) {
        EventArguments arguments;
        arguments.item = item;
        arguments.cancel = &cancel;
        const EventResult fired = application->FireEvent(DispidItemSend, arguments);
        EXPECT_EQ(fired.sinks, 1);
        EXPECT_EQ(fired.failures, 0);
        EXPECT_EQ(fired.exceptions, 0);
    }
    // One line for each round proves that the handler was entered both times and let the item
    // pass, rather than never being called.
    EXPECT_EQ(TraceCount("[TEST] OutlookAddin ItemSend.\n"), 2u);
    EXPECT_FALSE(cancel);
    EXPECT_EQ(log.runs, 0);
    EXPECT_TRUE(TempEntries().empty());
    EXPECT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
}

}  // namespace
}  // namespace mailtest
