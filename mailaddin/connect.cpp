/*
 * Connects the add-in to the mail client and passes the client's events on. OnConnection takes the
 * application, sweeps leftover mail folders and registers this object as event sink; Invoke then
 * routes each event by its id, and OnDisconnection undoes the registration and drops the
 * references. m_cookie records the registration, with kNotAdvised meaning there is none.
 */
#include "mailaddin/connect.h"

#include "mailaddin/module_entry.h"
#include "mailaddin/pending_mail_folders.h"
#include "platform/debug_output.h"

namespace trimora_mail {

// Taken here and given back in the destructor, so the module's lock count covers the object's
// whole life.
CConnect::CConnect(RunnerFactory runners) noexcept : m_runners(std::move(runners)) { AddinModuleLock().Lock(); }

CConnect::~CConnect() { AddinModuleLock().Unlock(); }

HRESULT CConnect::QueryInterface(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through the IExtensibility base each time: with two interface bases,
    // COM identity needs one fixed pointer.
    if (iid == IID_IUnknown || iid == IID_IExtensibility)
        *out = static_cast<IExtensibility*>(this);
    else if (iid == IID_IApplicationEvents)
        *out = static_cast<IApplicationEvents*>(this);
    else
        return E_NOINTERFACE;
    AddRefObject();
    return S_OK;
}

HRESULT CConnect::OnConnection(IUnknown* application, ConnectMode, IUnknown* addInInstance)
{
    plat::DebugOutput("[TEST] OutlookAddin OnConnection.\n");
    m_application.Reset();
    m_addInInstance.Reset();
    // A refused interface does not fail the connection: m_application stays empty and AdviseSink
    // returns E_POINTER without registering.
    if (application)
        application->QueryInterface(IID_IMailApplication, m_application.PutVoid());
    if (addInInstance)
        addInInstance->QueryInterface(IID_IUnknown, m_addInInstance.PutVoid());
    plat::DebugOutput("[TEST] OutlookAddin OnConnection.\n");
    // Mail folders of sends that were cut short (a crash, a killed client) go now.
    SweepPendingMailFolders();
    AdviseSink();  // its result is not the connection's
    return S_OK;
}

HRESULT CConnect::AdviseSink() noexcept
{
    // A second connection without a disconnection keeps the first registration; overwriting the
    // cookie would leave that one impossible to undo.
    if (m_cookie != kNotAdvised)
        return E_FAIL;
    if (!m_application)
        return E_POINTER;
    uint32_t cookie = 0;
    const HRESULT result = m_application->Advise(static_cast<IApplicationEvents*>(this), &cookie);
    // Stored on success only, so that OnDisconnection never unadvises a registration that was not
    // made.
    if (SUCCEEDED(result))
        m_cookie = cookie;
    return result;
}

HRESULT CConnect::OnDisconnection(DisconnectMode)
{
    // Must come before the reset below, which drops the reference the call goes through.
    if (m_cookie != kNotAdvised && m_application)
        m_application->Unadvise(m_cookie);
    m_cookie = kNotAdvised;
    m_application.Reset();
    m_addInInstance.Reset();
    plat::DebugOutput("[TEST] OutlookAddin OnDisconnection.\n");
    return S_OK;
}

HRESULT CConnect::OnAddInsUpdate()
{
    plat::DebugOutput("[TEST] OutlookAddin OnAddInsUpdate.\n");
    return S_OK;
}

HRESULT CConnect::OnStartupComplete()
{
    plat::DebugOutput("[TEST] OutlookAddin OnStartupComplete.\n");
    return S_OK;
}

HRESULT CConnect::OnBeginShutdown()
{
    plat::DebugOutput("[TEST] OutlookAddin OnBeginShutdown.\n");
    return S_OK;
}

HRESULT CConnect::Invoke(DISPID event, const EventArguments& arguments)
{
    switch (event) {
    case DispidItemSend: OnItemSend(arguments.item, arguments.cancel); return S_OK;
    case DispidStartup: OnStartup(); return S_OK;
    default: return DISP_E_MEMBERNOTFOUND;
    }
}

void CConnect::OnItemSend(IUnknown* item, bool* cancel) noexcept
{
    // The client may disconnect the add-in from inside the dialog: the object and the
    // application it sends through stay alive until the handler ends.
    const ComPtr<IExtensibility> self(this);
    const ComPtr<IMailApplication> application = m_application;
    // The qualification reaches the free function, which the member of the same name hides here.
    trimora_mail::OnItemSend(application.Get(), m_runners, item, cancel);
}

void CConnect::OnStartup() noexcept { plat::DebugOutput("[TEST] OutlookAddin OnStartup.\n"); }

HRESULT CreateConnect(RunnerFactory runners, REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    const ComPtr<IExtensibility> object = plat::com::MakeObject<CConnect, IExtensibility>(std::move(runners));
    if (!object)
        return E_OUTOFMEMORY;
    // The local reference ends on return, leaving the caller's as the only one; if iid is refused,
    // the object goes with it.
    return object->QueryInterface(iid, out);
}

}  // namespace trimora_mail
