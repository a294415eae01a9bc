// The built module as the mail client loads it: its four entry points, found by name, register
// it, serve its class and send a mail through the dialog answer the application scripts; what it
// uses of the platform is the process's one platform library.
#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "mailaddin/addin_fixture.h"
#include "mailaddin/addin_identity.h"
#include "mailaddin/attachment_fixtures.h"
#include "mailclient/mail.h"
#include "mailclient/mail_application.h"
#include "platform/com/class_registry.h"
#include "platform/registry.h"

namespace mailtest {
namespace {

using CanUnloadNow = HRESULT (*)();
using GetClassObject = HRESULT (*)(REFCLSID, REFIID, void**);
using RegisterServer = HRESULT (*)();

class ModuleTest : public AddinTest {
protected:
    void SetUp() override
    {
        AddinTest::SetUp();
        // Kept mapped after dlclose: the toolkit's libraries it brings keep their caches
        // reachable, which the leak checker would otherwise report.
        m_module.reset(::dlopen(TRIMORA_ADDIN_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
        ASSERT_TRUE(m_module) << ::dlerror();
    }
    template <class F>
    F Export(const char* name)
    {
        return reinterpret_cast<F>(::dlsym(m_module.get(), name));
    }

private:
    struct Closer {
        void operator()(void* module) const { ::dlclose(module); }
    };
    std::unique_ptr<void, Closer> m_module;
};

TEST_F(ModuleTest, TheModuleExportsItsEntryPointsAndRegistersItself)
{
    const auto registerServer = Export<RegisterServer>("DllRegisterServer");
    const auto unregisterServer = Export<RegisterServer>("DllUnregisterServer");
    ASSERT_TRUE(registerServer && unregisterServer && Export<CanUnloadNow>("DllCanUnloadNow") &&
                Export<GetClassObject>("DllGetClassObject"));
    EXPECT_EQ(Export<void*>("_ZN12trimora_mail8CConnectD0Ev"), nullptr);  // nothing else is visible

    ASSERT_EQ(registerServer(), S_OK);
    const std::unique_ptr<plat::IRegistry> registry = plat::NewFileRegistry();
    std::u16string path;
    ASSERT_EQ(plat::com::InprocServerPath(*registry, trimora_mail::CLSID_Connect, path), S_OK);
    std::string bytes;
    ASSERT_TRUE(plat::ToFsBytes(path, bytes));
    EXPECT_TRUE(std::filesystem::equivalent(bytes, TRIMORA_ADDIN_MODULE));
    ASSERT_EQ(unregisterServer(), S_OK);
    EXPECT_EQ(plat::com::InprocServerPath(*registry, trimora_mail::CLSID_Connect, path), REGDB_E_CLASSNOTREG);
}

TEST_F(ModuleTest, ThePlatformItUsesIsTheProcesssOneLibrary)
{
    // The case rule, the debug sink's switch, the thread pool: state of which a process has one.
    for (const char* name :
         {"_ZN4plat13UpperCaseUnitEDs", "_ZN4plat13DebugOutputOnEv", "_ZN4plat17ProcessThreadPoolEv"}) {
        void* const fromModule = Export<void*>(name);
        ASSERT_NE(fromModule, nullptr) << name << " is not reached from the module";
        EXPECT_EQ(fromModule, ::dlsym(RTLD_DEFAULT, name)) << name;
        Dl_info info{};
        ASSERT_NE(::dladdr(fromModule, &info), 0);
        EXPECT_EQ(std::filesystem::path(info.dli_fname).filename(), "libPdfTrimoraPlatform.so") << name;
    }
}

TEST_F(ModuleTest, AMailSentThroughTheModuleWithAScriptedSendCarriesTheSlimmedPhotograph)
{
    const auto canUnloadNow = Export<CanUnloadNow>("DllCanUnloadNow");
    const auto getClassObject = Export<GetClassObject>("DllGetClassObject");
    ASSERT_TRUE(canUnloadNow && getClassObject);
    {
        ComPtr<IClassFactory> factory;
        ASSERT_EQ(getClassObject(trimora_mail::CLSID_Connect, IID_IClassFactory, factory.PutVoid()), S_OK);
        ComPtr<IExtensibility> addin;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IExtensibility, addin.PutVoid()), S_OK);
        factory.Reset();
        EXPECT_EQ(canUnloadNow(), S_FALSE);

        const ComPtr<mailclient::MailApplication> application = mailclient::MailApplication::Create(1);
        ASSERT_EQ(addin->OnConnection(application->Unknown(), ConnectMode::Startup, nullptr), S_OK);
        const ComPtr<mailclient::Mail> mail = mailclient::Mail::Create();
        const std::string photo = SlimmableJpeg();
        testsupport::WriteBytes(P("home/photo.jpg"), photo);
        ASSERT_EQ(mail->AttachFile(W("home/photo.jpg"), u"photo.jpg", u"Photo.jpg"), S_OK);

        const mailclient::SendResult sent = application->Send(*mail.Get());
        EXPECT_FALSE(sent.cancelled);
        EXPECT_EQ(sent.event.exceptions, 0);
        const std::vector<mailclient::AttachmentSnapshot> after = mail->Snapshot();
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].displayName, u"Photo.jpg");
        EXPECT_LT(after[0].bytes.size(), photo.size() / 2);
        EXPECT_TRUE(MailFolders().empty());
        EXPECT_EQ(addin->OnDisconnection(DisconnectMode::HostShutdown), S_OK);
    }
    EXPECT_EQ(canUnloadNow(), S_OK);
}

}  // namespace
}  // namespace mailtest
