/*
 * Tests how a COM class and its type library are written to, removed from and looked up in the
 * registry. Connect() and Library() build the sample registrations, the Register and Unregister
 * functions change the user's hive under Software\Classes, and Text and UserText read single
 * values back. Most tests use a registry in memory; those about exact file text or failed writes
 * use one backed by files. The look-ups go from a ProgID to a class id and from there to the
 * module path, asking the user's hive before the machine's.
 */
#include "platform/com/class_registry.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/utf.h"
#include "support/temp_folder.h"

namespace {

using plat::RegHive;
using plat::RegResult;
using plat::RegValue;
using plat::com::ClassRegistration;
using plat::com::TypeLibRegistration;

// The add-in's class, type library and ProgIDs, as the module registers them.
constexpr CLSID kConnect = {0x7B2F92E0, 0x7653, 0x4070, {0xBC, 0x00, 0xDD, 0x33, 0x66, 0xA7, 0xA0, 0x0B}};
constexpr GUID kLibrary = {0xA446E72B, 0x8424, 0x4ABB, {0x8D, 0x2C, 0x26, 0x0B, 0xE1, 0x1B, 0x58, 0xB0}};
// A second class, unrelated to the add-in. Its text form is the {11111111-...} used in the hive
// texts below.
constexpr CLSID kOther = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};

// The path is a parameter so that a test can tell which of two registrations a value came from. An
// empty path makes a registration that must be refused.
ClassRegistration Connect(std::u16string modulePath = u"/opt/trimora/lib/libPdfTrimoraOutlookAddin.so")
{
    return {.clsid = kConnect,
            .description = u"Connect Class",
            .progId = u"PdfTrimoraOutlookAddin.Connect.1",
            .versionIndependentProgId = u"PdfTrimoraOutlookAddin.Connect",
            .modulePath = std::move(modulePath),
            .threadingModel = u"Apartment",
            .typeLib = kLibrary};
}

// Only the version varies; the help text stays the same for every version.
TypeLibRegistration Library(std::u16string version = u"1.0")
{
    return {.libid = kLibrary,
            .version = std::move(version),
            .helpText = u"PdfTrimoraOutlookAddin 1.0 Type Library",
            .modulePath = u"/opt/trimora/lib/libPdfTrimoraOutlookAddin.so"};
}

std::u16string Text(plat::IRegistry& registry, RegHive hive, std::u16string_view path, std::u16string_view name = u"")
{
    RegValue value;
    std::u16string text;
    if (registry.QueryValue(hive, path, name, value) != RegResult::Ok || !plat::RegValueText(value, text))
        return u"<none>";
    return text;
}

// Looks in the current user's hive only and puts the classes root in front, so the tests can write
// paths as they stand below Software\Classes.
std::u16string UserText(plat::IRegistry& registry, std::u16string_view path, std::u16string_view name = u"")
{
    return Text(registry, RegHive::CurrentUser, std::u16string(plat::com::kClassesRoot) + u"\\" + std::u16string(path),
                name);
}

TEST(GuidText, IsUpperCaseInBracesAndParsesBackInEitherCase)
{
    EXPECT_EQ(plat::com::GuidText(kConnect), u"{7B2F92E0-7653-4070-BC00-DD3366A7A00B}");
    EXPECT_EQ(plat::com::GuidText(GUID{}), u"{00000000-0000-0000-0000-000000000000}");
    GUID parsed{};
    // Lower-case digits are accepted here, although GuidText writes upper case.
    ASSERT_TRUE(plat::com::ParseGuidText(u"{a446e72b-8424-4abb-8d2c-260be11b58b0}", parsed));
    EXPECT_EQ(parsed, kLibrary);
    ASSERT_TRUE(plat::com::ParseGuidText(plat::com::GuidText(kConnect), parsed));
    EXPECT_EQ(parsed, kConnect);

    // Each text breaks one rule: empty, no braces, no closing brace, something after it, a wrong
    // separator, a digit that is not hexadecimal, a space for a dash, and round brackets.
    for (const std::u16string_view bad :
         {u"", u"7B2F92E0-7653-4070-BC00-DD3366A7A00B", u"{7B2F92E0-7653-4070-BC00-DD3366A7A00B",
          u"{7B2F92E0-7653-4070-BC00-DD3366A7A00B}x", u"{7B2F92E0-7653-4070-BC00+DD3366A7A00B}",
          u"{7B2F92E0-7653-4070-BC0G-DD3366A7A00B}", u"{7B2F92E0 7653-4070-BC00-DD3366A7A00B}",
          u"(7B2F92E0-7653-4070-BC00-DD3366A7A00B)"}) {
        // Starts as a known id, so a parse that failed halfway but had already written some fields
        // would show.
        GUID untouched = kOther;
        EXPECT_FALSE(plat::com::ParseGuidText(bad, untouched));
        EXPECT_EQ(untouched, kOther);
    }
}

TEST(ClassRegistry, RegistrationWritesTheClassAndProgIdKeys)
{
    auto registry = plat::NewMemoryRegistry();
    ASSERT_TRUE(registry);
    ASSERT_EQ(plat::com::RegisterInprocServer(*registry, Connect()), S_OK);
    ASSERT_EQ(plat::com::RegisterTypeLibrary(*registry, Library()), S_OK);

    const std::u16string clsid = u"{7B2F92E0-7653-4070-BC00-DD3366A7A00B}";
    EXPECT_EQ(UserText(*registry, u"PdfTrimoraOutlookAddin.Connect.1"), u"Connect Class");
    EXPECT_EQ(UserText(*registry, u"PdfTrimoraOutlookAddin.Connect.1\\CLSID"), clsid);
    EXPECT_EQ(UserText(*registry, u"PdfTrimoraOutlookAddin.Connect"), u"Connect Class");
    EXPECT_EQ(UserText(*registry, u"PdfTrimoraOutlookAddin.Connect\\CLSID"), clsid);
    // Only the version-independent ProgID has CurVer, which leads to the versioned one; both carry
    // the class id themselves.
    EXPECT_EQ(UserText(*registry, u"PdfTrimoraOutlookAddin.Connect\\CurVer"), u"PdfTrimoraOutlookAddin.Connect.1");
    const std::u16string key = u"CLSID\\" + clsid;
    EXPECT_EQ(UserText(*registry, key), u"Connect Class");
    EXPECT_EQ(UserText(*registry, key + u"\\ProgID"), u"PdfTrimoraOutlookAddin.Connect.1");
    EXPECT_EQ(UserText(*registry, key + u"\\VersionIndependentProgID"), u"PdfTrimoraOutlookAddin.Connect");
    // Programmable is checked by opening it, since the mere presence of the key is what counts.
    // OpenKey takes the whole path, so the root is written out here.
    EXPECT_EQ(registry->OpenKey(RegHive::CurrentUser, u"Software\\Classes\\" + key + u"\\Programmable"), RegResult::Ok);
    EXPECT_EQ(UserText(*registry, key + u"\\InprocServer32"), u"/opt/trimora/lib/libPdfTrimoraOutlookAddin.so");
    EXPECT_EQ(UserText(*registry, key + u"\\InprocServer32", u"ThreadingModel"), u"Apartment");
    EXPECT_EQ(UserText(*registry, key + u"\\TypeLib"), u"{A446E72B-8424-4ABB-8D2C-260BE11B58B0}");
    // The version is a key of its own below the library id, which lets several versions stand side
    // by side.
    const std::u16string library = u"TypeLib\\{A446E72B-8424-4ABB-8D2C-260BE11B58B0}\\1.0";
    EXPECT_EQ(UserText(*registry, library), u"PdfTrimoraOutlookAddin 1.0 Type Library");
    EXPECT_EQ(UserText(*registry, library + u"\\0\\linux"), u"/opt/trimora/lib/libPdfTrimoraOutlookAddin.so");
    EXPECT_EQ(UserText(*registry, library + u"\\FLAGS"), u"0");

    CLSID found{};
    // Reads back through the look-up functions, so that writer and reader are shown to agree on
    // the layout.
    EXPECT_EQ(plat::com::ClassIdFromProgId(*registry, u"PdfTrimoraOutlookAddin.Connect", found), S_OK);
    EXPECT_EQ(found, kConnect);
    std::u16string path;
    EXPECT_EQ(plat::com::InprocServerPath(*registry, found, path), S_OK);
    EXPECT_EQ(path, u"/opt/trimora/lib/libPdfTrimoraOutlookAddin.so");
}

class ClassRegistryFileTest : public testsupport::TempFolderTest {};

// The user's hive as a file, so that its whole text can be compared: what the registration
// wrote goes, what stood there before (the parents, other classes, comments) stays as it was.
TEST_F(ClassRegistryFileTest, RegisterThenUnregisterLeavesTheTextAsBefore)
{
    // CLSID and TypeLib are present from the start, so unregistering may remove only what lies
    // below them. The comparison is by bytes, so blank lines and the comment count too.
    const std::string before =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "; kept\n"
        "[HKEY_CURRENT_USER\\Software]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Classes]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Classes\\CLSID]\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}]\n"
        "@=\"Other Class\"\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Classes\\TypeLib]\n"
        "\n";
    testsupport::WriteBytes(P("HKCU.reg"), before);
    // The test writes no HKLM.reg itself; everything it checks is in the user's file.
    auto registry = plat::NewFileRegistry(W("HKCU.reg"), W("HKLM.reg"));
    ASSERT_EQ(plat::com::RegisterInprocServer(*registry, Connect()), S_OK);
    ASSERT_EQ(plat::com::RegisterTypeLibrary(*registry, Library()), S_OK);
    // Registering twice replaces, never duplicates.
    ASSERT_EQ(plat::com::RegisterInprocServer(*registry, Connect(u"/elsewhere/libPdfTrimoraOutlookAddin.so")), S_OK);
    ASSERT_EQ(plat::com::RegisterTypeLibrary(*registry, Library()), S_OK);
    // Without this check the comparison at the end would also hold if registering had written
    // nothing.
    EXPECT_NE(testsupport::ReadBytes(P("HKCU.reg")), before);
    EXPECT_EQ(UserText(*registry, u"CLSID\\{7B2F92E0-7653-4070-BC00-DD3366A7A00B}\\InprocServer32"),
              u"/elsewhere/libPdfTrimoraOutlookAddin.so");

    // Unregistering is given the default module path although the stored one is now /elsewhere, so
    // removal must go by the ids and names and not by the path.
    ASSERT_EQ(plat::com::UnregisterInprocServer(*registry, Connect()), S_OK);
    ASSERT_EQ(plat::com::UnregisterTypeLibrary(*registry, Library()), S_OK);
    EXPECT_EQ(testsupport::ReadBytes(P("HKCU.reg")), before);
    // Removing what is gone already is fine and changes nothing.
    EXPECT_EQ(plat::com::UnregisterInprocServer(*registry, Connect()), S_OK);
    EXPECT_EQ(plat::com::UnregisterTypeLibrary(*registry, Library()), S_OK);
    EXPECT_EQ(testsupport::ReadBytes(P("HKCU.reg")), before);
}

TEST(ClassRegistry, ReplacingTheClassKeyDropsWhatAnEarlierRegistrationLeft)
{
    auto registry = plat::NewMemoryRegistry();
    ASSERT_EQ(plat::com::RegisterInprocServer(*registry, Connect()), S_OK);
    // The same class with its optional parts cleared. The second registration must replace the
    // class key as a whole; merging into it would leave the old TypeLib, VersionIndependentProgID
    // and ThreadingModel behind.
    ClassRegistration bare = Connect();
    bare.versionIndependentProgId.clear();
    bare.typeLib = GUID{};
    bare.threadingModel.clear();
    ASSERT_EQ(plat::com::RegisterInprocServer(*registry, bare), S_OK);
    const std::u16string key = u"CLSID\\{7B2F92E0-7653-4070-BC00-DD3366A7A00B}";
    EXPECT_EQ(UserText(*registry, key + u"\\TypeLib"), u"<none>");
    EXPECT_EQ(UserText(*registry, key + u"\\VersionIndependentProgID"), u"<none>");
    EXPECT_EQ(UserText(*registry, key + u"\\InprocServer32", u"ThreadingModel"), u"<none>");
    EXPECT_EQ(UserText(*registry, key + u"\\ProgID"), u"PdfTrimoraOutlookAddin.Connect.1");
}

TEST(ClassRegistry, AnotherVersionKeepsTheLibraryKey)
{
    auto registry = plat::NewMemoryRegistry();
    ASSERT_EQ(plat::com::RegisterTypeLibrary(*registry, Library(u"1.0")), S_OK);
    ASSERT_EQ(plat::com::RegisterTypeLibrary(*registry, Library(u"2.0")), S_OK);
    // Removing 1.0 takes only that version's key, because 2.0 still stands below the same library
    // id.
    ASSERT_EQ(plat::com::UnregisterTypeLibrary(*registry, Library(u"1.0")), S_OK);
    const std::u16string library = u"Software\\Classes\\TypeLib\\{A446E72B-8424-4ABB-8D2C-260BE11B58B0}";
    EXPECT_EQ(registry->OpenKey(RegHive::CurrentUser, library + u"\\1.0"), RegResult::NotFound);
    EXPECT_EQ(registry->OpenKey(RegHive::CurrentUser, library + u"\\2.0\\0\\linux"), RegResult::Ok);
    ASSERT_EQ(plat::com::UnregisterTypeLibrary(*registry, Library(u"2.0")), S_OK);
    // Once the last version is gone, the library key goes with it, so no empty key is left.
    EXPECT_EQ(registry->OpenKey(RegHive::CurrentUser, library), RegResult::NotFound);
}

TEST(ClassRegistry, AProgIdTakenOverByAnotherClassIsLeftToIt)
{
    auto registry = plat::NewMemoryRegistry();
    ASSERT_EQ(plat::com::RegisterInprocServer(*registry, Connect()), S_OK);
    // Shares both ProgIDs with the first class but has its own id, so registering it points the
    // ProgIDs at kOther.
    ClassRegistration other = Connect(u"/other.so");
    other.clsid = kOther;
    other.typeLib = GUID{};
    ASSERT_EQ(plat::com::RegisterInprocServer(*registry, other), S_OK);
    // The first class loses its own CLSID key. The ProgIDs stay because they now name another
    // class; deleting them would break that one.
    ASSERT_EQ(plat::com::UnregisterInprocServer(*registry, Connect()), S_OK);
    CLSID found{};
    EXPECT_EQ(plat::com::ClassIdFromProgId(*registry, u"PdfTrimoraOutlookAddin.Connect.1", found), S_OK);
    EXPECT_EQ(found, kOther);
    std::u16string path;
    EXPECT_EQ(plat::com::InprocServerPath(*registry, kConnect, path), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(plat::com::InprocServerPath(*registry, kOther, path), S_OK);
    EXPECT_EQ(path, u"/other.so");
}

TEST(ClassRegistry, LookUpsFollowCurVerAndFallBackToTheMachine)
{
    // The version-independent ProgID names its class through CurVer; the machine's hive answers
    // what the user's does not have, and the user's wins where both have it.
    const std::string machine =
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Vendor.Thing]\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Vendor.Thing\\CLSID]\n"
        "@=\"{00000000-0000-0000-0000-000000000001}\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Vendor.Thing\\CurVer]\n"
        "@=\"Vendor.Thing.2\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Vendor.Thing.2\\CLSID]\n"
        "@=\"{11111111-2222-3333-4444-555555555555}\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32]\n"
        "@=\"/machine/thing.so\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Vendor.Broken\\CLSID]\n"
        "@=\"not a guid\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Vendor.Dangling\\CurVer]\n"
        "@=\"Vendor.Nowhere\"\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Classes\\Vendor.Dangling\\CLSID]\n"
        "@=\"{00000000-0000-0000-0000-000000000002}\"\n";
    // The user's hive holds a path for the class that the machine also has, and an empty path for
    // the class ending in 2, which the machine has no path for.
    const std::string user =
        "[HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\{11111111-2222-3333-4444-555555555555}\\InprocServer32]\n"
        "@=\"/user/thing.so\"\n"
        "[HKEY_CURRENT_USER\\Software\\Classes\\CLSID\\{00000000-0000-0000-0000-000000000002}\\InprocServer32]\n"
        "@=\"\"\n";
    auto registry = plat::NewMemoryRegistry(user, machine);
    ASSERT_TRUE(registry);
    CLSID found{};
    // The lower-case name shows that keys are found regardless of case. Vendor.Thing has a class
    // id ending in 1, but its CurVer leads to Vendor.Thing.2, whose id is kOther, so CurVer is
    // followed before the ProgID's own CLSID.
    EXPECT_EQ(plat::com::ClassIdFromProgId(*registry, u"vendor.thing", found), S_OK);
    EXPECT_EQ(found, kOther);
    std::u16string path;
    // Both hives have a path for this class, and the user's is the one returned.
    EXPECT_EQ(plat::com::InprocServerPath(*registry, found, path), S_OK);
    EXPECT_EQ(path, u"/user/thing.so");

    // A CurVer naming nothing registered falls back to the ProgID's own class.
    EXPECT_EQ(plat::com::ClassIdFromProgId(*registry, u"Vendor.Dangling", found), S_OK);
    // Taken from Vendor.Dangling's own CLSID, since Vendor.Nowhere has none. The outer parentheses
    // keep the macro from splitting the braces at the commas.
    EXPECT_EQ(found, (CLSID{0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 2}}));
    // An empty module path is no registration.
    EXPECT_EQ(plat::com::InprocServerPath(*registry, found, path), REGDB_E_CLASSNOTREG);
    // The path still held /user/thing.so from the look-up before, so a failed look-up has to clear
    // its output.
    EXPECT_TRUE(path.empty());

    // The two codes tell apart text that cannot be read as a class id or ProgID, and a well-formed
    // name that simply is not registered.
    EXPECT_EQ(plat::com::ClassIdFromProgId(*registry, u"Vendor.Broken", found), CO_E_CLASSSTRING);
    EXPECT_EQ(plat::com::ClassIdFromProgId(*registry, u"Vendor.Missing", found), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(plat::com::ClassIdFromProgId(*registry, u"", found), CO_E_CLASSSTRING);
    // This key does exist in the machine's hive, but a backslash is not allowed in a ProgID, so a
    // name cannot reach into a subkey.
    EXPECT_EQ(plat::com::ClassIdFromProgId(*registry, u"Vendor.Thing\\CurVer", found), CO_E_CLASSSTRING);
    EXPECT_EQ(plat::com::InprocServerPath(*registry, kConnect, path), REGDB_E_CLASSNOTREG);
}

TEST(ClassRegistry, RefusesWhatCannotBeWritten)
{
    auto registry = plat::NewMemoryRegistry();
    ClassRegistration nested = Connect();
    // A backslash separates keys, so this ProgID would be written as a key inside another one.
    nested.progId = u"Vendor\\Nested.1";
    EXPECT_EQ(plat::com::RegisterInprocServer(*registry, nested), E_INVALIDARG);
    EXPECT_EQ(plat::com::RegisterInprocServer(*registry, Connect(u"")), E_INVALIDARG);
    EXPECT_EQ(plat::com::RegisterTypeLibrary(*registry, Library(u"")), E_INVALIDARG);
    // Not even the parent key was made, so the arguments are checked before the first write and a
    // refused call leaves nothing to tidy up.
    EXPECT_EQ(registry->OpenKey(RegHive::CurrentUser, u"Software\\Classes"), RegResult::NotFound);

    // Text that the hive cannot store (a line break) fails the registration.
    ClassRegistration broken = Connect();
    // The line break passes the argument check and fails only on writing, hence the registry write
    // error and not E_INVALIDARG.
    broken.description = u"two\nlines";
    EXPECT_EQ(plat::com::RegisterInprocServer(*registry, broken), REGDB_E_WRITEREGDB);

    // A hive that cannot be written (its folder is a file) refuses every change.
    const std::string blocker = testing::TempDir() + "/trimora-com-blocker";
    // A plain file stands where the hive's folder should be, so nothing can be created below it.
    // Unlike taking away permissions, this also works when the tests run as root.
    testsupport::WriteBytes(blocker, "x");
    auto unwritable = plat::NewFileRegistry(plat::FromFsBytes(blocker + "/HKCU.reg"), u"/nonexistent/HKLM.reg");
    EXPECT_EQ(plat::com::RegisterInprocServer(*unwritable, Connect()), REGDB_E_WRITEREGDB);
    EXPECT_EQ(plat::com::RegisterTypeLibrary(*unwritable, Library()), REGDB_E_WRITEREGDB);
    CLSID found{};
    // The refused registration must not be found afterwards either, so the registry does not go on
    // answering from values it could not store. Which error comes back is left open.
    EXPECT_NE(plat::com::ClassIdFromProgId(*unwritable, u"PdfTrimoraOutlookAddin.Connect", found), S_OK);
    ::unlink(blocker.c_str());
}

}  // namespace
