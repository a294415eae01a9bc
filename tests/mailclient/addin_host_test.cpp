/*
 * Takes an add-in module through its life under AddinHost: registration, loading, connection to a
 * MailApplication, a send, disconnection and unloading. A test first writes the add-in key and the
 * class to a registry, then calls Load, Connect and Disconnect in that order. The fixture module
 * appends a line to a log file for the calls it receives, and the tests compare that file with the
 * expected sequence. Environment variables carry the log path and the folders to the module, so
 * SetUp points them into a temporary folder before a test body runs. Whether the module is in
 * memory is asked of the dynamic loader, not of the host.
 */
#include "mailclient/addin_host.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <elf.h>

#include <cstring>

#include <filesystem>
#include <string>

#include "platform/com/class_registry.h"
#include "platform/utf.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"

namespace {

using mailclient::AddinHost;
using mailclient::MailApplication;
using plat::RegHive;

constexpr std::u16string_view kProgId = u"TrimoraFixture.Connect";
// Has to match the id compiled into the fixture module: RegisterClass writes this one to the
// registry, and the module passes its own to GetClassObject for comparison.
constexpr CLSID kFixtureClass = {0x5E0C3B1A, 0x9D2F, 0x4C7E, {0x8A, 0x61, 0x2B, 0x4F, 0x70, 0x93, 0xC5, 0xD8}};

std::u16string AddinKey() { return std::u16string(mailclient::kAddinsKey) + u"\\" + std::u16string(kProgId); }

// The ASSERTs leave this helper only: a failed write marks the test as failed, but the caller goes
// on.
void SetLoadBehavior(plat::IRegistry& registry, uint32_t behaviour)
{
    ASSERT_EQ(registry.CreateKey(RegHive::CurrentUser, AddinKey()), plat::RegResult::Ok);
    ASSERT_EQ(registry.SetValue(RegHive::CurrentUser, AddinKey(), u"LoadBehavior", plat::REG_DWORD,
                                plat::RegDwordBytes(behaviour)),
              plat::RegResult::Ok);
}

// Writes the class entries directly, without loading the module, so a test can register a path
// that is missing, relative or no library at all.
void RegisterClass(plat::IRegistry& registry, std::u16string modulePath)
{
    ASSERT_EQ(plat::com::RegisterInprocServer(registry, {.clsid = kFixtureClass,
                                                         .description = u"Fixture Class",
                                                         .progId = u"TrimoraFixture.Connect.1",
                                                         .versionIndependentProgId = std::u16string(kProgId),
                                                         .modulePath = std::move(modulePath),
                                                         .threadingModel = u"Apartment",
                                                         .typeLib = {}}),
              S_OK);
}

// Whether the library defines unique symbols (as unoptimised builds of the standard library's
// templates do): the loader then never unloads it, whatever dlclose is asked.
bool DefinesUniqueSymbols(const std::string& path)
{
    const std::string image = testsupport::ReadBytes(path);
    Elf64_Ehdr header;
    if (image.size() < sizeof header)
        return false;
    // Copied out rather than cast: the string's buffer gives no promise of the alignment an ELF
    // structure needs.
    std::memcpy(&header, image.data(), sizeof header);
    for (size_t i = 0; i < header.e_shnum; ++i) {
        Elf64_Shdr section;
        // Section headers are 64 bytes each, so with a table at 1000 the header of index 2 starts
        // at 1128. One that would end past the file stops the search with false.
        const size_t at = header.e_shoff + i * sizeof section;
        if (at + sizeof section > image.size())
            return false;
        std::memcpy(&section, image.data() + at, sizeof section);
        // The dynamic symbol table is the one the loader works from, so other sections are passed
        // over, as is a table that reaches past the end of the file.
        if (section.sh_type != SHT_DYNSYM || section.sh_offset + section.sh_size > image.size())
            continue;
        // The bound leaves out a partial last entry: with 24-byte symbols and a section of 60
        // bytes, offsets 0 and 24 are read and 48 is not.
        for (size_t offset = 0; offset + sizeof(Elf64_Sym) <= section.sh_size; offset += sizeof(Elf64_Sym)) {
            Elf64_Sym symbol;
            std::memcpy(&symbol, image.data() + section.sh_offset + offset, sizeof symbol);
            // An undefined entry is a use of a symbol that another library defines, so it does not
            // count as a definition here.
            if (ELF64_ST_BIND(symbol.st_info) == STB_GNU_UNIQUE && symbol.st_shndx != SHN_UNDEF)
                return true;
        }
    }
    return false;
}

bool ModuleIsLoaded(const std::string& path)
{
    // RTLD_NOLOAD gives a handle only if the module is already in memory, so asking does not load
    // it. The handle counts as a reference and must be closed, or the check itself would keep the
    // module loaded.
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle)
        ::dlclose(handle);
    return handle != nullptr;
}

class AddinHostTest : public testsupport::TempFolderTest {
protected:
    // The keep variable is cleared too: if it were set in the environment the tests run in, the
    // fixture would take its extra lock and the unloading test would fail.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        std::filesystem::create_directories(P("home"));
        std::filesystem::create_directories(P("tmp"));
        ::setenv("HOME", P("home").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", P("config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", P("machine").c_str(), 1);
        ::setenv("TMPDIR", P("tmp").c_str(), 1);
        ::setenv("TRIMORA_FIXTURE_LOG", P("log").c_str(), 1);
        ::unsetenv("TRIMORA_FIXTURE_KEEP");
    }
    std::string Log() const { return testsupport::ReadBytes(P("log")); }

    // Members are constructed before SetUp runs, so these see the variables as they were before it
    // changes them.
    testsupport::SavedEnv home_{"HOME"};
    testsupport::SavedEnv config_{"XDG_CONFIG_HOME"};
    testsupport::SavedEnv dirs_{"XDG_CONFIG_DIRS"};
    testsupport::SavedEnv tmpdir_{"TMPDIR"};
    testsupport::SavedEnv log_{"TRIMORA_FIXTURE_LOG"};
    testsupport::SavedEnv keep_{"TRIMORA_FIXTURE_KEEP"};
};

// The cases follow the steps of loading, each with what comes before its fault in order, so that
// the reason can come only from the step under test.
TEST_F(AddinHostTest, RefusesToLoadWithTheReasonInOneLine)
{
    testsupport::WriteBytes(P("not-a-library.so"), "this is text, not a shared object\n");
    struct Case {
        const char* name;
        std::function<void(plat::IRegistry&)> setUp;
        std::string reason;
    };
    const Case cases[] = {
        {.name = "no key", .setUp = [](plat::IRegistry&) {}, .reason = "add-in not loaded: no add-in key"},
        {.name = "LoadBehavior 2",
         .setUp =
             [&](plat::IRegistry& registry) {
                 // The class is registered properly here, which leaves the LoadBehavior value as
                 // the sole cause of the refusal.
                 SetLoadBehavior(registry, 2);
                 RegisterClass(registry, plat::FromFsBytes(TRIMORA_FIXTURE_ADDIN));
             },
         .reason = "add-in not loaded: LoadBehavior is 2, not 3"},
        {.name = "LoadBehavior as text",
         .setUp =
             [&](plat::IRegistry& registry) {
                 // The text reads 3, the accepted number, so the refusal rests on the value's
                 // type.
                 registry.CreateKey(RegHive::CurrentUser, AddinKey());
                 registry.SetValue(RegHive::CurrentUser, AddinKey(), u"LoadBehavior", plat::REG_SZ,
                                   plat::RegStringBytes(u"3"));
             },
         .reason = "add-in not loaded: LoadBehavior is not a 32-bit number"},
        {.name = "no class",
         .setUp = [](plat::IRegistry& registry) { SetLoadBehavior(registry, 3); },
         .reason = "add-in not loaded: ProgID TrimoraFixture.Connect is not registered"},
        {.name = "module missing",
         .setUp =
             [&](plat::IRegistry& registry) {
                 SetLoadBehavior(registry, 3);
                 RegisterClass(registry, W("missing.so"));
             },
         .reason = "add-in not loaded: module " + P("missing.so") + " cannot be loaded: "},
        {.name = "not a library",
         .setUp =
             [&](plat::IRegistry& registry) {
                 SetLoadBehavior(registry, 3);
                 RegisterClass(registry, W("not-a-library.so"));
             },
         .reason = "add-in not loaded: module " + P("not-a-library.so") + " cannot be loaded: "},
        {.name = "relative path",
         .setUp =
             [&](plat::IRegistry& registry) {
                 SetLoadBehavior(registry, 3);
                 // dlopen would look for a bare name along the library search path; the host has
                 // to refuse it before that.
                 RegisterClass(registry, u"libPdfTrimoraOutlookAddin.so");
             },
         .reason = "add-in not loaded: module path libPdfTrimoraOutlookAddin.so is not an absolute path"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto registry = plat::NewMemoryRegistry();
        c.setUp(*registry);
        AddinHost host;
        const mailclient::HostOutcome outcome = host.Load(*registry, kProgId);
        EXPECT_FALSE(outcome.ok);
        // Searching backwards from position 0 tests for a prefix. The load failures end in further
        // text about the cause, which the test leaves open.
        EXPECT_EQ(outcome.reason.rfind(c.reason, 0), 0u) << outcome.reason;
        EXPECT_EQ(outcome.reason.find('\n'), std::string::npos) << outcome.reason;
        EXPECT_FALSE(host.Loaded());
        const auto application = MailApplication::Create();
        // A host whose Load was refused must also turn down Connect with an outcome.
        EXPECT_FALSE(host.Connect(*application.Get()).ok);
    }
    // No case got as far as the fixture's logging, not even the one that registered the real
    // module.
    EXPECT_TRUE(Log().empty());
}

TEST_F(AddinHostTest, LoadsThroughTheRegistryConnectsFiresAndUnloads)
{
    const std::string module = TRIMORA_FIXTURE_ADDIN;
    // As a registration tool does, into the user's hive of this test.
    ASSERT_TRUE(AddinHost::RegisterModule(module).ok);
    // The module's registration covers the class alone, so the add-in key with LoadBehavior is
    // added here.
    auto registry = plat::NewFileRegistry();
    SetLoadBehavior(*registry, 3);

    // With answer 2 the fixture's sink sets the cancel flag, so a cancelled send shows that the
    // event reached the module and its reply came back.
    const ComPtr<MailApplication> application = MailApplication::Create(2);
    {
        AddinHost host;
        const mailclient::HostOutcome loaded = host.Load(*registry, kProgId);
        ASSERT_TRUE(loaded.ok) << loaded.reason;
        EXPECT_EQ(host.ModulePath(), module);
        // The module already counts a live object after Load, before it is connected.
        EXPECT_EQ(host.CanUnloadNow(), S_FALSE);
        ASSERT_TRUE(host.Connect(*application.Get()).ok);
        EXPECT_EQ(application->SinkCount(), 1u);
        EXPECT_EQ(Log(), "OnConnection 1 instance\nStartup\nOnStartupComplete\n");

        const ComPtr<mailclient::Mail> mail = mailclient::Mail::Create(u"to@example.com", u"s", u"b");
        testsupport::WriteBytes(P("a.pdf"), "a");
        ASSERT_EQ(mail->AttachFile(W("a.pdf"), u"a.pdf", u"a.pdf"), S_OK);
        const mailclient::SendResult sent = application->Send(*mail.Get());
        EXPECT_TRUE(sent.cancelled);
        EXPECT_EQ(sent.event.sinks, 1);
        EXPECT_EQ(sent.event.exceptions, 0);

        ASSERT_TRUE(host.Disconnect().ok);
        EXPECT_EQ(application->SinkCount(), 0u);
        EXPECT_EQ(host.CanUnloadNow(), S_OK);
        // Disconnecting releases the add-in's objects but leaves the module in memory; unloading
        // waits for the host's destruction at the end of this block.
        EXPECT_TRUE(ModuleIsLoaded(module));
    }
    EXPECT_EQ(Log(),
              "OnConnection 1 instance\nStartup\nOnStartupComplete\nItemSend 1\nOnBeginShutdown\n"
              "OnDisconnection 0\n");
    // The expectation depends on how the module was built, so it is worked out from the file
    // instead of being fixed.
    const bool unloadable = !DefinesUniqueSymbols(module);
    EXPECT_EQ(ModuleIsLoaded(module), !unloadable);

    ASSERT_TRUE(AddinHost::UnregisterModule(module).ok);
    CLSID clsid{};
    // This registry object was opened before the module removed its entries through one of its
    // own, and must still see the change.
    EXPECT_EQ(plat::com::ClassIdFromProgId(*registry, kProgId, clsid), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(ModuleIsLoaded(module), !unloadable);
}

TEST_F(AddinHostTest, AModuleThatCannotUnloadStaysLoaded)
{
    // A copy of its own, so that the module this test pins in memory is no other test's.
    const std::string module = P("kept-addin.so");
    std::filesystem::copy_file(TRIMORA_FIXTURE_ADDIN, module);
    ::setenv("TRIMORA_FIXTURE_KEEP", "1", 1);
    // A registry in memory is enough, since this module is never asked to register itself.
    auto registry = plat::NewMemoryRegistry();
    SetLoadBehavior(*registry, 3);
    RegisterClass(*registry, plat::FromFsBytes(module));
    const ComPtr<MailApplication> application = MailApplication::Create();
    {
        AddinHost host;
        ASSERT_TRUE(host.Load(*registry, kProgId).ok);
        ASSERT_TRUE(host.Connect(*application.Get()).ok);
        // The host disconnects on its own when it goes.
    }
    EXPECT_EQ(application->SinkCount(), 0u);
    EXPECT_EQ(Log(), "OnConnection 1 instance\nStartup\nOnStartupComplete\nOnBeginShutdown\nOnDisconnection 0\n");
    // The lock taken on connection is still held, so the module has to stay although its sink is
    // gone and it was disconnected.
    EXPECT_TRUE(ModuleIsLoaded(module));
}

TEST_F(AddinHostTest, RegistrationOfAModuleThatWillNotLoadSaysWhy)
{
    testsupport::WriteBytes(P("text.so"), "text");
    const mailclient::HostOutcome outcome = AddinHost::RegisterModule(P("text.so"));
    EXPECT_FALSE(outcome.ok);
    // Registration reports the module failure without the "add-in not loaded" opening that Load
    // puts before it.
    EXPECT_EQ(outcome.reason.rfind("module " + P("text.so") + " cannot be loaded: ", 0), 0u) << outcome.reason;
    EXPECT_FALSE(AddinHost::UnregisterModule(P("missing.so")).ok);
}

}  // namespace
