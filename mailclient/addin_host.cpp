/*
 * An add-in is taken from its registry key to a live object and through its connection events, and
 * each step answers with an outcome that carries a result and a printable reason. Load resolves
 * ProgID, class and module path in turn, opens the library and creates the object; Connect,
 * Disconnect and Unload then follow in that order. Calls into the module go through one wrapper
 * that stops exceptions at the border. Code in the library has to outlive each object made from
 * it, so references are dropped before the library is asked whether it may go. Registering and
 * unregistering open a library of their own and leave the host's state alone.
 */
#include "mailclient/addin_host.h"

#include <cstdio>
#include <exception>
#include <new>

#include "platform/com/class_registry.h"
#include "platform/fs.h"
#include "platform/utf.h"

namespace mailclient {

namespace {

using GetClassObjectFunction = HRESULT (*)(REFCLSID, REFIID, void**);
using ServerFunction = HRESULT (*)();

// Text from the registry or the loader on one printable line.
std::string OneLine(std::string_view text)
{
    std::string line;
    // The cast keeps bytes of 0x80 and above, the parts of UTF-8 characters, from turning negative
    // and being blanked as control characters. A tab or line break becomes one space.
    for (const char c : text)
        line.push_back(static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c);
    return line;
}

std::string Utf8(std::u16string_view text) { return OneLine(plat::Utf16ToUtf8Replacing(text)); }

HostOutcome Failed(std::string why, HRESULT result = E_FAIL)
{
    return HostOutcome{.ok = false, .result = result, .reason = std::move(why)};
}

HostOutcome Refused(std::string why, HRESULT result = E_FAIL)
{
    return Failed("add-in not loaded: " + std::move(why), result);
}

// A refusal of Load that a new registration mends.
HostOutcome Unregistered(std::string why, HRESULT result = E_FAIL)
{
    HostOutcome outcome = Refused(std::move(why), result);
    // The flag sets apart the refusals where the class, its module path or the module itself is at
    // fault from those that registering again would not change, such as a LoadBehavior other than
    // 3.
    outcome.registrationMends = true;
    return outcome;
}

HostOutcome Done() { return HostOutcome{.ok = true, .result = S_OK, .reason = {}}; }

// Calls into the module: an exception it lets escape is caught and named.
template <class Call>
HRESULT CallModule(Call call, std::string& escaped) noexcept
{
    try {
        return call();
    } catch (const std::exception& error) {
        escaped = OneLine(error.what());
    } catch (...) {
        escaped = "an exception";
    }
    // An escaped exception comes back as a failure code, so FAILED catches it even when its text
    // is empty. Callers use the text to word the reason.
    return E_UNEXPECTED;
}

std::string UnreadableRegistry()
{
    // The file's own trouble is the better reason; the general wording serves when the file opens
    // well on this second look.
    const std::string trouble = RegistryFileTrouble();
    return trouble.empty() ? std::string("the registry cannot be read") : trouble;
}

// LoadBehavior of the add-in key, the user's before the machine's.
HostOutcome ReadLoadBehavior(plat::IRegistry& registry, const std::u16string& key)
{
    // The first hive that has the key decides. A user's key with LoadBehavior 2 refuses the add-in
    // even if the machine's key says 3, and a user's key without the value does not fall back to
    // the machine's.
    for (const plat::RegHive hive : {plat::RegHive::CurrentUser, plat::RegHive::LocalMachine}) {
        const plat::RegResult opened = registry.OpenKey(hive, key);
        if (opened == plat::RegResult::NotFound)
            continue;
        if (opened != plat::RegResult::Ok)
            return Refused(UnreadableRegistry(), REGDB_E_READREGDB);
        plat::RegValue value;
        uint32_t behaviour = 0;
        const plat::RegResult queried = registry.QueryValue(hive, key, u"LoadBehavior", value);
        if (queried == plat::RegResult::NotFound)
            return Refused("the add-in key has no LoadBehavior");
        if (queried != plat::RegResult::Ok)
            return Refused(UnreadableRegistry(), REGDB_E_READREGDB);
        if (!plat::RegValueDword(value, behaviour))
            return Refused("LoadBehavior is not a 32-bit number");
        if (behaviour != kLoadAtStartup)
            return Refused("LoadBehavior is " + std::to_string(behaviour) + ", not 3");
        return Done();
    }
    return Refused("no add-in key " + Utf8(key));
}

// Opens the module just for this one call. The library object is local, so it is let go on return
// unless KeepLoaded was called.
HostOutcome CallServerExport(const std::string& path, const char* name)
try {
    SharedLibrary library;
    std::string error;
    if (!library.Open(path, error))
        return Failed("module " + OneLine(path) + " cannot be loaded: " + OneLine(error));
    const auto function = library.Find<ServerFunction>(name);
    if (!function)
        return Failed("module " + OneLine(path) + " has no " + name);
    std::string escaped;
    const HRESULT result = CallModule([&] { return function(); }, escaped);
    // Asked after a failed or throwing call too, since that may have left objects or threads
    // behind. Without a clear S_OK the module stays loaded, because unmapping it could pull code
    // from under them.
    const auto canUnload = library.Find<ServerFunction>("DllCanUnloadNow");
    std::string ignored;
    if (!canUnload || CallModule([&] { return canUnload(); }, ignored) != S_OK)
        library.KeepLoaded();
    if (!escaped.empty())
        return HostOutcome{.ok = false, .result = result, .reason = std::string(name) + " threw " + escaped};
    // Success codes other than S_OK pass as done. A failure is reported with its code and, when
    // the registry file is the trouble, with that as well, as in "DllRegisterServer failed with
    // 0x80004005: the registry file ...".
    if (FAILED(result)) {
        const std::string trouble = RegistryFileTrouble();
        return HostOutcome{.ok = false,
                           .result = result,
                           .reason = std::string(name) + " failed with " + ResultText(result) +
                                     (trouble.empty() ? std::string() : ": " + trouble)};
    }
    return Done();
} catch (const std::bad_alloc&) {
    return HostOutcome{.ok = false, .result = E_OUTOFMEMORY, .reason = "out of memory"};
}

}  // namespace

std::string ResultText(HRESULT result)
{
    if (result == S_OK)
        return "S_OK";
    if (result == S_FALSE)
        return "S_FALSE";
    char text[16];
    // The result is signed, so it is cast before it is printed as eight hex digits: E_FAIL gives
    // 0x80004005. Ten characters and the end mark fit the buffer.
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(result));
    return text;
}

std::string RegistryFileTrouble()
try {
    const std::u16string file = plat::CurrentUserRegistryFile();
    const std::string where = file.empty() ? std::string("of the user (no settings folder)") : Utf8(file);
    // Opening the root key is enough to find out whether the file can be read. NotFound is no
    // trouble: it was readable, or there is none yet.
    switch (plat::NewFileRegistry()->OpenKey(plat::RegHive::CurrentUser, u"")) {
    case plat::RegResult::Ok:
    case plat::RegResult::NotFound: return {};
    case plat::RegResult::Damaged: return "the registry file " + where + " cannot be read: it is damaged";
    case plat::RegResult::NoMemory: return "the registry file " + where + " cannot be read: out of memory";
    default: return "the registry file " + where + " cannot be read";
    }
} catch (const std::bad_alloc&) {
    return "out of memory";
}

AddinHost::~AddinHost()
{
    // The add-in hears of the shutdown while its code is still loaded; Unload would drop it
    // without a word.
    if (m_connected)
        Disconnect();
    Unload();
}

void AddinHost::Unload()
{
    // The references go first: releasing them runs code in the module, and an object still alive
    // would make CanUnloadNow refuse.
    m_addin.Reset();
    m_instance.Reset();
    if (m_library) {
        // A module that still has objects or locks stays loaded for the process's life.
        if (m_canUnload && CanUnloadNow() == S_OK)
            m_library.Reset();
        else
            m_library.KeepLoaded();
    }
    // The pointer leads into the library, so it must not be used once that may be gone.
    m_canUnload = nullptr;
}

HostOutcome AddinHost::Load(plat::IRegistry& registry, std::u16string_view progId)
try {
    // A host holds one add-in at a time. A library that is still open also refuses, which is the
    // state after Disconnect until Unload has run.
    if (m_addin || m_library)
        return Refused("an add-in is loaded already", E_UNEXPECTED);
    const std::u16string key = std::u16string(kAddinsKey) + u"\\" + std::u16string(progId);
    // A backslash in the ProgID would lead to a key further down than an add-in's own.
    if (progId.empty() || progId.find(u'\\') != progId.npos)
        return Refused("no add-in key " + Utf8(key));
    if (HostOutcome behaviour = ReadLoadBehavior(registry, key); !behaviour)
        return behaviour;

    CLSID clsid{};
    if (const HRESULT result = plat::com::ClassIdFromProgId(registry, progId, clsid); FAILED(result))
        return Unregistered("ProgID " + Utf8(progId) + " is not registered", result);
    const std::string classText = Utf8(plat::com::GuidText(clsid));
    std::u16string modulePath;
    if (const HRESULT result = plat::com::InprocServerPath(registry, clsid, modulePath); FAILED(result))
        return Unregistered("class " + classText + " has no module", result);
    std::string path;
    // Only an absolute path is accepted, as a bare name would leave it to the loader's search
    // which file gets opened.
    if (plat::PathToFs(modulePath, path) != plat::FsError::Ok || path.empty() || path.front() != '/')
        return Unregistered("module path " + Utf8(modulePath) + " is not an absolute path");

    std::string error;
    if (!m_library.Open(path, error))
        return Unregistered("module " + OneLine(path) + " cannot be loaded: " + OneLine(error));
    m_modulePath = path;
    const auto getClassObject = m_library.Find<GetClassObjectFunction>("DllGetClassObject");
    m_canUnload = m_library.Find<CanUnloadFunction>("DllCanUnloadNow");
    // The registration exports are only required to exist; Load never calls them.
    const bool hasRegistration =
        m_library.Find<ServerFunction>("DllRegisterServer") && m_library.Find<ServerFunction>("DllUnregisterServer");
    if (!getClassObject || !m_canUnload || !hasRegistration) {
        // No export has been called yet and no object exists, so the library can be closed without
        // asking it.
        m_canUnload = nullptr;
        m_library.Reset();
        return Unregistered(
            "module " + OneLine(path) +
            " lacks the exports DllCanUnloadNow, DllGetClassObject, DllRegisterServer, DllUnregisterServer");
    }

    std::string escaped;
    ComPtr<IClassFactory> factory;
    HRESULT result = CallModule([&] { return getClassObject(clsid, IID_IClassFactory, factory.PutVoid()); }, escaped);
    // A success code without a factory is refused too, with E_POINTER in place of the misleading
    // success.
    if (FAILED(result) || !factory) {
        Unload();
        return Refused("class " + classText + " is not available from module " + OneLine(path) + " (" +
                           (escaped.empty() ? ResultText(result) : escaped) + ")",
                       FAILED(result) ? result : E_POINTER);
    }
    ComPtr<IExtensibility> addin;
    result = CallModule([&] { return factory->CreateInstance(nullptr, IID_IExtensibility, addin.PutVoid()); }, escaped);
    // The factory is let go before the result is tested, because Unload on the failure path asks
    // whether the module still has objects, and a factory still held could keep it loaded.
    factory.Reset();
    if (FAILED(result) || !addin) {
        Unload();
        return Refused("the add-in object cannot be created (" + (escaped.empty() ? ResultText(result) : escaped) + ")",
                       FAILED(result) ? result : E_POINTER);
    }
    // The member is set only when everything has worked, so a refused Load leaves no add-in for
    // Connect to find.
    m_addin = std::move(addin);
    return Done();
} catch (const std::bad_alloc&) {
    // The locals of the function body are already destroyed when this handler runs, so a factory
    // or add-in held there no longer stands in the way of unloading.
    Unload();
    return Refused("out of memory", E_OUTOFMEMORY);
}

HostOutcome AddinHost::Connect(MailApplication& application)
try {
    if (!m_addin)
        return HostOutcome{.ok = false, .result = E_UNEXPECTED, .reason = "no add-in is loaded"};
    if (m_connected)
        return HostOutcome{.ok = false, .result = E_UNEXPECTED, .reason = "the add-in is connected already"};
    // The add-in's own instance object, handed to it on connection: an identity and nothing more.
    m_instance = plat::com::MakeObject<plat::com::PlainObject, IUnknown>();
    if (!m_instance)
        return HostOutcome{.ok = false, .result = E_OUTOFMEMORY, .reason = "out of memory"};
    std::string escaped;
    HRESULT result = CallModule(
        [&] { return m_addin->OnConnection(application.Unknown(), ConnectMode::Startup, m_instance.Get()); }, escaped);
    if (!escaped.empty() || FAILED(result)) {
        // The add-in did not connect, so its instance object is dropped and a later Connect starts
        // afresh with a new one.
        m_instance.Reset();
        return HostOutcome{
            .ok = false,
            .result = result,
            .reason = "OnConnection " + (escaped.empty() ? "failed with " + ResultText(result) : "threw " + escaped)};
    }
    // Set before the startup calls: if one of them fails, Connect reports failure but the add-in
    // is connected, and Disconnect or the destructor still sends it the shutdown calls.
    m_connected = true;
    const EventResult startup = application.FireStartup();
    result = CallModule([&] { return m_addin->OnStartupComplete(); }, escaped);
    // OnStartupComplete has been called by now even if a Startup handler threw; when both went
    // wrong, the event's exception is the one reported.
    if (startup.exceptions > 0)
        return HostOutcome{
            .ok = false, .result = E_UNEXPECTED, .reason = "the Startup event threw " + OneLine(startup.exceptionText)};
    if (!escaped.empty() || FAILED(result))
        return HostOutcome{.ok = false,
                           .result = result,
                           .reason = "OnStartupComplete " +
                                     (escaped.empty() ? "failed with " + ResultText(result) : "threw " + escaped)};
    return Done();
} catch (const std::bad_alloc&) {
    return HostOutcome{.ok = false, .result = E_OUTOFMEMORY, .reason = "out of memory"};
}

// Works on an add-in that was loaded but never connected as well: the shutdown calls are skipped
// and only the references are dropped. The library stays open until Unload.
HostOutcome AddinHost::Disconnect()
{
    if (!m_addin)
        return HostOutcome{.ok = false, .result = E_UNEXPECTED, .reason = "no add-in is loaded"};
    HostOutcome outcome = Done();
    if (m_connected) {
        std::string escaped;
        const HRESULT shutdown = CallModule([&] { return m_addin->OnBeginShutdown(); }, escaped);
        std::string escapedAgain;
        // Called whatever OnBeginShutdown returned, so the add-in can still let go of the
        // application. Each call has its own text, so the second cannot hide the first.
        const HRESULT disconnection =
            CallModule([&] { return m_addin->OnDisconnection(DisconnectMode::HostShutdown); }, escapedAgain);
        // Cleared even after failures, so the destructor does not send the shutdown calls a second
        // time.
        m_connected = false;
        try {
            // The earlier trouble wins: if both calls failed, only OnBeginShutdown is reported.
            if (!escaped.empty() || FAILED(shutdown))
                outcome =
                    HostOutcome{.ok = false,
                                .result = shutdown,
                                .reason = "OnBeginShutdown " + (escaped.empty() ? "failed with " + ResultText(shutdown)
                                                                                : "threw " + escaped)};
            else if (!escapedAgain.empty() || FAILED(disconnection))
                outcome = HostOutcome{
                    .ok = false,
                    .result = disconnection,
                    .reason = "OnDisconnection " + (escapedAgain.empty() ? "failed with " + ResultText(disconnection)
                                                                         : "threw " + escapedAgain)};
        } catch (const std::bad_alloc&) {
            // Building the reason ran out of memory, so the outcome goes without one. Catching it
            // here lets the releases below still run.
            outcome = HostOutcome{.ok = false, .result = E_OUTOFMEMORY, .reason = {}};
        }
    }
    m_addin.Reset();
    m_instance.Reset();
    return outcome;
}

HRESULT AddinHost::CanUnloadNow() const
{
    // With no module open there is nobody to ask, and the failure code is not S_OK, the one answer
    // on which Unload closes the library.
    if (!m_library || !m_canUnload)
        return E_UNEXPECTED;
    std::string escaped;
    const CanUnloadFunction canUnload = m_canUnload;
    // The text of an escaped exception is dropped; its E_UNEXPECTED makes Unload keep the module
    // loaded.
    return CallModule([&] { return canUnload(); }, escaped);
}

HostOutcome AddinHost::RegisterModule(const std::string& path) { return CallServerExport(path, "DllRegisterServer"); }

HostOutcome AddinHost::UnregisterModule(const std::string& path)
{
    return CallServerExport(path, "DllUnregisterServer");
}

}  // namespace mailclient
