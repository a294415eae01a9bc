/*
 * Checks saving and loading XML files through libxml2, using real files in a temporary folder.
 * Documents are built in memory, saved, and then compared as bytes or loaded back. Refused input
 * must report the right reason, and a failed save must leave the earlier file as it was. The
 * closing tests cover the checks that decide whether UTF-16 or UTF-8 text may go into XML at all.
 */
#include "engine/foundation/xml_document.h"

#include <gtest/gtest.h>

#include <libxml/parser.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/foundation/xml_safe_text.h"
#include "platform/debug_output.h"
#include "support/temp_folder.h"
#include "support/xml_text.h"
#include "trimora/result_codes.h"

namespace {

namespace fs = std::filesystem;
using testsupport::XmlText;

// A small document to save: <TrimoraSettings><Queue Name="..."/></TrimoraSettings>.
XmlDocPtr MakeDocument(const char* name, size_t padding = 0)
{
    // The returned pointer frees the whole tree. Root and child are attached to the document, so
    // they must not be freed separately.
    XmlDocPtr doc(xmlNewDoc(XmlText("1.0")));
    xmlNodePtr root = xmlNewNode(nullptr, XmlText("TrimoraSettings"));
    xmlDocSetRootElement(doc.get(), root);
    xmlNodePtr child = xmlNewChild(root, nullptr, XmlText("Queue"), nullptr);
    xmlSetProp(child, XmlText("Name"), XmlText(name));
    if (padding > 0)
        xmlSetProp(child, XmlText("Padding"), XmlText(std::string(padding, 'x').c_str()));
    return doc;
}

// Expects a document with a root element and looks only at the root's first child. A missing child
// or attribute gives an empty string.
std::string QueueName(const XmlDocPtr& doc)
{
    xmlNodePtr queue = xmlDocGetRootElement(doc.get())->children;
    // libxml2 returns a fresh copy of the attribute, so it is copied into the string and then
    // released with xmlFree.
    xmlChar* name = queue != nullptr ? xmlGetProp(queue, XmlText("Name")) : nullptr;
    std::string out = name != nullptr ? reinterpret_cast<const char*>(name) : "";
    xmlFree(name);
    return out;
}

class XmlDocumentTest : public testsupport::TempFolderTest {};

TEST_F(XmlDocumentTest, SavedDocumentLoadsBackInThePlainFileForm)
{
    ASSERT_EQ(SaveXmlFile(MakeDocument("one").get(), W("s.xml")), S_OK);
    EXPECT_EQ(testsupport::ReadBytes(P("s.xml")),
              "<?xml version=\"1.0\"?>\n<TrimoraSettings><Queue Name=\"one\"/></TrimoraSettings>\n");
    ASSERT_EQ(SaveXmlFile(MakeDocument("two").get(), W("s.xml")), S_OK);  // replaces
    XmlDocPtr doc;
    ASSERT_EQ(LoadXmlFile(W("s.xml"), doc), S_OK);
    EXPECT_EQ(QueueName(doc), "two");
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);  // no temporary left
}

// The library's own file functions unescape "%41" to "A" when writing; ours never do.
TEST_F(XmlDocumentTest, PercentInAPathNamesTheFileLiterally)
{
    // Both folders exist, so a path that was wrongly decoded would still save successfully and be
    // caught by the check on the second folder.
    fs::create_directory(P("set%41"));
    fs::create_directory(P("setA"));
    ASSERT_EQ(SaveXmlFile(MakeDocument("literal").get(), W("set%41/s.xml")), S_OK);
    EXPECT_TRUE(testsupport::Exists(P("set%41/s.xml")));
    EXPECT_FALSE(testsupport::Exists(P("setA/s.xml")));

    // A decoy at the decoded path: a load that unescaped the name would succeed but read
    // "decoded".
    testsupport::WriteBytes(P("setA/s.xml"), "<TrimoraSettings><Queue Name=\"decoded\"/></TrimoraSettings>");
    XmlDocPtr doc;
    ASSERT_EQ(LoadXmlFile(W("set%41/s.xml"), doc), S_OK);
    EXPECT_EQ(QueueName(doc), "literal");
}

TEST_F(XmlDocumentTest, DocumentsWithADtdOrBrokenFormAreRefused)
{
    testsupport::WriteBytes(P("secret.txt"), "SECRET");
    const std::string secretUrl = "file://" + P("secret.txt");
    // The fourth entry nests entities tenfold: lol2 holds 10 copies of "lol" and lol9 holds 10^8,
    // about 300 MB of text from a short input. The last three entries have no DTD and fail on form
    // alone: an unclosed element, empty text and a declaration without a root.
    const std::string cases[] = {
        "<!DOCTYPE r [<!ATTLIST q Name CDATA \"injected\">]><r><q/></r>",
        "<!DOCTYPE r SYSTEM \"http://example.invalid/r.dtd\"><r/>",
        "<!DOCTYPE r [<!ENTITY x SYSTEM \"" + secretUrl + "\">]><r>&x;</r>",
        "<!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
        "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
        "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
        "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
        "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
        "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
        "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
        "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">"
        "]><lolz a=\"&lol9;\">&lol9;</lolz>",
        "<r><unclosed></r>",
        "",
        "<?xml version=\"1.0\"?>",
    };
    for (const std::string& text : cases) {
        XmlDocPtr doc;
        XmlRefusal why = XmlRefusal::None;
        EXPECT_EQ(ParseXmlMemory(text, doc, &why), E_FAIL) << text;
        EXPECT_FALSE(doc);
        // A DTD is told apart from a broken form, whichever comes first.
        EXPECT_EQ(why, text.starts_with("<!DOCTYPE") ? XmlRefusal::Dtd : XmlRefusal::NotWellFormed) << text;
    }
    // The same nested-entity text now goes through the file path, which must report the same
    // reason as parsing from memory.
    testsupport::WriteBytes(P("laughs.xml"), cases[3]);
    XmlDocPtr doc;
    XmlRefusal why = XmlRefusal::None;
    EXPECT_EQ(LoadXmlFile(W("laughs.xml"), doc, &why), E_FAIL);
    EXPECT_EQ(why, XmlRefusal::Dtd);
    // With a limit of 100 bytes the same file is refused for its size, so that check comes before
    // the DTD is noticed.
    EXPECT_EQ(LoadXmlFile(W("laughs.xml"), doc, &why, 100), E_FAIL);
    EXPECT_EQ(why, XmlRefusal::TooLarge);
    EXPECT_EQ(LoadXmlFile(W("missing.xml"), doc, &why), E_FAIL);
    EXPECT_EQ(why, XmlRefusal::Unreadable);
}

// Even a parser told to substitute entities gets nothing through the installed loader.
TEST_F(XmlDocumentTest, ExternalEntitiesAreNeverLoaded)
{
    // The parser is called directly below, not through ParseXmlMemory, so the library must be set
    // up here first.
    InitXmlLibrary();
    testsupport::WriteBytes(P("secret.txt"), "SECRET");
    const std::string text = "<!DOCTYPE r [<!ENTITY x SYSTEM \"file://" + P("secret.txt") + "\">]><r>&x;</r>";
    XmlDocPtr doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), nullptr, nullptr,
                                XML_PARSE_NOENT | XML_PARSE_DTDLOAD | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // Either outcome passes: no document at all, or one whose content lacks the secret.
    if (doc) {
        xmlChar* content = xmlNodeGetContent(xmlDocGetRootElement(doc.get()));
        EXPECT_EQ(std::string(content != nullptr ? reinterpret_cast<const char*>(content) : "").find("SECRET"),
                  std::string::npos);
        xmlFree(content);
    }
}

TEST_F(XmlDocumentTest, ParserMessagesGoToTheTraceNotStandardError)
{
    std::string traced;
    // The sink writes into a local string by reference, so the old sink has to be back in place
    // before this test returns.
    const plat::DebugSink old = plat::SetDebugSink([&](std::string_view text) { traced += text; });
    testing::internal::CaptureStderr();
    XmlDocPtr doc;
    EXPECT_EQ(ParseXmlMemory("<r><unclosed></r>", doc), E_FAIL);
    const std::string stderrText = testing::internal::GetCapturedStderr();
    plat::SetDebugSink(old);
    EXPECT_EQ(stderrText, "");
    EXPECT_NE(traced.find("XML: "), std::string::npos);
}

TEST_F(XmlDocumentTest, FilesThatCannotBeReadAreRefused)
{
    XmlDocPtr doc;
    EXPECT_EQ(LoadXmlFile(W("missing.xml"), doc), E_FAIL);
    // An empty path is a caller's error and gets its own code, unlike a file that is merely
    // missing.
    EXPECT_EQ(LoadXmlFile(u"", doc), E_INVALIDARG);
    fs::create_directory(P("folder.xml"));
    EXPECT_EQ(LoadXmlFile(W("folder.xml"), doc), E_FAIL);
    // Larger than the bound: refused before anything is read (a sparse file).
    testsupport::WriteBytes(P("huge.xml"), "<r/>");
    fs::resize_file(P("huge.xml"), kMaxXmlFileSize + 1);
    EXPECT_EQ(LoadXmlFile(W("huge.xml"), doc), E_FAIL);
    EXPECT_FALSE(doc);
}

TEST_F(XmlDocumentTest, FailedSaveIsReportedAndTheOldFileKept)
{
    const std::string old = "<TrimoraSettings><Queue Name=\"old\"/></TrimoraSettings>";
    testsupport::WriteBytes(P("readonly.xml"), old);
    ::chmod(P("readonly.xml").c_str(), 0444);
    // On POSIX, renaming over a file needs write permission on the folder, not on the file. A save
    // that works by renaming must therefore look at the target's own permission to refuse here.
    EXPECT_EQ(SaveXmlFile(MakeDocument("new").get(), W("readonly.xml")), TRIMORA_E_FILE_WRITE);
    EXPECT_EQ(testsupport::ReadBytes(P("readonly.xml")), old);
    EXPECT_EQ(SaveXmlFile(MakeDocument("new").get(), W("no/such/folder/s.xml")), TRIMORA_E_FILE_WRITE);
    // A folder occupying the target name must also end in a write error.
    fs::create_directory(P("folder.xml"));
    EXPECT_EQ(SaveXmlFile(MakeDocument("new").get(), W("folder.xml")), TRIMORA_E_FILE_WRITE);
    EXPECT_EQ(SaveXmlFile(nullptr, W("s.xml")), E_INVALIDARG);
}

TEST_F(XmlDocumentTest, SaveIntoAReadOnlyFolderFails)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "running as root: a read-only folder does not stop root";
    fs::create_directory(P("ro"));
    const std::string old = "<TrimoraSettings/>";
    testsupport::WriteBytes(P("ro/s.xml"), old);
    ::chmod(P("ro").c_str(), 0555);
    // Only the folder is read-only. Failing here shows that the save does not fall back to
    // overwriting the existing file in place.
    EXPECT_EQ(SaveXmlFile(MakeDocument("new").get(), W("ro/s.xml")), TRIMORA_E_FILE_WRITE);
    EXPECT_EQ(testsupport::ReadBytes(P("ro/s.xml")), old);
}

// A disk that fills up mid-write (a file-size limit in a child process): the save reports it,
// and the old file and the folder are as they were.
TEST_F(XmlDocumentTest, SaveThatRunsOutOfRoomKeepsTheOldFile)
{
    const std::string old = "<TrimoraSettings><Queue Name=\"old\"/></TrimoraSettings>";
    testsupport::WriteBytes(P("s.xml"), old);
    // The padding makes the document at least 262144 bytes, far above the 16384-byte limit set
    // below. It is built before the fork, so the child only has to save it.
    const XmlDocPtr big = MakeDocument("new", 256 * 1024);
    // The limit applies to a whole process, so a child takes it and the test program keeps its
    // own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Exceeding the limit raises SIGXFSZ, which by default kills the process; ignored, it lets the
    // write fail with an error the save can report. The child leaves through _exit, so it runs
    // none of the parent's test cleanup, and its exit code carries the result.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        ::getrlimit(RLIMIT_FSIZE, &limit);
        // Only the soft limit is lowered; the hard limit keeps the value just read.
        limit.rlim_cur = 16 * 1024;
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(SaveXmlFile(big.get(), W("s.xml")) == TRIMORA_E_FILE_WRITE ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal fails the first half, so a crash cannot pass for a reported
    // error.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(testsupport::ReadBytes(P("s.xml")), old);
    // Just the old file remains, so the partly written data was removed as well.
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

TEST(XmlSafeTextTest, OnlyWellFormedTextWithXmlCharactersPasses)
{
    struct Case {
        std::u16string text;
        bool safe;
    };
    // The emoji is a valid surrogate pair in UTF-16, whereas either half alone is refused. The
    // string with an embedded zero needs its explicit length of 5; without it the text would end
    // at "nul" and pass.
    const Case cases[] = {
        {u"", true},
        {u"report 2024.pdf", true},
        {u"写真\t1\r\n2", true},
        {u"\U0001F600.png", true},
        {u"\uE000\uFFFD", true},
        {u"esc\x1B.pdf", false},
        {std::u16string(u"nul\0x", 5), false},
        {u"\uFFFE", false},
        {u"\uFFFF", false},
        {std::u16string(1, u'\xD83D'), false},  // high surrogate alone
        {std::u16string(u"a") + u'\xDCE9' + u".p", false},  // an undecodable file-name byte
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsXmlSafeText(c.text), c.safe) << testing::PrintToString(c.text);
}

TEST(XmlSafeTextTest, Utf8MustBeWellFormedAndXmlLegal)
{
    struct Case {
        std::string text;
        bool safe;
    };
    // The refused sequences sit right at the rules' edges: ED A0 80 would decode to U+D800, the
    // first surrogate, and F4 90 80 80 to U+110000, one past the last code point. C0 AF spells the
    // one-byte character 0x2F in two bytes.
    const Case cases[] = {
        {"caf\xC3\xA9", true},
        {"\xF0\x9F\x98\x80", true},
        {"\xE9.p", false},  // Latin-1 byte
        {"a\x1B", false},  // control character
        {"\xC0\xAF", false},  // overlong
        {"\xED\xA0\x80", false},  // an encoded surrogate
        {"\xEF\xBF\xBE", false},  // U+FFFE
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsXmlSafeUtf8(c.text), c.safe) << testing::PrintToString(c.text);
}

}  // namespace
