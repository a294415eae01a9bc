// A minimal add-in module for the host's tests: the four entry points of an in-process server
// over our COM layer, and an add-in object that advises an event sink on connection. Every call
// it receives is appended as one line to the file $TRIMORA_FIXTURE_LOG. With
// $TRIMORA_FIXTURE_KEEP set, connecting takes a lock of the module that is never given back, so
// the module cannot unload.
// On ItemSend it cancels when the application's scripted answer is 2 (cancel).
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>

#include "mailclient/sdk/mail_wrappers.h"
#include "platform/com/class_registry.h"
#include "platform/com/object_base.h"
#include "platform/utf.h"

// C linkage keeps the entry points' names unmangled, so they can be looked up by name, and default
// visibility exports them even if the build hides symbols.
#define FIXTURE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

constexpr CLSID kFixtureClass = {0x5E0C3B1A, 0x9D2F, 0x4C7E, {0x8A, 0x61, 0x2B, 0x4F, 0x70, 0x93, 0xC5, 0xD8}};

// The module's count of reasons to stay loaded. Sink and Connect each add one in the constructor
// and take it back in the destructor, and DllCanUnloadNow answers from it.
plat::com::ModuleLock g_lock;

// Opens and closes the file for each line, so a test can read the log while the module is still
// loaded. Without the variable, or if the file cannot be opened, the line is dropped and the
// add-in carries on.
void Log(const std::string& line)
{
    const char* path = std::getenv("TRIMORA_FIXTURE_LOG");
    if (!path)
        return;
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    // The line and its newline go out in one appending write, after whatever the file already
    // holds.
    const std::string text = line + "\n";
    const ssize_t ignored = ::write(fd, text.data(), text.size());
    static_cast<void>(ignored);
    ::close(fd);
}

class Connect;

// Receives the application's events for Connect, which creates it on connection and drops it on
// disconnection.
class Sink final : public IApplicationEvents, public plat::com::ObjectBase {
public:
    explicit Sink(IUnknown* application) noexcept : m_application(application) { g_lock.Lock(); }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // The result is cleared before the id is checked, so a refused interface leaves the caller
        // with null. On success the caller owns the reference added here.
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
        if (event == DispidStartup) {
            Log("Startup");
            return S_OK;
        }
        // Tells the application that this sink does not handle the event.
        if (event != DispidItemSend)
            return DISP_E_MEMBERNOTFOUND;
        // The wrappers report failures by throwing HostError. It is caught here so that it does
        // not leave the module; the failure is logged and the send goes on.
        try {
            const mailclient::AttachmentsPtr attachments =
                mailclient::MailItemPtr::FromItem(arguments.item).Attachments();
            Log("ItemSend " + std::to_string(attachments.Count()));
        } catch (const mailclient::HostError& error) {
            Log("ItemSend failed " + std::to_string(error.Result()));
            return S_OK;
        }
        // An application made without a scripted answer does not offer this interface, and the
        // cancel flag then stays as it was.
        ComPtr<IScriptedSend> scripted;
        if (SUCCEEDED(m_application->QueryInterface(IID_IScriptedSend, scripted.PutVoid())) &&
            scripted->DialogAnswer() == 2 && arguments.cancel)
            *arguments.cancel = true;
        return S_OK;
    }

private:
    ~Sink() override { g_lock.Unlock(); }
    IUnknown* m_application;  // held by the add-in object
};

class Connect final : public IExtensibility, public plat::com::ObjectBase {
public:
    Connect() noexcept { g_lock.Lock(); }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown || iid == IID_IExtensibility))
            return E_NOINTERFACE;
        *out = static_cast<IExtensibility*>(this);
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }

    HRESULT OnConnection(IUnknown* application, ConnectMode mode, IUnknown* addInInstance) override
    {
        // Logged before the arguments are checked, so a refused connection leaves a line too.
        Log("OnConnection " + std::to_string(static_cast<int>(mode)) + (addInInstance ? " instance" : " none"));
        if (!application || FAILED(application->QueryInterface(IID_IMailApplication, m_application.PutVoid())))
            return E_INVALIDARG;
        m_sink = plat::com::MakeObject<Sink, IApplicationEvents>(m_application.Get());
        if (!m_sink || FAILED(m_application->Advise(m_sink.Get(), &m_cookie)))
            return E_FAIL;
        // With Connect and its sink alive this makes three locks; their destructors give back two,
        // so the count stays at one and the module keeps refusing to unload.
        if (std::getenv("TRIMORA_FIXTURE_KEEP"))
            g_lock.Lock();
        return S_OK;
    }
    HRESULT OnDisconnection(DisconnectMode mode) override
    {
        Log("OnDisconnection " + std::to_string(static_cast<int>(mode)));
        // Cookies start at 1, so 0 means nothing is advised. A second call therefore logs its line
        // and does nothing more.
        if (m_application && m_cookie != 0)
            m_application->Unadvise(m_cookie);
        m_cookie = 0;
        // The sink goes before the application because it holds a plain, uncounted pointer to it.
        m_sink.Reset();
        m_application.Reset();
        return S_OK;
    }
    HRESULT OnAddInsUpdate() override { return S_OK; }
    HRESULT OnStartupComplete() override
    {
        Log("OnStartupComplete");
        return S_OK;
    }
    HRESULT OnBeginShutdown() override
    {
        Log("OnBeginShutdown");
        return S_OK;
    }

private:
    ~Connect() override { g_lock.Unlock(); }

    ComPtr<IMailApplication> m_application;
    ComPtr<IApplicationEvents> m_sink;
    uint32_t m_cookie = 0;
};

// The local pointer keeps the object alive during the query. On success the caller holds a
// reference of its own; if the interface is refused, the object is destroyed on return.
HRESULT CreateConnect(REFIID iid, void** out)
{
    ComPtr<IExtensibility> connect = plat::com::MakeObject<Connect, IExtensibility>();
    if (!connect)
        return E_OUTOFMEMORY;
    return connect->QueryInterface(iid, out);
}

// Asks the loader which file contains CreateConnect, so the module registers the path it was
// loaded from, and a copy would register its own.
plat::com::ClassRegistration Registration()
{
    Dl_info info{};
    ::dladdr(reinterpret_cast<void*>(&CreateConnect), &info);
    return {.clsid = kFixtureClass,
            .description = u"Fixture Class",
            .progId = u"TrimoraFixture.Connect.1",
            .versionIndependentProgId = u"TrimoraFixture.Connect",
            .modulePath = plat::FromFsBytes(info.dli_fname ? info.dli_fname : ""),
            .threadingModel = u"Apartment",
            .typeLib = {}};
}

}  // namespace

FIXTURE_EXPORT HRESULT DllCanUnloadNow() { return g_lock.CanUnloadNow(); }

FIXTURE_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    return plat::com::GetClassObject(clsid, kFixtureClass, CreateConnect, g_lock, iid, out);
}

FIXTURE_EXPORT HRESULT DllRegisterServer()
{
    // Opened at each call, so it follows the environment the test has set up by then.
    const auto registry = plat::NewFileRegistry();
    return registry ? plat::com::RegisterInprocServer(*registry, Registration()) : E_OUTOFMEMORY;
}

FIXTURE_EXPORT HRESULT DllUnregisterServer()
{
    const auto registry = plat::NewFileRegistry();
    // The same record as for registration, so both name the same class and ProgIDs.
    return registry ? plat::com::UnregisterInprocServer(*registry, Registration()) : E_OUTOFMEMORY;
}
