// The mail client's side of an add-in: finds it through the registry (the add-in key with
// LoadBehavior 3, its ProgID, class and module), loads the module, connects the add-in object to
// the application and disconnects it again. Each step that fails says why in one English line;
// no exception of the add-in gets past the host.
#pragma once

#include <string>
#include <string_view>

#include "mailclient/mail_application.h"
#include "mailclient/shared_library.h"
#include "platform/com/class_factory.h"
#include "platform/registry.h"

namespace mailclient {

// Where the client finds its add-ins: one key per add-in, named by its ProgID.
inline constexpr std::u16string_view kAddinsKey = u"Software\\Microsoft\\Office\\Outlook\\Addins";
// The one LoadBehavior that loads an add-in (load at start-up, loaded).
inline constexpr uint32_t kLoadAtStartup = 3;

struct HostOutcome {
    bool ok = false;
    HRESULT result = S_OK;  // the failing call's result, where there was one
    std::string reason;  // one line when !ok, "add-in not loaded: ..." for Load and registration
    // Load found no usable module where the registration points (none registered, moved or
    // removed): registering the module again mends it.
    bool registrationMends = false;

    explicit operator bool() const noexcept { return ok; }
};

// A result as a line shows it: "S_OK", "S_FALSE" or its eight hexadecimal digits ("0x80004005").
std::string ResultText(HRESULT result);

// When the user's registry file cannot be read, a line that says so and where it is ("the
// registry file /home/me/.config/PdfTrimora/registry/HKCU.reg cannot be read: it is damaged");
// empty when it reads (a missing file is an empty registry).
std::string RegistryFileTrouble();

class AddinHost {
public:
    AddinHost() = default;
    AddinHost(const AddinHost&) = delete;
    AddinHost& operator=(const AddinHost&) = delete;
    // Disconnects a connected add-in, releases it, and closes the module only when it says it
    // may unload (a module with live objects stays loaded).
    ~AddinHost();

    // Reads the add-in key of progId (the user's, else the machine's), resolves ProgID, class
    // and module path, loads the module and creates the add-in object through its factory.
    HostOutcome Load(plat::IRegistry& registry, std::u16string_view progId);
    // OnConnection (at start-up), the application's Startup event, OnStartupComplete.
    HostOutcome Connect(MailApplication& application);
    // OnBeginShutdown, OnDisconnection (host shutdown), and the add-in object is released.
    HostOutcome Disconnect();
    // The module's DllCanUnloadNow; E_UNEXPECTED when none is loaded.
    HRESULT CanUnloadNow() const;

    bool Loaded() const noexcept { return static_cast<bool>(m_addin); }
    bool Connected() const noexcept { return m_connected; }
    const std::string& ModulePath() const noexcept { return m_modulePath; }

    // As a registration tool does: loads the module and calls its DllRegisterServer or
    // DllUnregisterServer; a failure over a registry file that cannot be read says so.
    static HostOutcome RegisterModule(const std::string& path);
    static HostOutcome UnregisterModule(const std::string& path);

private:
    using CanUnloadFunction = HRESULT (*)();
    void Unload();

    SharedLibrary m_library;
    CanUnloadFunction m_canUnload = nullptr;
    ComPtr<IExtensibility> m_addin;
    ComPtr<IUnknown> m_instance;
    bool m_connected = false;
    std::string m_modulePath;
};

}  // namespace mailclient
