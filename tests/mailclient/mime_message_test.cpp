/*
 * Writes mails as .eml files and has independent readers take them apart: Python's email package
 * in a child process, and mutt driven by a script. A typical test stores attachments in its own
 * folder, writes the message to an outbox folder and compares the reader's output with text built
 * from the same input. Names and contents mostly travel as hexadecimal, so that line breaks,
 * separators and raw bytes can't upset the comparison. Other tests look at what a write leaves in
 * the outbox after refusals, failures and killed senders. Tests that depend on python3 or mutt
 * skip when the tool is missing.
 */
#include "mailclient/mime_message.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>

#include "corpus/support/tool_run.h"
#include "platform/utf.h"
#include "support/case_name.h"
#include "support/temp_folder.h"

namespace {

using mailclient::MimeAttachment;
using mailclient::MimeMail;

// Prints what Python's email package reads from the message, each text as hexadecimal UTF-8.
constexpr const char* kReader = R"(
import email, email.policy, sys
with open(sys.argv[1], 'rb') as stream:
    message = email.message_from_binary_file(stream, policy=email.policy.default)
h = lambda text: (text or '').encode('utf-8', 'surrogateescape').hex()
print('from:' + h(str(message['From'])))
print('to:' + h(str(message['To'])))
print('subject:' + h(str(message['Subject'])))
print('dated:' + str(message['Date'] is not None and message['Date'].datetime is not None))
print('id:' + str(str(message['Message-ID']).startswith('<')))
print('type:' + message.get_content_type())
print('body:' + h(message.get_body(('plain',)).get_content()))
for part in message.iter_attachments():
    print('part:' + part.get_content_type() + '|' + h(part.get_param('name', header='content-type')) + '|' +
          h(part.get_filename()) + '|' + part.get_payload(decode=True).hex())
)";

// Gives two lower-case digits per byte, the same form as Python's bytes.hex(), so the two sides
// can be compared as strings.
std::string Hex(std::string_view bytes)
{
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        // Plain char may be signed, and a negative value would index outside the digits. As
        // unsigned, 0xE4 gives 14 and 4, hence "e4".
        out += kDigits[static_cast<unsigned char>(c) >> 4];
        out += kDigits[static_cast<unsigned char>(c) & 15];
    }
    return out;
}

std::string Hex16(std::u16string_view text)
{
    std::string utf8;
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // Text that has no UTF-8 form fails the test here.
    EXPECT_TRUE(plat::Utf16ToUtf8(text, utf8));
    return Hex(utf8);
}

// Supplies attachments whose bytes already lie in a file, as the message writer takes a path and
// not the content.
class MimeMessageTest : public testsupport::TempFolderTest {
protected:
    MimeAttachment Attachment(const std::string& bytes, std::u16string fileName, std::u16string displayName)
    {
        // The counter gives each attachment a file of its own, such as stored-1 and stored-2, even
        // when names repeat. The stored name has nothing to do with the names the recipient sees,
        // so a mix-up would show.
        const std::string path = P("stored-" + std::to_string(++stored_));
        testsupport::WriteBytes(path, bytes);
        return MimeAttachment{
            .fileName = std::move(fileName), .displayName = std::move(displayName), .storedPath = path};
    }
    int stored_ = 0;
};

TEST_F(MimeMessageTest, AnyMailReaderReadsTheNamesTheTextAndTheBytesBack)
{
    if (std::string(TRIMORA_PYTHON3_PATH).empty())
        GTEST_SKIP() << "python3 is not installed";
    std::string binary;
    // 37 is odd, so the first 256 steps produce each byte value once. NUL, CR, LF and bytes above
    // 0x7F all occur, which a careless transfer encoding would damage.
    for (int i = 0; i < 1000; ++i)
        binary += static_cast<char>((i * 37) & 0xFF);
    // 49 characters, 139 bytes in UTF-8: too long for one header line before any encoding is
    // added.
    const std::u16string longName = std::u16string(40, u'資') + u"の長い名前.pdf";
    // The empty sender stands for the default one, which is expected below. The body mixes a bare
    // line feed with CRLF and has a line of 300 characters, so it can reach the reader whole only
    // if the writer encodes or folds it.
    MimeMail mail{.from = u"",
                  .to = u"someone@example.com",
                  .subject = u"資料の送付 and a subject long enough to need more than one encoded word, surely",
                  .body = u"こんにちは\nA line\r\n" + std::u16string(300, u'x') + u"\n",
                  .attachments = {}};
    // The display name is expected in the name parameter of Content-Type and the file name in
    // Content-Disposition, which is why the two differ in several cases.
    struct Expected {
        std::string type;
        std::u16string display;
        std::u16string file;
    };
    // Besides plain names these hold quotes, backslashes, line breaks, names that must be folded,
    // and one that looks like an encoded word and has to come back as typed. The Photo name is
    // given with its length of 15, since a string built from the bare literal would stop at the
    // NUL.
    const Expected expected[] = {
        {.type = "application/pdf", .display = u"Report.pdf", .file = u"report.pdf"},
        {.type = "image/jpeg", .display = u"写真 (最終).JPG", .file = u"写真.JPG"},
        {.type = "application/vnd.openxmlformats-officedocument.wordprocessingml.document",
         .display = u"..\\..\\escape \"quoted\".docx",
         .file = u"line\r\nbreak.docx"},
        {.type = "application/pdf", .display = longName, .file = longName},
        {.type = "application/octet-stream", .display = u"=?UTF-8?B?bm8=?=", .file = u"archive.tar"},
        {.type = "application/vnd.ms-excel.sheet.macroEnabled.12", .display = u"a.xlsm", .file = u"a.xlsm"},
        {.type = "application/vnd.openxmlformats-officedocument.presentationml.presentation",
         .display = u"Quarterly review for the regional sales meeting of the whole company, final version.pptx",
         .file = u"Quarterly review for the regional sales meeting of the whole company, final version.pptx"},
        {.type = "image/jpeg", .display = std::u16string(u"Photo\0 tail.jpg", 15), .file = u"photo.jpg"},
    };
    // A NUL would end the name for most readers: it reads as '_'.
    const auto read = [](std::u16string name) {
        // Only NUL is replaced. The CR and LF in line\r\nbreak.docx must come back from the reader
        // unchanged.
        std::replace(name.begin(), name.end(), u'\0', u'_');
        return name;
    };
    // The hexadecimal file name at the end makes each content different, so attachments that
    // swapped their bytes would be noticed.
    for (const Expected& e : expected)
        mail.attachments.push_back(Attachment(binary + Hex16(e.file), e.file, e.display));

    const mailclient::MimeOutcome written = mailclient::WriteMimeMessage(mail, W("outbox"));
    ASSERT_TRUE(written.ok) << written.error;
    // The outbox did not exist before, so this is the mode the writer gives a folder it creates.
    EXPECT_EQ(testsupport::ModeOf(P("outbox")), 0700u);
    EXPECT_EQ(std::filesystem::path(written.path).parent_path(), P("outbox"));
    EXPECT_EQ(std::filesystem::path(written.path).extension(), ".eml");

    // Lines end in CRLF and stay within the 78 columns a line should keep (Office types and long
    // names folded); no bare line feed anywhere.
    const std::string text = testsupport::ReadBytes(written.path);
    size_t start = 0;
    // start is the first byte of a line and end its line feed. For "ab\r\n" at 0, end is 3,
    // text[2] must be CR, and the length without the break is 3 - 1 - 0 = 2.
    for (size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
        // Each line has at least its CR before the feed. This is fatal because the subtraction
        // below would wrap round if end equalled start.
        ASSERT_GT(end, start);
        EXPECT_EQ(text[end - 1], '\r') << "at " << end;
        EXPECT_LE(end - 1 - start, 78u) << text.substr(start, end - 1 - start);
    }
    // start now lies just past the last line feed, so equality means that the message ends with a
    // complete line.
    EXPECT_EQ(start, text.size());

    const corpus::ToolRun run =
        corpus::RunTool({TRIMORA_PYTHON3_PATH, "-c", kReader, written.path}, std::chrono::seconds(60));
    ASSERT_TRUE(run.ExitedWith(0)) << run.Describe();
    std::ostringstream want;
    // The lines follow the order in which kReader prints them, because the whole output is
    // compared as one string.
    want << "from:" << Hex16(mailclient::DefaultSender()) << "\n"
         << "to:" << Hex16(mail.to) << "\n"
         << "subject:" << Hex16(mail.subject) << "\n"
         << "dated:True\nid:True\ntype:multipart/mixed\n"
         // The body's line breaks in their canonical form.
         << "body:" << Hex16(u"こんにちは\r\nA line\r\n" + std::u16string(300, u'x') + u"\r\n") << "\n";
    for (const Expected& e : expected) {
        // The reader gives content types in lower case.
        std::string type = e.type;
        // The expected types keep capitals, as in macroEnabled, so they are lowered to match the
        // reader's output.
        std::transform(type.begin(), type.end(), type.begin(), [](char c) { return std::tolower(c); });
        // The name parameter comes first and the file name second, as in kReader. The bytes are
        // the original ones, after the reader has undone the transfer encoding.
        want << "part:" << type << "|" << Hex16(read(e.display)) << "|" << Hex16(read(e.file)) << "|"
             << Hex(binary + Hex16(e.file)) << "\n";
    }
    EXPECT_EQ(run.out, want.str());
}

// Japanese names as mutt (through support/mutt_reader.py, on a pseudo-terminal) and Python's
// email package read them: every name whole, its extension kept, however long it is; the
// recipients' names decoded.
TEST_F(MimeMessageTest, MuttAndPythonShowAndSaveJapaneseNamesWholeWithTheirExtensions)
{
    if (std::string(TRIMORA_PYTHON3_PATH).empty())
        GTEST_SKIP() << "python3 is not installed";
    const std::u16string names[] = {
        u"写真.jpg",
        u"報告書 (最終版).docx",
        u"v1.2 見積書.xlsx",
        u"report.pdf",
        // Longer than 100 characters, within the 255 bytes a file name may have.
        u"2024年度 第3四半期 地域別売上報告書 - quarterly regional sales report for the board meeting in December, "
        u"final "
        u"version.pdf",
        u"議事録「第3回」.pptx",
    };
    // The second recipient's name holds a comma inside quotes, which must not be taken for the
    // comma between two recipients.
    MimeMail mail{.from = u"",
                  .to = u"山田 太郎 <taro@example.com>, \"佐藤, 花子\" <hanako@example.com>, ops@example.com",
                  .subject = u"資料",
                  .body = u"本文\n",
                  .attachments = {}};
    // The content is made from the name, so each attachment differs from the others.
    for (const std::u16string& name : names)
        mail.attachments.push_back(Attachment("bytes of " + Hex16(name), name, name));
    const mailclient::MimeOutcome written = mailclient::WriteMimeMessage(mail, W("outbox"));
    ASSERT_TRUE(written.ok) << written.error;
    const std::string text = testsupport::ReadBytes(written.path);
    // The check runs over the whole file, so the Japanese body has to be transfer-encoded as well
    // as the headers.
    EXPECT_TRUE(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
        << "every header is 7-bit";

    const corpus::ToolRun mutt =
        corpus::RunTool({TRIMORA_PYTHON3_PATH, TRIMORA_MUTT_READER, written.path}, std::chrono::seconds(120));
    // The reader script reports a missing mutt with exit code 77; any other code but 0 is a
    // failure.
    if (mutt.ExitedWith(77))
        GTEST_SKIP() << "mutt is not installed";
    ASSERT_TRUE(mutt.ExitedWith(0)) << mutt.Describe();
    // The body is entry 1 and has no name, so attachments start at 2: names[0] is entry 2 and the
    // last of the six is entry 7.
    std::string shown = "shown\t1\t\n";
    std::string saved;
    for (size_t i = 0; i < std::size(names); ++i) {
        std::string utf8;
        ASSERT_TRUE(plat::Utf16ToUtf8(names[i], utf8));
        shown += "shown\t" + std::to_string(i + 2) + "\t" + utf8 + "\n";
        saved += "saved\t" + std::to_string(i + 2) + "\t" + utf8 + "\n";
    }
    // The script prints all the shown lines before the saved ones. That is why they are gathered
    // in two strings and joined here.
    EXPECT_EQ(mutt.out, shown + saved);

    const corpus::ToolRun python =
        corpus::RunTool({TRIMORA_PYTHON3_PATH, "-c", kReader, written.path}, std::chrono::seconds(60));
    ASSERT_TRUE(python.ExitedWith(0)) << python.Describe();
    // The recipients are compared as one decoded header, with the quotes still around the name
    // that has a comma.
    EXPECT_NE(python.out.find(
                  "to:" + Hex16(u"山田 太郎 <taro@example.com>, \"佐藤, 花子\" <hanako@example.com>, ops@example.com") +
                  "\n"),
              std::string::npos)
        << python.out;
    // The name must appear twice in a row, once from each header that carries it. The bars on both
    // sides rule out a match on part of a longer name.
    for (const std::u16string& name : names)
        EXPECT_NE(python.out.find("|" + Hex16(name) + "|" + Hex16(name) + "|"), std::string::npos) << python.out;
}

// A text attachment reaches the recipient as the text it holds: UTF-8 bytes are declared as
// such (without a charset every reader takes US-ASCII), and bytes that are not UTF-8 go as data,
// never as text in a charset they are not in. The saved bytes stay the sent ones.
TEST_F(MimeMessageTest, TextAttachmentsCarryTheirCharsetOrGoAsBytes)
{
    if (std::string(TRIMORA_PYTHON3_PATH).empty())
        GTEST_SKIP() << "python3 is not installed";
    const std::string japanese = "会議の議事録です。\n次回は金曜日。\n";
    struct Case {
        std::u16string name;
        std::string bytes;
        std::string type;  // as Python's email reads it
    };
    // The first two are valid UTF-8. The others each break it differently: Shift-JIS bytes, a lead
    // byte C0 that UTF-8 never allows, a three-byte character cut after two, and an encoded
    // surrogate. A check that only looked at lead bytes and lengths would let the surrogate
    // through.
    const Case cases[] = {
        {.name = u"メモ.txt", .bytes = japanese, .type = "text/plain"},
        {.name = u"ascii.TXT", .bytes = "plain words\n", .type = "text/plain"},
        {.name = u"shift-jis.txt", .bytes = "\x89\xEF\x8B\x63\n", .type = "application/octet-stream"},
        {.name = u"overlong.txt", .bytes = "a\xC0\xAF-", .type = "application/octet-stream"},
        {.name = u"cut.txt", .bytes = "\xE4\xBC", .type = "application/octet-stream"},
        {.name = u"surrogate.txt", .bytes = "\xED\xA0\x80", .type = "application/octet-stream"},
    };
    MimeMail mail{.from = u"", .to = u"someone@example.com", .subject = u"s", .body = u"b", .attachments = {}};
    for (const Case& c : cases)
        mail.attachments.push_back(Attachment(c.bytes, c.name, c.name));
    const mailclient::MimeOutcome written = mailclient::WriteMimeMessage(mail, W("outbox"));
    ASSERT_TRUE(written.ok) << written.error;

    // get_content() gives a str for text parts and bytes for others, so the third field tells
    // whether Python treated the part as text. The fourth is the payload before any charset is
    // applied.
    constexpr const char* kTextReader = R"(
import email, email.policy, sys
with open(sys.argv[1], 'rb') as stream:
    message = email.message_from_binary_file(stream, policy=email.policy.default)
for part in message.iter_attachments():
    content = part.get_content()
    shown = content.encode('utf-8', 'surrogateescape').hex() if isinstance(content, str) else 'bytes'
    print(part.get_content_type() + '|' + str(part.get_content_charset()) + '|' + shown + '|' +
          part.get_payload(decode=True).hex())
)";
    const corpus::ToolRun python =
        corpus::RunTool({TRIMORA_PYTHON3_PATH, "-c", kTextReader, written.path}, std::chrono::seconds(60));
    ASSERT_TRUE(python.ExitedWith(0)) << python.Describe();
    std::string want;
    for (const Case& c : cases) {
        // Plain ASCII is declared as utf-8 too, so the charset follows from the text type alone. A
        // part sent as data has none, which Python prints as None.
        const bool text = c.type == "text/plain";
        // For text the same hexadecimal is expected twice: once from the text decoded with the
        // declared charset and encoded again, once from the raw payload. A wrong charset would
        // change only the first.
        want += c.type + "|" + (text ? "utf-8" : "None") + "|" + (text ? Hex(c.bytes) : "bytes") + "|" + Hex(c.bytes) +
                "\n";
    }
    EXPECT_EQ(python.out, want);

    // mutt shows the Japanese text in its pager, not question marks.
    const corpus::ToolRun mutt = corpus::RunTool({TRIMORA_PYTHON3_PATH, TRIMORA_MUTT_READER, "--pager", written.path},
                                                 std::chrono::seconds(120));
    if (mutt.ExitedWith(77))
        GTEST_SKIP() << "mutt is not installed";
    ASSERT_TRUE(mutt.ExitedWith(0)) << mutt.Describe();
    // Both lines are searched for as one string, so they have to follow each other in the pager.
    EXPECT_NE(mutt.out.find("pager\t会議の議事録です。\npager\t次回は金曜日。\n"), std::string::npos) << mutt.out;
    EXPECT_EQ(mutt.out.find("??"), std::string::npos) << mutt.out;
    // The body is entry 1, so the first attachment is saved as entry 2, under its Japanese name.
    EXPECT_NE(mutt.out.find("saved\t2\tメモ.txt\n"), std::string::npos) << mutt.out;
}

// What a recipient's reader makes of --to: exactly the bracketed address and the name as it was
// typed, whatever specials the name holds ("@", ",", ".", parentheses, quotes, runs of spaces).
// Python's email reads the header twice: the default policy's addresses, and getaddresses over
// the raw header with each name decoded afterwards.
struct RecipientCase {
    // The views below refer to string literals, which outlive the test run; text built at run time
    // would have to be kept alive elsewhere.
    const char* name;
    std::u16string_view to;
    std::string_view read;  // "name|address" per mailbox, each on a line
    std::string_view mutt;  // the To line of mutt's pager (which shows a name without its quotes' backslashes)
};

// GoogleTest finds this through the argument's namespace and shows the case's name instead of
// dumping the struct's bytes.
void PrintTo(const RecipientCase& c, std::ostream* out) { *out << c.name; }

class MimeRecipientTest : public MimeMessageTest, public ::testing::WithParamInterface<RecipientCase> {};

TEST_P(MimeRecipientTest, EveryReaderGetsTheTypedAddressAndName)
{
    if (std::string(TRIMORA_PYTHON3_PATH).empty())
        GTEST_SKIP() << "python3 is not installed";
    const RecipientCase& c = GetParam();
    // An empty answer means no problem was found. The check has to accept each list that is
    // written below, so the two can't disagree about these names.
    ASSERT_EQ(mailclient::AddressListProblem(c.to), "");
    const MimeMail mail{.from = u"", .to = std::u16string(c.to), .subject = u"s", .body = u"b", .attachments = {}};
    const mailclient::MimeOutcome written = mailclient::WriteMimeMessage(mail, W("outbox"));
    ASSERT_TRUE(written.ok) << written.error;
    const std::string text = testsupport::ReadBytes(written.path);
    // Names outside ASCII must be encoded, while the address next to them stays readable as it is.
    EXPECT_TRUE(
        std::all_of(text.begin(), text.end(), [](char byte) { return static_cast<unsigned char>(byte) < 0x80; }));

    // getaddresses splits the header before the names are decoded. Decoded first, a comma inside a
    // name would look like the start of another mailbox.
    constexpr const char* kAddressReader = R"(
import email, email.policy, email.utils, email.header, sys
with open(sys.argv[1], 'rb') as stream:
    raw = stream.read()
for address in email.message_from_bytes(raw, policy=email.policy.default)['To'].addresses:
    print('default:' + address.display_name + '|' + address.addr_spec)
for name, address in email.utils.getaddresses(email.message_from_bytes(raw).get_all('To')):
    print('getaddresses:' + str(email.header.make_header(email.header.decode_header(name))) + '|' + address)
)";
    const corpus::ToolRun python =
        corpus::RunTool({TRIMORA_PYTHON3_PATH, "-c", kAddressReader, written.path}, std::chrono::seconds(60));
    ASSERT_TRUE(python.ExitedWith(0)) << python.Describe();
    std::string expected;
    for (const char* reader : {"default:", "getaddresses:"}) {
        std::istringstream lines{std::string(c.read)};
        for (std::string line; std::getline(lines, line);)
            expected += reader + line + "\n";
    }
    // On failure only the headers are shown, up to the first empty line.
    EXPECT_EQ(python.out, expected) << text.substr(0, text.find("\r\n\r\n"));

    const corpus::ToolRun mutt = corpus::RunTool({TRIMORA_PYTHON3_PATH, TRIMORA_MUTT_READER, "--pager", written.path},
                                                 std::chrono::seconds(120));
    if (mutt.ExitedWith(77))
        GTEST_SKIP() << "mutt is not installed";
    ASSERT_TRUE(mutt.ExitedWith(0)) << mutt.Describe();
    // The line break at the end makes this match the To line to its end, so an extra recipient
    // would fail the test.
    EXPECT_NE(mutt.out.find("pager\tTo: " + std::string(c.mutt) + "\n"), std::string::npos) << mutt.out;
}

// Quotes around a whole name are syntax and are gone from the expected reading, while the quote in
// O"Brien belongs to the name and stays. Names with a comma, parentheses, "@" or similar specials
// appear quoted in mutt's line; plain words and runs of spaces do not. The name that looks like an
// encoded word must not be decoded by any of the readers.
INSTANTIATE_TEST_SUITE_P(
    Cases, MimeRecipientTest,
    ::testing::Values(RecipientCase{.name = "an_address_as_the_name",
                                    .to = u"sato@example.com <tanaka@example.com>",
                                    .read = "sato@example.com|tanaka@example.com\n",
                                    .mutt = "\"sato@example.com\" <tanaka@example.com>"},
                      RecipientCase{.name = "a_dotted_name_with_parentheses",
                                    .to = u"Dr. Sato (Sales) <sato@example.com>",
                                    .read = "Dr. Sato (Sales)|sato@example.com\n",
                                    .mutt = "\"Dr. Sato (Sales)\" <sato@example.com>"},
                      RecipientCase{.name = "a_comma_in_parentheses",
                                    .to = u"Sato (Sales, Tokyo) <sato@example.com>, ops@example.com",
                                    .read = "Sato (Sales, Tokyo)|sato@example.com\n|ops@example.com\n",
                                    .mutt = "\"Sato (Sales, Tokyo)\" <sato@example.com>, ops@example.com"},
                      RecipientCase{.name = "a_quoted_name_with_a_comma",
                                    .to = u"\"Sato, Hanako\" <hanako@example.com>",
                                    .read = "Sato, Hanako|hanako@example.com\n",
                                    .mutt = "\"Sato, Hanako\" <hanako@example.com>"},
                      RecipientCase{.name = "other_specials",
                                    .to = u"a;b:c[d] <x@example.com>, O\"Brien \\ Co <y@example.com>",
                                    .read = "a;b:c[d]|x@example.com\nO\"Brien \\ Co|y@example.com\n",
                                    .mutt = "\"a;b:c[d]\" <x@example.com>, OBrien  Co <y@example.com>"},
                      RecipientCase{.name = "a_run_of_spaces",
                                    .to = u"Mr  Two  Spaces <t@example.com>",
                                    .read = "Mr  Two  Spaces|t@example.com\n",
                                    .mutt = "Mr  Two  Spaces <t@example.com>"},
                      RecipientCase{.name = "plain_atoms",
                                    .to = u"Taro Yamada <taro@example.com>",
                                    .read = "Taro Yamada|taro@example.com\n",
                                    .mutt = "Taro Yamada <taro@example.com>"},
                      RecipientCase{.name = "japanese_with_a_comma_and_parentheses",
                                    .to = u"\"佐藤, 花子\" <hanako@example.com>, 佐藤 (営業) <eigyo@example.com>",
                                    .read = "佐藤, 花子|hanako@example.com\n佐藤 (営業)|eigyo@example.com\n",
                                    .mutt = "\"佐藤, 花子\" <hanako@example.com>, \"佐藤 (営業)\" <eigyo@example.com>"},
                      RecipientCase{.name = "a_name_that_looks_encoded",
                                    .to = u"=?UTF-8?B?bm8=?= <x@example.com>",
                                    .read = "=?UTF-8?B?bm8=?=|x@example.com\n",
                                    .mutt = "=?UTF-8?B?bm8=?= <x@example.com>"},
                      RecipientCase{.name = "bare_addresses",
                                    .to = u"a@example.com, b@example.com",
                                    .read = "|a@example.com\n|b@example.com\n",
                                    .mutt = "a@example.com, b@example.com"}),
    testsupport::NamedByField());

// A line break in one of these values would end its header, and the rest would be read as a header
// of its own, such as the Bcc in the first case.
TEST_F(MimeMessageTest, RefusesLineBreaksInTheSendersHeadersAndWritesNothing)
{
    struct Case {
        std::u16string from;
        std::u16string to;
        std::u16string subject;
    };
    // Each case spoils a different field with a different break: CRLF in the recipients, a lone LF
    // in the subject, a lone CR at the end of the sender.
    for (const Case& c : {Case{.from = u"", .to = u"a@example.com\r\nBcc: b@example.com", .subject = u"s"},
                          Case{.from = u"", .to = u"a@example.com", .subject = u"s\nX-Injected: 1"},
                          Case{.from = u"me@localhost\r", .to = u"a@example.com", .subject = u"s"}}) {
        const MimeMail mail{.from = c.from, .to = c.to, .subject = c.subject, .body = u"", .attachments = {}};
        const mailclient::MimeOutcome written = mailclient::WriteMimeMessage(mail, W("outbox"));
        EXPECT_FALSE(written.ok);
        EXPECT_FALSE(written.error.empty());
    }
    // The refusal has to come before the outbox is created, not just before the message is
    // written.
    EXPECT_FALSE(testsupport::Exists(P("outbox")));
}

// The same mail is written three times, so the name can't depend on the content alone.
TEST_F(MimeMessageTest, EachMessageGetsANameOfItsOwn)
{
    const MimeMail mail{
        .from = u"me@localhost", .to = u"a@example.com", .subject = u"s", .body = u"b", .attachments = {}};
    std::set<std::string> paths;
    for (int i = 0; i < 3; ++i) {
        const mailclient::MimeOutcome written = mailclient::WriteMimeMessage(mail, W("outbox"));
        ASSERT_TRUE(written.ok) << written.error;
        // A set drops repeated paths, so three entries mean three different names.
        paths.insert(written.path);
    }
    EXPECT_EQ(paths.size(), 3u);
    size_t files = 0;
    // Counting the files as well shows that each message is really there and that no temporary
    // file stayed behind.
    for (const auto& entry : std::filesystem::directory_iterator(P("outbox"))) {
        EXPECT_EQ(entry.path().extension(), ".eml");
        ++files;
    }
    EXPECT_EQ(files, 3u);
}

TEST_F(MimeMessageTest, AMissingAttachmentFailsTheMessageAndLeavesNoFile)
{
    MimeMail mail{.from = u"", .to = u"a@example.com", .subject = u"s", .body = u"b", .attachments = {}};
    // No file was ever written at this path, so the failure comes from reading the attachment and
    // not from checking the headers.
    mail.attachments.push_back({.fileName = u"a.pdf", .displayName = u"a.pdf", .storedPath = P("gone")});
    EXPECT_FALSE(mailclient::WriteMimeMessage(mail, W("outbox")).ok);
    // is_empty throws for a missing folder, so the outbox is expected to exist here, unlike after
    // a refused header.
    EXPECT_TRUE(std::filesystem::is_empty(P("outbox")));
}

// A message half written by a send that was killed goes at the next write, however new it is; one
// whose writer still holds its lock (a process this one cannot see, in another pid namespace)
// stays, and so does a link under such a name.
TEST_F(MimeMessageTest, APartialMessageOfAKilledSendGoesAtTheNextWrite)
{
    // Made by hand because the leftovers have to be in place before the first write.
    ASSERT_EQ(::mkdir(P("outbox").c_str(), 0700), 0);
    // The child exits at once and only lends its process id, which then belongs to no running
    // process. _exit keeps it from running the parent's exit handlers or flushing its buffers a
    // second time.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    // Until it is reaped, an ended child still holds its process id and would look alive to a
    // check with kill.
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    // The names take the form of a partial message: a dot, a fixed word, the writer's process id
    // and sixteen hexadecimal digits. All three use the dead child's id, so the id alone can't
    // explain why one goes and two stay.
    const std::string prefix = P("outbox/.trimora-" + std::to_string(child) + "-");
    const std::string dead = prefix + "0123456789abcdef";
    const std::string held = prefix + "fedcba9876543210";
    const std::string linked = prefix + "00000000000000ff";
    testsupport::WriteBytes(dead, std::string(100000, 'x'));
    testsupport::WriteBytes(held, std::string(100000, 'y'));
    // The link points at the held file. Following it would mean judging or removing a file other
    // than the one named.
    ASSERT_EQ(::symlink(held.c_str(), linked.c_str()), 0);
    // An flock lock belongs to this open file, not to the process. The writer runs in the same
    // process but opens the file anew, so it still finds it locked. The descriptor must stay open
    // until the checks are done.
    const int holder = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    // LOCK_NB makes an unexpected holder fail the test at once instead of blocking it.
    ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);

    const MimeMail mail{.from = u"", .to = u"a@example.com", .subject = u"s", .body = u"b", .attachments = {}};
    // An ordinary write does the cleaning; no separate call is needed, and the files that stay
    // must not make it fail.
    ASSERT_TRUE(mailclient::WriteMimeMessage(mail, W("outbox")).ok);
    EXPECT_FALSE(testsupport::Exists(dead));
    EXPECT_TRUE(testsupport::Exists(held));
    // is_symlink looks at the link itself, so it can't pass merely because the target is still
    // there.
    EXPECT_TRUE(std::filesystem::is_symlink(linked));
    ::close(holder);
}

TEST(ContentType, FollowsTheExtensionInAnyCase)
{
    struct Case {
        std::u16string_view name;
        std::string_view type;
    };
    // The names without a known extension share one fallback type. README has no dot at all, .exe
    // is not mapped to a type of its own, and in a.pdf/b the dot stands before the slash and so
    // belongs to a folder, not to the file b.
    for (const Case& c : {Case{u"a.PDF", "application/pdf"}, Case{u"a.jpeg", "image/jpeg"}, Case{u"a.png", "image/png"},
                          Case{u"a.bmp", "image/bmp"}, Case{u"a.gif", "image/gif"}, Case{u"a.zip", "application/zip"},
                          Case{u"notes.txt", "text/plain"},
                          Case{u"a.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
                          Case{u"a.docm", "application/vnd.ms-word.document.macroEnabled.12"},
                          Case{u"a.pptm", "application/vnd.ms-powerpoint.presentation.macroEnabled.12"},
                          Case{u"README", "application/octet-stream"}, Case{u"a.pdf/b", "application/octet-stream"},
                          Case{u"a.exe", "application/octet-stream"}}) {
        EXPECT_EQ(mailclient::ContentTypeOf(c.name), c.type);
    }
}

}  // namespace
