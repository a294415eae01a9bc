/*
 * Checks a registry that keeps its keys and values in .reg text files, one for each hive, in
 * folders named by the XDG variables. Tests write through the interface and then query again or
 * read the raw file, so both the answers and the layout on disk are fixed. Text values are UTF-16
 * bytes in the interface but UTF-8 in the file. The user hive can be changed, the machine hive can
 * only be read, and names are found whatever their case. The last test puts a registry built from
 * two given texts through some of the same rules.
 */
#include "platform/registry.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/utf.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"

namespace {

using plat::RegHive;
using plat::RegResult;
using plat::RegValue;

// Six components deep, with none of them there at the start; the dot in the last one does not
// separate.
constexpr std::u16string_view kAddinKey =
    u"Software\\Microsoft\\Office\\Outlook\\Addins\\PdfTrimoraOutlookAddin.Connect";

class RegistryTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ::setenv("XDG_CONFIG_HOME", P("config").c_str(), 1);
        ::setenv("XDG_CONFIG_DIRS", P("machine").c_str(), 1);
        // Made only after both variables are set, so that it cannot pick up the folders of the
        // user running the tests.
        registry_ = plat::NewFileRegistry();
    }

    // The registry works out this path by itself, so it must match the layout used there, or the
    // tests would read and write a file that the registry never sees.
    std::string UserFile() const { return P("config/PdfTrimora/registry/HKCU.reg"); }
    std::string MachineFile() const { return P("machine/PdfTrimora/registry/HKLM.reg"); }
    void WriteUserFile(std::string_view text)
    {
        std::filesystem::create_directories(P("config/PdfTrimora/registry"));
        testsupport::WriteBytes(UserFile(), text);
    }

    // The key must already exist: setting a value does not create it, and a missing key gives
    // NotFound.
    RegResult SetText(std::u16string_view path, std::u16string_view name, std::u16string_view text)
    {
        const std::vector<uint8_t> bytes = plat::RegStringBytes(text);
        return registry_->SetValue(RegHive::CurrentUser, path, name, plat::REG_SZ, bytes);
    }
    // Answers the marker both when the query fails and when the value is not text, so a test that
    // needs the reason has to query directly.
    std::u16string QueryText(std::u16string_view path, std::u16string_view name)
    {
        RegValue value;
        std::u16string text;
        if (registry_->QueryValue(RegHive::CurrentUser, path, name, value) != RegResult::Ok ||
            !plat::RegValueText(value, text))
            return u"<none>";
        return text;
    }

    // These members are built with the fixture, before SetUp changes the variables; saved any
    // later, the test's folders would be taken for the real values.
    testsupport::SavedEnv config_{"XDG_CONFIG_HOME"};
    testsupport::SavedEnv dirs_{"XDG_CONFIG_DIRS"};
    std::unique_ptr<plat::IRegistry> registry_;
};

TEST_F(RegistryTest, EachTypeRoundTripsThroughTheFile)
{
    const std::u16string text = u"PDFトリモラをOutlookに組み込みます";
    // The two byte lists differ only for "Bare", which is set as one UTF-16 unit and read back
    // with two more zero bytes.
    struct Case {
        std::u16string name;
        DWORD type;
        std::vector<uint8_t> bytes;  // as set
        std::vector<uint8_t> read;  // as a query answers
    };
    const std::vector<uint8_t> textBytes = plat::RegStringBytes(text);
    const std::vector<uint8_t> qword = {1, 2, 3, 4, 5, 6, 7, 0x80};
    const Case cases[] = {
        {u"Description", plat::REG_SZ, textBytes, textBytes},
        // Without its terminator the text is still answered with one.
        {u"Bare", plat::REG_SZ, {'a', 0}, {'a', 0, 0, 0}},
        {u"", plat::REG_SZ, plat::RegStringBytes(u"default"), plat::RegStringBytes(u"default")},
        {u"LoadBehavior", plat::REG_DWORD, plat::RegDwordBytes(3), plat::RegDwordBytes(3)},
        {u"Blob", plat::REG_BINARY, {0x00, 0xff, 0x10}, {0x00, 0xff, 0x10}},
        {u"Empty", plat::REG_BINARY, {}, {}},
        {u"Big", plat::REG_QWORD, qword, qword},
    };
    // One call creates the whole chain of missing parents.
    ASSERT_EQ(registry_->CreateKey(RegHive::CurrentUser, kAddinKey), RegResult::Ok);
    for (const Case& c : cases)
        ASSERT_EQ(registry_->SetValue(RegHive::CurrentUser, kAddinKey, c.name, c.type, c.bytes), RegResult::Ok);

    // A second registry object has nothing in memory from the writes above, so its answers must
    // come from the file.
    auto reopened = plat::NewFileRegistry();
    for (const Case& c : cases) {
        RegValue value;
        ASSERT_EQ(reopened->QueryValue(RegHive::CurrentUser, kAddinKey, c.name, value), RegResult::Ok);
        EXPECT_EQ(value.type, c.type);
        EXPECT_EQ(value.bytes, c.read);
    }
    // The size of a text counts its terminating zero in UTF-16 bytes.
    RegValue description;
    reopened->QueryValue(RegHive::CurrentUser, kAddinKey, u"Description", description);
    EXPECT_EQ(description.bytes.size(), (text.size() + 1) * 2);

    const std::string file = testsupport::ReadBytes(UserFile());
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Outlook\\Addins\\"
                        "PdfTrimoraOutlookAddin.Connect]\n"),
              std::string::npos);
    // A dword is written as one number, so 3 becomes 00000003, while the qword below is listed
    // byte by byte in its stored order.
    EXPECT_NE(file.find("\"LoadBehavior\"=dword:00000003\n"), std::string::npos);
    EXPECT_NE(file.find("\"Description\"=\"PDF\xE3\x83\x88"), std::string::npos);  // UTF-8 in the file
    EXPECT_NE(file.find("@=\"default\"\n"), std::string::npos);
    EXPECT_NE(file.find("\"Big\"=hex(b):01,02,03,04,05,06,07,80\n"), std::string::npos);
    EXPECT_EQ(testsupport::ModeOf(UserFile()), 0600u);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirFirstSpelling)
{
    ASSERT_EQ(registry_->CreateKey(RegHive::CurrentUser, u"Software\\Vendor"), RegResult::Ok);
    ASSERT_EQ(SetText(u"Software\\Vendor", u"Name", u"one"), RegResult::Ok);
    EXPECT_EQ(registry_->OpenKey(RegHive::CurrentUser, u"SOFTWARE\\vendor"), RegResult::Ok);
    EXPECT_EQ(QueryText(u"software\\VENDOR", u"nAmE"), u"one");

    // Writing under another spelling must update the existing value, not add a second one beside
    // it.
    ASSERT_EQ(SetText(u"SOFTWARE\\VENDOR", u"NAME", u"two"), RegResult::Ok);
    // Creating a key that exists is Ok and leaves its spelling as it was.
    ASSERT_EQ(registry_->CreateKey(RegHive::CurrentUser, u"SOFTWARE"), RegResult::Ok);
    EXPECT_EQ(QueryText(u"Software\\Vendor", u"Name"), u"two");
    const std::string file = testsupport::ReadBytes(UserFile());
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Vendor]\n\"Name\"=\"two\"\n"), std::string::npos);
    // This search does respect case, so finding neither capital spelling shows that the first ones
    // were kept.
    EXPECT_EQ(file.find("NAME"), std::string::npos);
    EXPECT_EQ(file.find("SOFTWARE"), std::string::npos);
}

TEST_F(RegistryTest, KeysAndValuesAreRemovedOnlyWhenThereIsNothingBelow)
{
    // Creates A and A\B on the way, which the checks below rely on.
    ASSERT_EQ(registry_->CreateKey(RegHive::CurrentUser, u"A\\B\\C"), RegResult::Ok);
    EXPECT_EQ(registry_->OpenKey(RegHive::CurrentUser, u"A\\B"), RegResult::Ok);
    EXPECT_EQ(registry_->DeleteKey(RegHive::CurrentUser, u"A\\B"), RegResult::HasSubKeys);
    EXPECT_EQ(registry_->DeleteKey(RegHive::CurrentUser, u"a\\b\\c"), RegResult::Ok);
    EXPECT_EQ(registry_->OpenKey(RegHive::CurrentUser, u"A\\B\\C"), RegResult::NotFound);
    EXPECT_EQ(registry_->OpenKey(RegHive::CurrentUser, u"A\\B"), RegResult::Ok);  // the parent stays
    EXPECT_EQ(registry_->DeleteKey(RegHive::CurrentUser, u"A\\B\\C"), RegResult::NotFound);

    ASSERT_EQ(SetText(u"A\\B", u"V", u"x"), RegResult::Ok);
    EXPECT_EQ(registry_->DeleteValue(RegHive::CurrentUser, u"A\\B", u"v"), RegResult::Ok);
    EXPECT_EQ(registry_->DeleteValue(RegHive::CurrentUser, u"A\\B", u"v"), RegResult::NotFound);
    EXPECT_EQ(SetText(u"Missing", u"V", u"x"), RegResult::NotFound);
    // An empty path names no key below the hive, so it is an invalid argument and not a missing
    // key.
    EXPECT_EQ(registry_->DeleteKey(RegHive::CurrentUser, u""), RegResult::InvalidArgument);
}

TEST_F(RegistryTest, WhatCannotBeStoredIsRefused)
{
    struct Case {
        const char* what;
        std::u16string path;
        std::u16string name;
        DWORD type;
        std::vector<uint8_t> bytes;
    };
    // Each row breaks one rule. The two bad paths name no existing key either, so the form of the
    // path must be judged before the lookup; three bytes are too few for a dword and no whole
    // number of UTF-16 units for a text.
    const Case cases[] = {
        {"empty component", u"A\\\\B", u"V", plat::REG_DWORD, plat::RegDwordBytes(1)},
        {"trailing separator", u"A\\", u"V", plat::REG_DWORD, plat::RegDwordBytes(1)},
        {"short dword", u"A", u"V", plat::REG_DWORD, {1, 2, 3}},
        {"short qword", u"A", u"V", plat::REG_QWORD, {1, 2, 3, 4}},
        {"odd text size", u"A", u"V", plat::REG_SZ, {'a', 0, 0}},
        {"line break in text", u"A", u"V", plat::REG_SZ, plat::RegStringBytes(u"a\nb")},
        {"unpaired surrogate", u"A", u"V", plat::REG_SZ, plat::RegStringBytes(std::u16string(1, u'\xD800'))},
        {"line break in name", u"A", u"V\r", plat::REG_DWORD, plat::RegDwordBytes(1)},
        {"type not kept", u"A", u"V", 2 /* expandable text */, plat::RegStringBytes(u"a")},
    };
    // With the key in place, the rows that use it cannot fail with NotFound instead.
    ASSERT_EQ(registry_->CreateKey(RegHive::CurrentUser, u"A"), RegResult::Ok);
    const std::string before = testsupport::ReadBytes(UserFile());
    for (const Case& c : cases)
        EXPECT_EQ(registry_->SetValue(RegHive::CurrentUser, c.path, c.name, c.type, c.bytes),
                  RegResult::InvalidArgument)
            << c.what;
    // Identical bytes show that a refused value leaves no trace in the file, not even an empty
    // key.
    EXPECT_EQ(testsupport::ReadBytes(UserFile()), before);
}

TEST_F(RegistryTest, MachineHiveIsReadOnly)
{
    std::filesystem::create_directories(P("machine/PdfTrimora/registry"));
    const std::string text = "[HKEY_LOCAL_MACHINE\\Software\\Norvane\\PdfTrimora]\n\"Version\"=\"1.2.3\"\n";
    // Written directly, since the registry itself refuses every kind of write to this hive.
    testsupport::WriteBytes(MachineFile(), text);

    RegValue value;
    std::u16string version;
    ASSERT_EQ(registry_->QueryValue(RegHive::LocalMachine, u"software\\norvane\\pdftrimora", u"version", value),
              RegResult::Ok);
    ASSERT_TRUE(plat::RegValueText(value, version));
    EXPECT_EQ(version, u"1.2.3");

    const std::vector<uint8_t> one = plat::RegDwordBytes(1);
    // The answer is ReadOnly even for a key that is not there, and not NotFound.
    EXPECT_EQ(registry_->CreateKey(RegHive::LocalMachine, u"Software\\X"), RegResult::ReadOnly);
    EXPECT_EQ(
        registry_->SetValue(RegHive::LocalMachine, u"Software\\Norvane\\PdfTrimora", u"Version", plat::REG_DWORD, one),
        RegResult::ReadOnly);
    EXPECT_EQ(registry_->DeleteValue(RegHive::LocalMachine, u"Software\\Norvane\\PdfTrimora", u"Version"),
              RegResult::ReadOnly);
    EXPECT_EQ(registry_->DeleteKey(RegHive::LocalMachine, u"Software\\Norvane\\PdfTrimora"), RegResult::ReadOnly);
    EXPECT_EQ(testsupport::ReadBytes(MachineFile()), text);
    // The user's hive never answers for the machine's.
    EXPECT_EQ(registry_->OpenKey(RegHive::CurrentUser, u"Software\\Norvane"), RegResult::NotFound);
}

TEST_F(RegistryTest, EscapesRoundTripAndReadAsWritten)
{
    // In the file a backslash and a quote are each preceded by a backslash. The name reads Quote
    // "q", and the text unescapes to C:\dir\"x".
    WriteUserFile("[HKEY_CURRENT_USER\\K]\n\"Quote \\\"q\\\"\"=\"C:\\\\dir\\\\\\\"x\\\"\"\n");
    EXPECT_EQ(QueryText(u"K", u"Quote \"q\""), u"C:\\dir\\\"x\"");

    ASSERT_EQ(SetText(u"K", u"back\\slash", u"a\\\"b"), RegResult::Ok);
    EXPECT_EQ(QueryText(u"K", u"back\\slash"), u"a\\\"b");
    // The other direction: the text a\"b has one backslash and one quote, each of which gains a
    // backslash, so a\\\"b stands in the file.
    EXPECT_NE(testsupport::ReadBytes(UserFile()).find("\"back\\\\slash\"=\"a\\\\\\\"b\"\n"), std::string::npos);
}

TEST_F(RegistryTest, LinesItDoesNotUnderstandAreKept)
{
    // A mix of lines that must survive: a header, a comment, a value type that is not kept, broken
    // values, bytes that are not UTF-8, a section of another root, and deletion entries.
    const std::string kept[] = {
        "Windows Registry Editor Version 5.00",
        "; a comment",
        "\"Expand\"=hex(2):25,00,00,00",
        "\"Broken\"=dword:zz",
        "\"Unterminated\"=\"abc",
        "\xC3(invalid utf-8)",
        "[HKEY_CLASSES_ROOT\\.pdf]",
        "@=\"elsewhere\"",
        "[-HKEY_CURRENT_USER\\Gone]",
        "\"Dropped\"=-",
    };
    // The order matters: kept[2] to kept[5] stand under the user's key K, while the @ line follows
    // the section of the other root and so does not belong to K. "Long" goes on over a second line
    // and holds four bytes in all.
    std::string text = kept[0] + "\n\n" + kept[1] + "\n[HKEY_CURRENT_USER\\K]\n" + kept[2] + "\n" + kept[3] + "\n" +
                       "\"Long\"=hex:01,02,\\\n  03,04\n" + kept[4] + "\n" + kept[5] + "\n\n" + kept[6] + "\n" +
                       kept[7] + "\n" + kept[8] + "\n" + kept[9] + "\n";
    WriteUserFile(text);

    RegValue value;
    ASSERT_EQ(registry_->QueryValue(RegHive::CurrentUser, u"K", u"Long", value), RegResult::Ok);
    EXPECT_EQ(value.bytes, (std::vector<uint8_t>{1, 2, 3, 4}));
    // An unreadable value is answered as if it were absent, although its line stays in the file.
    EXPECT_EQ(registry_->QueryValue(RegHive::CurrentUser, u"K", u"Broken", value), RegResult::NotFound);
    EXPECT_EQ(registry_->OpenKey(RegHive::CurrentUser, u".pdf"), RegResult::NotFound);

    // Two changes, a new value in the middle section and a new key, make the registry write the
    // file around the lines it did not understand.
    ASSERT_EQ(SetText(u"K", u"New", u"v"), RegResult::Ok);
    ASSERT_EQ(registry_->CreateKey(RegHive::CurrentUser, u"Other"), RegResult::Ok);
    const std::string after = testsupport::ReadBytes(UserFile());
    for (const std::string& line : kept)
        EXPECT_NE(after.find(line + "\n"), std::string::npos) << line;
    // The value is also kept with its line break and indent, not joined into one line.
    EXPECT_NE(after.find("\"Long\"=hex:01,02,\\\n  03,04\n"), std::string::npos);
    EXPECT_EQ(QueryText(u"K", u"New"), u"v");
}

TEST_F(RegistryTest, FilesThatAreNotTextAreRefusedAndLeftAlone)
{
    // The lengths are given because the strings contain zero bytes, where a plain literal would
    // end. In the first text the value comes before the zeros and reads well, yet the whole file
    // is refused.
    const std::string damaged[] = {
        std::string("[HKEY_CURRENT_USER\\K]\n\"V\"=dword:00000001\n") + std::string(3, '\0'),
        std::string("\xFF\xFE[\0H\0", 6),  // a UTF-16 export
    };
    for (const std::string& text : damaged) {
        WriteUserFile(text);
        RegValue value;
        EXPECT_EQ(registry_->QueryValue(RegHive::CurrentUser, u"K", u"V", value), RegResult::Damaged);
        EXPECT_EQ(registry_->CreateKey(RegHive::CurrentUser, u"K2"), RegResult::Damaged);
        EXPECT_EQ(SetText(u"K", u"V", u"x"), RegResult::Damaged);
        // Even the attempted writes must leave the file byte for byte as it was, so that nothing
        // in it is lost.
        EXPECT_EQ(testsupport::ReadBytes(UserFile()), text);
    }
}

// Writers in two processes and two threads each add their own values to one key under the
// lock; every value must be there at the end.
TEST_F(RegistryTest, ConcurrentWritersLoseNoUpdate)
{
    constexpr int kValues = 25;
    ASSERT_EQ(registry_->CreateKey(RegHive::CurrentUser, u"Shared"), RegResult::Ok);
    // Each writer opens a registry of its own, so the writers share nothing but the file and its
    // lock.
    auto writeAll = [](char16_t tag) {
        auto registry = plat::NewFileRegistry();
        bool ok = true;
        for (int i = 0; i < kValues; ++i) {
            const std::u16string name = std::u16string(1, tag) + plat::FromFsBytes(std::to_string(i));
            const std::vector<uint8_t> bytes = plat::RegDwordBytes(static_cast<uint32_t>(i));
            // A failure is remembered but does not stop the loop, so the remaining values are
            // still written.
            ok &= registry->SetValue(RegHive::CurrentUser, u"Shared", name, plat::REG_DWORD, bytes) == RegResult::Ok;
        }
        return ok;
    };

    // Forked before the second thread starts, so the child cannot inherit a lock which that thread
    // happens to hold.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child must end here: going on, it would run the rest of the test a second time. _exit
    // also skips the exit handlers copied from the parent, and the code carries the result back.
    if (child == 0)
        ::_exit(writeAll(u'c') ? 0 : 1);
    bool threadOk = false;
    std::thread other([&] { threadOk = writeAll(u't'); });
    const bool mainOk = writeAll(u'm');
    // Joined before the first ASSERT below, since leaving the test with a running std::thread
    // object would end the whole process.
    other.join();
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_TRUE(threadOk && mainOk);

    // Three tags with 25 numbers each make 75 values, and each holds its own index: c7 must read
    // 7.
    for (const char16_t tag : {u'c', u't', u'm'})
        for (int i = 0; i < kValues; ++i) {
            RegValue value;
            uint32_t number = 0;
            const std::u16string name = std::u16string(1, tag) + plat::FromFsBytes(std::to_string(i));
            // This registry object was made before the writers and wrote only the key, so it must
            // notice what others have since put into the file.
            ASSERT_EQ(registry_->QueryValue(RegHive::CurrentUser, u"Shared", name, value), RegResult::Ok);
            ASSERT_TRUE(plat::RegValueDword(value, number));
            EXPECT_EQ(number, static_cast<uint32_t>(i));
        }
}

TEST(MemoryRegistryTest, StartsFromTextsAndKeepsTheMachineHiveReadOnly)
{
    // The first text fills the user hive, the second the machine hive.
    auto registry = plat::NewMemoryRegistry("[HKEY_CURRENT_USER\\U]\n\"N\"=dword:00000002\n",
                                            "[HKEY_LOCAL_MACHINE\\M]\n\"Version\"=\"9\"\n");
    RegValue value;
    uint32_t number = 0;
    ASSERT_EQ(registry->QueryValue(RegHive::CurrentUser, u"u", u"n", value), RegResult::Ok);
    ASSERT_TRUE(plat::RegValueDword(value, number));
    EXPECT_EQ(number, 2u);
    EXPECT_EQ(registry->OpenKey(RegHive::LocalMachine, u"M"), RegResult::Ok);
    EXPECT_EQ(registry->CreateKey(RegHive::LocalMachine, u"M2"), RegResult::ReadOnly);

    // The user hive takes changes after its start from a text, and later queries on the same
    // object see them.
    ASSERT_EQ(registry->CreateKey(RegHive::CurrentUser, u"U\\Sub"), RegResult::Ok);
    // The new subkey is what blocks the removal.
    EXPECT_EQ(registry->DeleteKey(RegHive::CurrentUser, u"U"), RegResult::HasSubKeys);
    const std::vector<uint8_t> three = plat::RegDwordBytes(3);
    ASSERT_EQ(registry->SetValue(RegHive::CurrentUser, u"U\\Sub", u"X", plat::REG_DWORD, three), RegResult::Ok);
    ASSERT_EQ(registry->QueryValue(RegHive::CurrentUser, u"U\\SUB", u"x", value), RegResult::Ok);
    ASSERT_TRUE(plat::RegValueDword(value, number));
    EXPECT_EQ(number, 3u);
}

}  // namespace
