/*
 * Tests where the environment places its settings and how it switches the mail add-in on and off
 * in the registry. The path tests call GetSettingsFolder and GetSettingsFilePath with chosen base
 * folders and buffer sizes, and check both the result code and the text left in the buffer. The
 * add-in tests open their own file registry beside env_, so the two sides meet in the hive file
 * under the settings folder. For the add-in, S_OK from the query means on and S_FALSE means off.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/slimming/settings/environment.h"
#include "platform/registry.h"
#include "platform/utf.h"
#include "slimming/environment_fixture.h"

namespace {

using testsupport::Exists;

class SettingsPathTest : public EnvironmentTest {};

TEST_F(SettingsPathTest, FolderIsTheConfigBaseWithoutMakingItsOwnFolder)
{
    // The fill has no terminator in it, so the comparison below depends on the call writing one.
    // The size leaves room for the longest allowed path plus its terminator.
    std::vector<char16_t> buffer(SettingsPathLimit + 1, u'x');
    ASSERT_EQ(env_->GetSettingsFolder(buffer.data(), static_cast<UINT>(buffer.size())), S_OK);
    EXPECT_EQ(std::u16string(buffer.data()), plat::FromFsBytes(SettingsFolder()));
    EXPECT_TRUE(Exists(P("config")));
    EXPECT_FALSE(Exists(SettingsFolder()));

    // A null file name selects the default settings file; a given name is appended to the same
    // folder.
    ASSERT_EQ(env_->GetSettingsFilePath(buffer.data(), static_cast<UINT>(buffer.size()), nullptr), S_OK);
    EXPECT_EQ(std::u16string(buffer.data()), plat::FromFsBytes(SettingsFolder() + "TrimoraSettings.xml"));
    ASSERT_EQ(env_->GetSettingsFilePath(buffer.data(), static_cast<UINT>(buffer.size()), MailSettingsFileName), S_OK);
    EXPECT_EQ(std::u16string(buffer.data()), plat::FromFsBytes(SettingsFolder() + "TrimoraSettingsForMail.xml"));
}

// The capacity counts the terminator. A buffer that is too small gets E_FAIL but still holds a
// terminated beginning of the path: capacity 5 keeps 4 units, capacity length keeps length - 1,
// and length + 1 is the first that holds it all.
TEST_F(SettingsPathTest, BufferContract)
{
    const std::u16string full = plat::FromFsBytes(SettingsFolder());
    const UINT length = static_cast<UINT>(full.size());
    struct Case {
        UINT capacity;
        HRESULT expected;
        size_t kept;  // units of the path before the terminator
    };
    const Case cases[] = {
        {5, E_FAIL, 4},
        {length, E_FAIL, length - 1},
        {length + 1, S_OK, length},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capacity);
        // The eight spare units keep buffer[c.capacity] in range even for the largest capacity,
        // length + 1, so a write past the stated capacity shows up as a lost x.
        std::vector<char16_t> buffer(length + 8, u'x');
        EXPECT_EQ(env_->GetSettingsFolder(buffer.data(), c.capacity), c.expected);
        EXPECT_EQ(std::u16string(buffer.data()), full.substr(0, c.kept));
        EXPECT_EQ(buffer[c.capacity], u'x');  // nothing past the capacity
    }
    char16_t untouched[4] = {u'x', u'x', u'x', u'x'};
    // With capacity 0 there is no room even for a terminator, so the buffer must stay as it was.
    EXPECT_EQ(env_->GetSettingsFolder(untouched, 0), E_FAIL);
    EXPECT_EQ(env_->GetSettingsFilePath(untouched, 0, nullptr), E_FAIL);
    EXPECT_EQ(untouched[0], u'x');
    EXPECT_EQ(env_->GetSettingsFolder(nullptr, 10), E_INVALIDARG);
    // Capacity 4 leaves three units of path and puts the terminator at index 3.
    EXPECT_EQ(env_->GetSettingsFilePath(untouched, 4, nullptr), E_FAIL);
    EXPECT_EQ(untouched[3], u'\0');
}

TEST_F(SettingsPathTest, NonUtf8BaseTravelsLosslessly)
{
    // The byte E9 at the end of a name is not valid UTF-8. The 16-bit form has to carry it in a
    // way that ToFsBytes can turn back into the same byte, or the path would name another folder.
    const std::string base = P("caf\xE9");
    ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    std::vector<char16_t> buffer(SettingsPathLimit + 1);
    ASSERT_EQ(env_->GetSettingsFolder(buffer.data(), static_cast<UINT>(buffer.size())), S_OK);
    std::string bytes;
    ASSERT_TRUE(plat::ToFsBytes(buffer.data(), bytes));
    EXPECT_EQ(bytes, base + "/PdfTrimora/");
}

TEST_F(SettingsPathTest, PathBeyondTheLimitIsRefused)
{
    // The slash and the name together are already one unit over the limit. The buffer is twice the
    // limit, so the failure comes from the limit and not from the capacity, and the text is cut at
    // the limit.
    const std::string base = "/" + std::string(SettingsPathLimit, 'a');
    ::setenv("XDG_CONFIG_HOME", base.c_str(), 1);
    std::vector<char16_t> buffer(2 * SettingsPathLimit);
    EXPECT_EQ(env_->GetSettingsFolder(buffer.data(), static_cast<UINT>(buffer.size())), E_FAIL);
    EXPECT_EQ(plat::Length16(buffer.data()), SettingsPathLimit);
    EXPECT_EQ(env_->GetSettingsFilePath(buffer.data(), static_cast<UINT>(buffer.size()), nullptr), E_FAIL);
}

TEST(Environment, OneInstanceAndTheReservedCall)
{
    EXPECT_EQ(GetTrimoraEnvironment(), GetTrimoraEnvironment());
    EXPECT_EQ(GetTrimoraEnvironment()->Reserved(42), S_OK);
}

class MailAddinTest : public EnvironmentTest {
protected:
    static constexpr plat::RegHive kHive = plat::RegHive::CurrentUser;

    // Writes the value straight into the hive, without env_, so a test can store types and numbers
    // that switching the add-in on does not produce. It is called repeatedly within one test, so
    // creating a key that exists must also give Ok.
    void SetLoadBehavior(DWORD type, const std::vector<uint8_t>& bytes)
    {
        const auto registry = plat::NewFileRegistry();
        ASSERT_EQ(registry->CreateKey(kHive, MailAddinKey), plat::RegResult::Ok);
        ASSERT_EQ(registry->SetValue(kHive, MailAddinKey, u"LoadBehavior", type, bytes), plat::RegResult::Ok);
    }
    // Reads through a newly opened registry, so it sees what was stored in the file. The type is
    // checked too: the texts must be plain strings.
    std::u16string Text(std::u16string_view name)
    {
        plat::RegValue value;
        std::u16string text;
        EXPECT_EQ(plat::NewFileRegistry()->QueryValue(kHive, MailAddinKey, name, value), plat::RegResult::Ok);
        EXPECT_EQ(value.type, plat::REG_SZ);
        EXPECT_TRUE(plat::RegValueText(value, text));
        return text;
    }
    std::string HiveFile() { return testsupport::ReadBytes(SettingsFolder() + "registry/HKCU.reg"); }
};

TEST_F(MailAddinTest, SwitchingOnWritesTheKeyOnce)
{
    EXPECT_EQ(env_->IsMailAddinEnabled(), S_FALSE);
    // Switching off what is already off is not an error; S_FALSE reports that there was nothing to
    // remove.
    EXPECT_EQ(env_->SetMailAddinEnabled(false), S_FALSE);
    EXPECT_EQ(env_->SetMailAddinEnabled(true), S_OK);
    EXPECT_EQ(env_->SetMailAddinEnabled(true), S_OK);
    EXPECT_EQ(env_->IsMailAddinEnabled(), S_OK);
    EXPECT_EQ(Text(u"Description"), u"PDFトリモラをOutlookに組み込みます");
    EXPECT_EQ(Text(u"FriendlyName"), u"PDFトリモラOutlookアドイン");
    const std::string file = HiveFile();
    const std::string header =
        "[HKEY_CURRENT_USER\\Software\\Microsoft\\Office\\Outlook\\Addins\\"
        "PdfTrimoraOutlookAddin.Connect]";
    ASSERT_NE(file.find(header), std::string::npos) << file;
    // The second search starts one character after the first match, so finding nothing proves that
    // the header is there once although the add-in was switched on twice.
    EXPECT_EQ(file.find(header, file.find(header) + 1), std::string::npos) << file;
    EXPECT_NE(file.find("\"LoadBehavior\"=dword:00000003"), std::string::npos) << file;

    EXPECT_EQ(env_->SetMailAddinEnabled(false), S_OK);
    // Switching off removes the whole key, not just its LoadBehavior value.
    EXPECT_EQ(plat::NewFileRegistry()->OpenKey(kHive, MailAddinKey), plat::RegResult::NotFound);
    EXPECT_EQ(env_->IsMailAddinEnabled(), S_FALSE);
}

TEST_F(MailAddinTest, OnlyTheDwordThreeEnables)
{
    struct Case {
        const char* what;
        DWORD type;
        std::vector<uint8_t> bytes;
    };
    // The first case has the right type with the wrong number, the others have a 3 in the wrong
    // type. The binary case holds the little-endian bytes of 3, so its type alone must rule it
    // out.
    const Case cases[] = {
        {"dword 2", plat::REG_DWORD, plat::RegDwordBytes(2)},
        {"string 3", plat::REG_SZ, plat::RegStringBytes(u"3")},
        {"qword 3", plat::REG_QWORD, {3, 0, 0, 0, 0, 0, 0, 0}},
        {"binary 3", plat::REG_BINARY, {3, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetLoadBehavior(c.type, c.bytes);
        EXPECT_EQ(env_->IsMailAddinEnabled(), S_FALSE);
    }
    SetLoadBehavior(plat::REG_DWORD, plat::RegDwordBytes(3));
    EXPECT_EQ(env_->IsMailAddinEnabled(), S_OK);
}

TEST_F(MailAddinTest, KeyThatCannotBeRemovedFails)
{
    ASSERT_EQ(env_->SetMailAddinEnabled(true), S_OK);
    // A subkey blocks the removal. The add-in still reads as on afterwards, so a failed removal
    // must not have taken the LoadBehavior value with it.
    const std::u16string child = std::u16string(MailAddinKey) + u"\\Child";
    ASSERT_EQ(plat::NewFileRegistry()->CreateKey(kHive, child), plat::RegResult::Ok);
    EXPECT_EQ(env_->SetMailAddinEnabled(false), E_FAIL);
    EXPECT_EQ(env_->IsMailAddinEnabled(), S_OK);
}

TEST_F(MailAddinTest, KeyThatCannotBeMadeFails)
{
    // The settings folder's place is taken by a file: no hive can be written.
    ASSERT_EQ(::mkdir(P("config").c_str(), 0700), 0);
    // Dropping the last character removes the trailing slash, which gives the file the very name
    // the folder would need.
    testsupport::WriteBytes(SettingsFolder().substr(0, SettingsFolder().size() - 1), "not a folder");
    EXPECT_EQ(env_->SetMailAddinEnabled(true), E_FAIL);
    EXPECT_EQ(env_->IsMailAddinEnabled(), S_FALSE);
}

}  // namespace
