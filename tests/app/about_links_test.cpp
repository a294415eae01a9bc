/*
 * Checks what the about box shows and where its links lead. Version tests write raw bytes to a
 * version file, read them back through InstalledVersion and follow the result into the about line
 * and the percent-encoded update address. Help tests build folder trees to see which page
 * FindHelpFile picks, then compare the built program's page and the labels it names with the
 * source tree and the string table. A last test checks the geometry of the dialog. Tests that
 * touch the disk work in the fixture's temporary root, and those that change the current folder do
 * so through a guard, because that folder is shared by the whole process.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <sstream>
#include <string>

#include "app/core/about/about_box.h"
#include "app/core/about/help_file.h"
#include "app/core/about/installed_version.h"
#include "app/core/about/web_links.h"
#include "app/core/percent_encoding.h"
#include "app/core/program_folders.h"
#include "app/core/strings.h"
#include "app_fixture.h"

using namespace trimora_app;

namespace {

namespace fs = std::filesystem;

// Restores the current folder when it leaves scope.
class CurrentFolderGuard {
public:
    // The member is initialized before the body runs, so m_saved holds the folder that was current
    // before the change.
    explicit CurrentFolderGuard(const fs::path& folder) : m_saved(fs::current_path()) { fs::current_path(folder); }
    ~CurrentFolderGuard() { fs::current_path(m_saved); }

private:
    fs::path m_saved;
};

// Creates missing parent folders and replaces any earlier content. The stream is a temporary that
// closes at the end of its statement, so the bytes can be read back as soon as this returns.
void WriteFile(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string, so a caller that needs the file has to
// check for that.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

const std::string kUnknown(TextOf("version_unknown"));

}  // namespace

class AboutVersion : public PrivateHomeTest {
protected:
    fs::path DataFolder() const { return root / "share" / "PdfTrimora"; }
    // Each call overwrites the same file, so the cases of a table do not affect one another.
    std::string VersionOf(const std::string& fileBytes)
    {
        WriteFile(DataFolder() / "version", fileBytes);
        return InstalledVersion(DataFolder().string(), kUnknown);
    }
};

TEST_F(AboutVersion, TheVersionFileGivesItsOneLineAndAnythingElseIsUnknown)
{
    struct Case {
        std::string bytes;
        std::string version;
    };
    // Blanks around the line and a leading byte order mark are dropped, and 64 bytes is the
    // longest version taken. The 304-byte file is unknown although trimming would leave just
    // "1.0". Some literals are split because a hex escape swallows the hex digits after it: "\xBF"
    // followed by "3.1" would otherwise read as one escape. The explicit length 4 keeps the NUL in
    // its string.
    const Case cases[] = {
        {.bytes = "1.2.3.4\n", .version = "1.2.3.4"},
        {.bytes = "1.2.3.4", .version = "1.2.3.4"},
        {.bytes = " \t2.0 beta \r\n", .version = "2.0 beta"},
        {.bytes = "\xEF\xBB\xBF"
                  "3.1\n",
         .version = "3.1"},
        {.bytes = "版1.0 & #2\n", .version = "版1.0 & #2"},
        {.bytes = std::string(64, '9'), .version = std::string(64, '9')},
        {.bytes = std::string(65, '9'), .version = kUnknown},
        {.bytes = "1.0\n" + std::string(300, ' '), .version = kUnknown},
        {.bytes = "", .version = kUnknown},
        {.bytes = " \n", .version = kUnknown},
        {.bytes = "1.0\n2.0\n", .version = kUnknown},
        {.bytes = "1.0\x1B[31m", .version = kUnknown},
        {.bytes = std::string("1.0\0", 4), .version = kUnknown},
        {.bytes = "\xFF"
                  "1.0",
         .version = kUnknown},
        {.bytes = "\xED\xA0\x80", .version = kUnknown},  // an encoded surrogate
        {.bytes = "1.0\xE2\x80\xAE", .version = kUnknown},  // right-to-left override
        {.bytes = "1.0\xC2\x85", .version = kUnknown},  // next line (C1)
    };
    for (const Case& c : cases)
        EXPECT_EQ(VersionOf(c.bytes), c.version) << testing::PrintToString(c.bytes);
}

TEST_F(AboutVersion, AMissingOddOrRelativeVersionFileIsUnknown)
{
    // Nothing has been written yet, so the data folder itself is missing here too.
    EXPECT_EQ(InstalledVersion(DataFolder().string(), kUnknown), kUnknown);
    EXPECT_EQ(InstalledVersion("", kUnknown), kUnknown);

    // A folder takes the file's place. This call also creates the data folder, which mkfifo below
    // needs.
    fs::create_directories(DataFolder() / "version");
    EXPECT_EQ(InstalledVersion(DataFolder().string(), kUnknown), kUnknown);
    fs::remove(DataFolder() / "version");

    // A FIFO in the file's place must not hang the about box.
    ASSERT_EQ(::mkfifo((DataFolder() / "version").c_str(), 0600), 0);
    EXPECT_EQ(InstalledVersion(DataFolder().string(), kUnknown), kUnknown);
    fs::remove(DataFolder() / "version");

    // The file is now valid and the relative name would resolve from the current folder, so the
    // unknown result can come only from the path being relative.
    WriteFile(DataFolder() / "version", "1.2.3.4\n");
    const CurrentFolderGuard here(DataFolder().parent_path());
    EXPECT_EQ(InstalledVersion("PdfTrimora", kUnknown), kUnknown);
    EXPECT_EQ(InstalledVersion(DataFolder().string() + "/", kUnknown), "1.2.3.4");
}

TEST_F(AboutVersion, TheAboutBoxAndTheUpdateAddressCarryTheInstalledVersion)
{
    const std::string installed = VersionOf("1.2.3.4\n");
    EXPECT_EQ(AboutVersionLine(installed), "Version 1.2.3.4");
    EXPECT_TRUE(UpdatePageAddress(installed).ends_with("version=1.2.3.4")) << UpdatePageAddress(installed);

    // Without the file the fallback text takes the same route as a real version. Its two
    // characters are three UTF-8 bytes each, which gives the six escapes expected in the address.
    fs::remove(DataFolder() / "version");
    const std::string none = InstalledVersion(DataFolder().string(), kUnknown);
    EXPECT_EQ(AboutVersionLine(none), "Version 不明");
    EXPECT_TRUE(UpdatePageAddress(none).ends_with("version=%E4%B8%8D%E6%98%8E")) << UpdatePageAddress(none);
}

TEST(AboutLinks, OnlyUnreservedBytesOfTheVersionStayAsTheyAre)
{
    struct Case {
        std::string version;
        std::string encoded;
    };
    // Escaping works on bytes, with upper-case hex digits. A space becomes %20 and a plus sign
    // %2B, so the two stay distinct, and a percent sign is escaped itself: "d%e" becomes "d%25e".
    const Case cases[] = {
        {.version = "1.2.3.4", .encoded = "1.2.3.4"},
        {.version = "AZaz09-._~", .encoded = "AZaz09-._~"},
        {.version = "1.0 beta&x=1#top", .encoded = "1.0%20beta%26x%3D1%23top"},
        {.version = "a/b?c+d%e", .encoded = "a%2Fb%3Fc%2Bd%25e"},
        {.version = "不明", .encoded = "%E4%B8%8D%E6%98%8E"},
        {.version = std::string("\0\xFF\r\n", 4), .encoded = "%00%FF%0D%0A"},
        {.version = "", .encoded = ""},
    };
    // The address for an empty version serves as the prefix, so the test does not depend on the
    // address itself.
    const std::string base = UpdatePageAddress("");
    for (const Case& c : cases) {
        EXPECT_EQ(PercentEncode(c.version), c.encoded) << c.version;
        EXPECT_EQ(UpdatePageAddress(c.version), base + c.encoded) << c.version;
    }
}

TEST(AboutLinks, BothPagesAreWebAddresses)
{
    // The pattern must match the whole address and allows no space, "#" or non-ASCII byte, so the
    // version passed below matches only once it is encoded.
    const std::regex address("https?://[A-Za-z0-9.-]+(:[0-9]+)?/[A-Za-z0-9._~/?=&%+-]*");
    EXPECT_TRUE(std::regex_match(ProductPageAddress(), address)) << ProductPageAddress();
    EXPECT_TRUE(std::regex_match(UpdatePageAddress("不明 & #"), address)) << UpdatePageAddress("不明 & #");
}

class AboutHelpFile : public PrivateHomeTest {};

TEST_F(AboutHelpFile, FoundBesideTheProgramFirstThenInTheDataFolder)
{
    const fs::path bin = root / "prefix" / "bin";
    const fs::path data = root / "prefix" / "share" / "PdfTrimora";
    fs::create_directories(bin);
    fs::create_directories(data);
    const ProgramFolders folders{bin.string(), data.string()};
    const std::string beside = (bin / "Help" / "index.html").string();
    const std::string installed = (data / "Help" / "index.html").string();

    EXPECT_EQ(FindHelpFile(folders), std::nullopt);
    // The installed page is written first and stays in place, so the later switch to the other
    // page shows precedence and not mere presence.
    WriteFile(installed, "<html></html>");
    EXPECT_EQ(FindHelpFile(folders), installed);
    WriteFile(beside, "<html></html>");
    EXPECT_EQ(FindHelpFile(folders), beside);

    // A folder in the page's place, or a relative folder, is never taken.
    fs::remove(beside);
    fs::create_directories(beside);
    EXPECT_EQ(FindHelpFile(folders), installed);
    fs::remove(installed);
    EXPECT_EQ(FindHelpFile(folders), std::nullopt);
    // With data as the current folder, "./Help/index.html" does exist; only the relative folder
    // can be the reason it is not found.
    const CurrentFolderGuard here(data);
    WriteFile(data / "Help" / "index.html", "<html></html>");
    EXPECT_EQ(FindHelpFile({".", "."}), std::nullopt);
}

TEST_F(AboutHelpFile, TheBuiltProgramsPageIsFoundWhateverTheCurrentFolder)
{
    // SetUp creates this folder without a Help folder in it, so a lookup that relied on the
    // current folder would find nothing.
    const CurrentFolderGuard here(root / "files");
    const ProgramFolders self = ThisProgramFolders();
    ASSERT_TRUE(fs::path(self.executableFolder).is_absolute());
    EXPECT_TRUE(fs::exists(fs::path(self.executableFolder) / "app_tests"));
    EXPECT_TRUE(fs::path(self.dataFolder).is_absolute());

    // This suite runs from <build>/tests; the program is built into <build>/app/wx.
    const fs::path program = fs::path(self.executableFolder).parent_path() / "app" / "wx";
    const std::optional<std::string> page = FindHelpFile({program.string(), self.dataFolder});
    ASSERT_TRUE(page.has_value());
    EXPECT_EQ(fs::path(*page), program / "Help" / "index.html");
    // Equal bytes show that the page beside the program matches the one in the source tree.
    EXPECT_EQ(ReadFile(*page), ReadFile(fs::path(TRIMORA_SOURCE_DIR) / "app" / "help" / "index.html"));
}

// Every label the help page names is one the program shows (without its mnemonic or "...").
TEST(AboutHelpPage, NamesOnlyLabelsOfTheProgram)
{
    const std::string page = ReadFile(fs::path(TRIMORA_SOURCE_DIR) / "app" / "help" / "index.html");
    ASSERT_FALSE(page.empty());
    // Strips "(&O)" as a whole, any other "&", and a trailing "...": "Open(&O)..." is compared as
    // "Open". Without the first alternative "(O)" would be left behind.
    const std::regex mnemonic(R"(\(&.\)|&|\.\.\.$)");
    const auto shown = [&](const std::string& label) {
        for (const StringEntry& e : StringTable())
            if (std::regex_replace(std::string(e.text), mnemonic, "") == label)
                return true;
        return false;
    };
    const std::regex named(R"(<span class="ui">「([^」<]+)」</span>)");
    int labels = 0;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), named); it != std::sregex_iterator(); ++it) {
        ++labels;
        EXPECT_TRUE(shown((*it)[1].str())) << (*it)[1].str();
    }
    // The loop checks nothing when the pattern matches nothing, so an empty result has to fail
    // here.
    EXPECT_GT(labels, 0);
}

TEST(AboutDialog, ControlsLieInsideTheDialogWithoutOverlapping)
{
    const AboutDialog& dialog = AboutDialogLayout();
    EXPECT_FALSE(dialog.caption.empty());
    ASSERT_FALSE(dialog.controls.empty());
    for (size_t i = 0; i < dialog.controls.size(); ++i) {
        const DialogRect& a = dialog.controls[i].place;
        EXPECT_TRUE(a.x >= 0 && a.y >= 0 && a.x + a.width <= dialog.width && a.y + a.height <= dialog.height) << i;
        // The equality works both ways: an icon has no text, and a control of another kind must
        // have some.
        EXPECT_EQ(dialog.controls[i].kind == AboutControlKind::Icon, dialog.controls[i].text.empty()) << i;
        for (size_t j = i + 1; j < dialog.controls.size(); ++j) {
            const DialogRect& b = dialog.controls[j].place;
            // Two rectangles are apart when one ends at or before the start of the other on either
            // axis, so touching edges are allowed. With a.x 10 and a.width 20, b.x 30 is apart,
            // while 29 overlaps unless the rows differ.
            const bool apart =
                a.x + a.width <= b.x || b.x + b.width <= a.x || a.y + a.height <= b.y || b.y + b.height <= a.y;
            EXPECT_TRUE(apart) << i << " and " << j;
        }
    }
}
