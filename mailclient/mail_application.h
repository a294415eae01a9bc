// The mail client's application object: the connection point for the add-in's event sink, the
// host's active window, and the events the client fires (start-up, sending a mail). Every call
// into a sink is guarded: whatever a sink throws is caught here and reported in the result.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mailclient/mail.h"
#include "mailclient/sdk/mail_interfaces.h"
#include "platform/com/object_base.h"

namespace mailclient {

// What firing one event to every advised sink gave.
struct EventResult {
    int sinks = 0;  // sinks called
    int failures = 0;  // sinks that answered a failure other than DISP_E_MEMBERNOTFOUND
    int exceptions = 0;  // sinks that let an exception escape
    std::string exceptionText;  // what the first one said
};

struct SendResult {
    bool cancelled = false;
    EventResult event;
};

class MailApplication final : public IMailApplication, public IScriptedSend, public plat::com::ObjectBase {
public:
    // With a dialog answer of 1 (send), 2 (cancel) or 7 (send unchanged) the application offers
    // IScriptedSend with it; with any other it offers none, and the add-in shows its dialog.
    static ComPtr<MailApplication> Create(int32_t dialogAnswer = 0);
    explicit MailApplication(int32_t dialogAnswer) noexcept;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }

    HRESULT Advise(IApplicationEvents* sink, uint32_t* cookie) override;
    HRESULT Unadvise(uint32_t cookie) override;
    void* ActiveWindow() override { return m_activeWindow; }
    int32_t DialogAnswer() override { return m_dialogAnswer; }

    // The application's identity, as handed to an add-in.
    IUnknown* Unknown() noexcept { return static_cast<IMailApplication*>(this); }
    void SetActiveWindow(void* window) noexcept { m_activeWindow = window; }
    size_t SinkCount() const noexcept { return m_sinks.size(); }

    // Calls every sink advised when the event starts (one that a sink unadvises meanwhile too).
    EventResult FireEvent(DISPID event, const EventArguments& arguments);
    EventResult FireStartup();
    // ItemSend with the mail as the item: cancelled when a sink set the cancel flag.
    SendResult Send(Mail& mail);

private:
    ~MailApplication() override = default;
    bool Scripted() const noexcept { return m_dialogAnswer == 1 || m_dialogAnswer == 2 || m_dialogAnswer == 7; }

    struct Sink {
        uint32_t cookie = 0;
        ComPtr<IApplicationEvents> events;
    };
    std::vector<Sink> m_sinks;
    uint32_t m_lastCookie = 0;
    int32_t m_dialogAnswer = 0;
    void* m_activeWindow = nullptr;
};

}  // namespace mailclient
