/*
 * Keeps the advised event sinks under their cookies and calls them when the client fires an event.
 * FireStartup and Send both go through FireEvent, which works on its own copy of the sink list, so
 * a sink may advise or unadvise during the call without upsetting the loop. A sink that fails or
 * throws is counted and the next one is still called.
 */
#include "mailclient/mail_application.h"

#include <exception>
#include <new>

namespace mailclient {

namespace {

// Counts every exception but keeps only the first one's text. Copying the text can itself run out
// of memory, which must not escape a noexcept function, so the text is then left empty.
void NoteException(EventResult& result, const char* text) noexcept
{
    if (result.exceptions++ > 0)
        return;
    try {
        result.exceptionText = text;
    } catch (const std::bad_alloc&) {
        result.exceptionText.clear();
    }
}

}  // namespace

ComPtr<MailApplication> MailApplication::Create(int32_t dialogAnswer)
{
    return plat::com::MakeObject<MailApplication>(dialogAnswer);
}

MailApplication::MailApplication(int32_t dialogAnswer) noexcept : m_dialogAnswer(dialogAnswer) {}

HRESULT MailApplication::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through the IMailApplication base, the same pointer Unknown() gives, so
    // that comparing identities works although the class has two interface bases.
    if (iid == IID_IUnknown || iid == IID_IMailApplication)
        *out = static_cast<IMailApplication*>(this);
    else if (iid == IID_IScriptedSend && Scripted())
        *out = static_cast<IScriptedSend*>(this);
    else
        return E_NOINTERFACE;
    AddRef();
    return S_OK;
}

HRESULT MailApplication::Advise(IApplicationEvents* sink, uint32_t* cookie)
try {
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    // Cookies run from 1 upwards and are not reused; stopping here keeps the counter from wrapping
    // to 0.
    if (m_lastCookie == UINT32_MAX)
        return CONNECT_E_ADVISELIMIT;
    // The counter moves only after the sink is stored, so a failed push_back uses up no cookie.
    m_sinks.push_back(Sink{m_lastCookie + 1, ComPtr<IApplicationEvents>(sink)});
    *cookie = ++m_lastCookie;
    return S_OK;
} catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
}

HRESULT MailApplication::Unadvise(uint32_t cookie)
{
    for (auto it = m_sinks.begin(); it != m_sinks.end(); ++it) {
        if (it->cookie == cookie) {
            // The sink is released after it has left the list, so its release may call back.
            ComPtr<IApplicationEvents> leaving = std::move(it->events);
            m_sinks.erase(it);
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

EventResult MailApplication::FireEvent(DISPID event, const EventArguments& arguments)
{
    EventResult result;
    std::vector<ComPtr<IApplicationEvents>> sinks;
    try {
        // If the copy fails, no sink is called: the result shows one failure and zero sinks.
        sinks.reserve(m_sinks.size());
        for (const Sink& sink : m_sinks)
            sinks.push_back(sink.events);
    } catch (const std::bad_alloc&) {
        result.failures = 1;
        return result;
    }
    for (const ComPtr<IApplicationEvents>& sink : sinks) {
        ++result.sinks;
        try {
            const HRESULT answer = sink->Invoke(event, arguments);
            if (FAILED(answer) && answer != DISP_E_MEMBERNOTFOUND)
                ++result.failures;
        } catch (const std::exception& error) {
            NoteException(result, error.what());
        } catch (...) {
            NoteException(result, "an exception that is no std::exception");
        }
    }
    return result;
}

EventResult MailApplication::FireStartup() { return FireEvent(DispidStartup, EventArguments{}); }

SendResult MailApplication::Send(Mail& mail)
{
    // One flag is shared by all sinks, so a later sink can overwrite an earlier one's choice, and
    // a sink that sets it and then throws still cancels.
    bool cancel = false;
    SendResult result;
    result.event = FireEvent(DispidItemSend, EventArguments{.item = static_cast<IMailItem*>(&mail), .cancel = &cancel});
    result.cancelled = cancel;
    return result;
}

}  // namespace mailclient
