// The add-in object's connection to the mail client and the events it answers.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include "mailaddin/addin_fixture.h"

namespace mailtest {
namespace {

class ConnectTest : public AddinTest {
protected:
    size_t TraceCount(std::string_view line)
    {
        const std::vector<std::string> traces = Traces();
        return static_cast<size_t>(std::count(traces.begin(), traces.end(), line));
    }

    ComPtr<FakeApplication> application = plat::com::MakeObject<FakeApplication>();
    RunnerLog log;
};

TEST_F(ConnectTest, ConnectionAdvisesTheSinkOnceAndDisconnectionUnadvisesAndReleases)
{
    const ULONG alone = application->References();
    {
        const ComPtr<IExtensibility> addin = NewAddin(ScriptedRunners({}, log));
        ASSERT_EQ(addin->OnConnection(application.Get(), ConnectMode::Startup, application.Get()), S_OK);
        EXPECT_EQ(TraceCount("[TEST] OutlookAddin OnConnection.\n"), 2u);
        ASSERT_EQ(application->sinks.size(), 1u);

        // Connected again without a disconnection: no second sink.
        EXPECT_EQ(addin->OnConnection(application.Get(), ConnectMode::AfterStartup, application.Get()), S_OK);
        EXPECT_EQ(application->advises, 1);
        EXPECT_EQ(application->sinks.size(), 1u);

        const uint32_t cookie = application->sinks.begin()->first;
        EXPECT_EQ(addin->OnDisconnection(DisconnectMode::UserClosed), S_OK);
        EXPECT_EQ(application->unadvised, std::vector<uint32_t>{cookie});
        EXPECT_TRUE(application->sinks.empty());
        EXPECT_EQ(application->References(), alone);
        EXPECT_EQ(TraceCount("[TEST] OutlookAddin OnDisconnection.\n"), 1u);
    }
    EXPECT_EQ(trimora_mail::CanUnloadAddin(), S_OK);
}

TEST_F(ConnectTest, DisconnectionWithoutAnAdviseStillReleasesWhatItHolds)
{
    application->adviseResult = E_FAIL;
    const ULONG alone = application->References();
    const ComPtr<IExtensibility> addin = NewAddin(ScriptedRunners({}, log));
    EXPECT_EQ(addin->OnConnection(application.Get(), ConnectMode::Startup, application.Get()), S_OK);
    EXPECT_GT(application->References(), alone);

    EXPECT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
    EXPECT_TRUE(application->unadvised.empty());
    EXPECT_EQ(application->References(), alone);

    // The cookie was never set: a later connection advises.
    application->adviseResult = S_OK;
    EXPECT_EQ(addin->OnConnection(application.Get(), ConnectMode::Startup, nullptr), S_OK);
    EXPECT_EQ(application->sinks.size(), 1u);
    EXPECT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
    EXPECT_TRUE(application->sinks.empty());
}

TEST_F(ConnectTest, OnlyItemSendAndStartupReachTheirHandlers)
{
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
    ASSERT_EQ(addin->OnConnection(application.Get(), ConnectMode::Startup, application.Get()), S_OK);
    FakeMail mail;
    for (const Case& c : cases) {
        const size_t before = Traces().size();
        bool cancel = false;
        EventArguments arguments;
        arguments.item = &mail;
        arguments.cancel = &cancel;
        EXPECT_EQ(application->Raise(c.event, arguments), c.result) << c.event;
        const std::vector<std::string> traces = Traces();
        const std::vector<std::string> added(traces.begin() + static_cast<std::ptrdiff_t>(before), traces.end());
        EXPECT_EQ(added, c.trace ? std::vector<std::string>{c.trace} : std::vector<std::string>{}) << c.event;
        EXPECT_FALSE(cancel);
    }
    EXPECT_EQ(log.runs, 0);
    EXPECT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
}

TEST_F(ConnectTest, TheHostNotificationsAnswerWithTheirTraceLines)
{
    const ComPtr<IExtensibility> addin = NewAddin({});
    EXPECT_EQ(addin->OnAddInsUpdate(), S_OK);
    EXPECT_EQ(addin->OnStartupComplete(), S_OK);
    EXPECT_EQ(addin->OnBeginShutdown(), S_OK);
    EXPECT_EQ(Traces(), (std::vector<std::string>{"[TEST] OutlookAddin OnAddInsUpdate.\n",
                                                  "[TEST] OutlookAddin OnStartupComplete.\n",
                                                  "[TEST] OutlookAddin OnBeginShutdown.\n"}));
}

TEST_F(ConnectTest, AnItemThatIsNoMailIsSentAsItIs)
{
    const ComPtr<IExtensibility> addin = NewAddin(ScriptedRunners({}, log));
    ASSERT_EQ(addin->OnConnection(application.Get(), ConnectMode::Startup, application.Get()), S_OK);
    bool cancel = false;
    for (IUnknown* item : {static_cast<IUnknown*>(application.Get()), static_cast<IUnknown*>(nullptr)}) {
        EventArguments arguments;
        arguments.item = item;
        arguments.cancel = &cancel;
        EXPECT_EQ(application->Raise(DispidItemSend, arguments), S_OK);
    }
    EXPECT_FALSE(cancel);
    EXPECT_EQ(log.runs, 0);
    EXPECT_TRUE(TempEntries().empty());
    EXPECT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
}

}  // namespace
}  // namespace mailtest
