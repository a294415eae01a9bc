// The add-in object the mail client creates through the class factory and connects through
// IExtensibility. Connected, it is the sink of the application's events and hands every
// outgoing item to the send handler.
#pragma once

#include <cstdint>

#include "mailaddin/send_handler.h"
#include "mailclient/sdk/mail_interfaces.h"
#include "platform/com/object_base.h"
#include "trimora/com_ptr.h"

namespace trimora_mail {

inline constexpr uint32_t kNotAdvised = 0xFEFEFEFE;

class CConnect final : public IExtensibility, public IApplicationEvents, private plat::com::ObjectBase {
public:
    // Each live object holds the module (AddinModuleLock).
    explicit CConnect(RunnerFactory runners) noexcept;
    ~CConnect() override;

    HRESULT QueryInterface(REFIID iid, void** out) override;
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }

    HRESULT OnConnection(IUnknown* application, ConnectMode mode, IUnknown* addInInstance) override;
    HRESULT OnDisconnection(DisconnectMode mode) override;
    HRESULT OnAddInsUpdate() override;
    HRESULT OnStartupComplete() override;
    HRESULT OnBeginShutdown() override;

    // ItemSend and Startup reach their handlers; any other event is DISP_E_MEMBERNOTFOUND.
    HRESULT Invoke(DISPID event, const EventArguments& arguments) override;

private:
    void OnItemSend(IUnknown* item, bool* cancel) noexcept;
    void OnStartup() noexcept;
    HRESULT AdviseSink() noexcept;

    RunnerFactory m_runners;
    uint32_t m_cookie = kNotAdvised;
    ComPtr<IMailApplication> m_application;
    ComPtr<IUnknown> m_addInInstance;
};

// A new add-in object answering iid (one reference); runners makes the dialogs of its sends.
HRESULT CreateConnect(RunnerFactory runners, REFIID iid, void** out) noexcept;

}  // namespace trimora_mail
