// The module's entry points: registration in the user's registry, the class factory and when
// the module may unload.
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "mailaddin/addin_fixture.h"
#include "mailaddin/addin_identity.h"
#include "mailaddin/addin_registration.h"
#include "platform/com/class_registry.h"
#include "platform/registry.h"

namespace mailtest {
namespace {

using trimora_mail::CLSID_Connect;

// The tests register the add-in in a file-backed user registry, look it up again the way a COM
// client would, and remove it. They then ask for the class object directly and create add-ins
// through its factory. The last test follows the module's count of factories, locks and objects,
// which the whole process shares, so every reference a test takes has to be released before
// unloading is allowed.
class RegistrationTest : public AddinTest {
protected:
    std::string UserHive() const { return P("config") + "/PdfTrimora/registry/HKCU.reg"; }
};

TEST_F(RegistrationTest, RegisteringWritesTheClassProgIdsAndTypeLibraryAndRemovingLeavesNoneBehind)
{
    // The parents that removal keeps, and an unrelated class, exist before.
    {
        // The block ends this registry object's life before the file is read and before
        // registration starts.
        const std::unique_ptr<plat::IRegistry> registry = plat::NewFileRegistry();
        ASSERT_EQ(registry->CreateKey(plat::RegHive::CurrentUser, u"Software\\Classes\\CLSID"), plat::RegResult::Ok);
        ASSERT_EQ(registry->CreateKey(plat::RegHive::CurrentUser, u"Software\\Classes\\TypeLib"), plat::RegResult::Ok);
        ASSERT_EQ(registry->CreateKey(plat::RegHive::CurrentUser, u"Software\\Classes\\Other.Class"),
                  plat::RegResult::Ok);
    }
    // An empty text would mean that nothing was read from the hive, and the comparison at the end
    // would prove nothing.
    const std::string before = testsupport::ReadBytes(UserHive());
    ASSERT_FALSE(before.empty());

    ASSERT_EQ(trimora_mail::RegisterAddinServer(), S_OK);
    const std::unique_ptr<plat::IRegistry> registry = plat::NewFileRegistry();
    CLSID clsid{};
    // The lookup runs from the ProgID to the class id and from there to the module's path.
    EXPECT_EQ(plat::com::ClassIdFromProgId(*registry, trimora_mail::kVersionIndependentProgId, clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Connect);
    std::u16string modulePath;
    EXPECT_EQ(plat::com::InprocServerPath(*registry, CLSID_Connect, modulePath), S_OK);
    EXPECT_EQ(modulePath, trimora_mail::AddinModulePath());
    EXPECT_FALSE(modulePath.empty());
    const std::u16string typeLibKey =
        u"Software\\Classes\\TypeLib\\" + plat::com::GuidText(trimora_mail::LIBID_AddinTypeLibrary);
    EXPECT_EQ(registry->OpenKey(plat::RegHive::CurrentUser, typeLibKey), plat::RegResult::Ok);

    ASSERT_EQ(trimora_mail::UnregisterAddinServer(), S_OK);
    // Comparing the whole file covers both sides at once: no key of the add-in is left, and the
    // parent keys and the unrelated class are still there.
    EXPECT_EQ(testsupport::ReadBytes(UserHive()), before);
    // The other ProgID, not the version-independent one resolved above, must be gone as well.
    EXPECT_EQ(plat::com::ClassIdFromProgId(*registry, trimora_mail::kProgId, clsid), REGDB_E_CLASSNOTREG);
}

TEST_F(RegistrationTest, TheClassObjectIsServedForTheAddinClassOnly)
{
    const plat::com::InstanceCreator create = [](REFIID iid, void** out) {
        return trimora_mail::CreateConnect({}, iid, out);
    };
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(trimora_mail::GetAddinClassObject(CLSID_Connect, IID_IClassFactory, factory.PutVoid(), create), S_OK);
    ComPtr<IExtensibility> addin;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IExtensibility, addin.PutVoid()), S_OK);
    // The same object must answer for both interfaces: the host connects through the first and
    // delivers its events to the second.
    ComPtr<IApplicationEvents> sink;
    EXPECT_EQ(addin.As(sink), S_OK);

    const CLSID other = {0x12345678, 0x1234, 0x1234, {1, 2, 3, 4, 5, 6, 7, 8}};
    ComPtr<IClassFactory> none;
    EXPECT_EQ(trimora_mail::GetAddinClassObject(other, IID_IClassFactory, none.PutVoid(), create),
              CLASS_E_CLASSNOTAVAILABLE);
    // A refused request must leave the caller's pointer empty.
    EXPECT_FALSE(none);
}

TEST_F(RegistrationTest, TheModuleMayUnloadOnlyOnceNoFactoryLockOrAddinLives)
{
    // Anything still alive from an earlier test in this process would spoil the steps below, so
    // the count has to start clean.
    ASSERT_EQ(trimora_mail::CanUnloadAddin(), S_OK);
    const plat::com::InstanceCreator create = [](REFIID iid, void** out) {
        return trimora_mail::CreateConnect({}, iid, out);
    };
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(trimora_mail::GetAddinClassObject(CLSID_Connect, IID_IClassFactory, factory.PutVoid(), create), S_OK);
    // The factory alone is enough to keep the module loaded.
    EXPECT_EQ(trimora_mail::CanUnloadAddin(), S_FALSE);
    ComPtr<IUnknown> addin;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, addin.PutVoid()), S_OK);
    ASSERT_EQ(factory->LockServer(TRUE), S_OK);
    factory.Reset();
    EXPECT_EQ(trimora_mail::CanUnloadAddin(), S_FALSE);  // the lock and the object
    addin.Reset();
    EXPECT_EQ(trimora_mail::CanUnloadAddin(), S_FALSE);  // the lock
    // The factory that took the lock is gone. A new one can release it because the lock belongs to
    // the module, not to a single factory.
    ASSERT_EQ(trimora_mail::GetAddinClassObject(CLSID_Connect, IID_IClassFactory, factory.PutVoid(), create), S_OK);
    ASSERT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    EXPECT_EQ(trimora_mail::CanUnloadAddin(), S_OK);

    // An add-in made without a factory counts too.
    const ComPtr<IExtensibility> alone = NewAddin({});
    EXPECT_EQ(trimora_mail::CanUnloadAddin(), S_FALSE);
}

}  // namespace
}  // namespace mailtest
