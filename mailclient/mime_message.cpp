#include "mailclient/mime_message.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <new>

#include "mailclient/partial_messages.h"
#include "platform/app_data.h"
#include "platform/fs.h"
#include "platform/fs_bytes.h"
#include "platform/home_folder.h"
#include "platform/percent_encoded.h"
#include "platform/quoted_text.h"
#include "platform/temp_entry.h"
#include "platform/unique_fd.h"
#include "platform/utf.h"

namespace mailclient {

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Bytes of base64 input that make one 76-column line.
constexpr size_t kBase64LineBytes = 57;
// UTF-8 bytes in one encoded word: 52 base64 characters, 64 columns with its frame, so that
// a header's first line stays within 78 columns.
constexpr size_t kEncodedWordBytes = 39;
// Percent-encoded characters in one RFC 2231 continuation.
constexpr size_t kContinuationChars = 54;

void AppendBase64(std::string& out, std::string_view bytes)
{
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16) |
                           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8) |
                           static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 2]));
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += kBase64[(v >> 6) & 63];
        out += kBase64[v & 63];
    }
    if (i < bytes.size()) {
        uint32_t v = static_cast<uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
        if (i + 1 < bytes.size())
            v |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < bytes.size() ? kBase64[(v >> 6) & 63] : '=';
        out += '=';
    }
}

// Text in its canonical MIME form: every line break CRLF.
std::string CanonicalLines(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            out += "\r\n";
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool IsPrintableAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

bool HasLineBreak(std::u16string_view text) { return text.find_first_of(u"\r\n", 0, 3) != text.npos; }

// RFC 2047 encoded words, folded one to a line, never splitting a character.
std::string EncodedWords(std::string_view utf8)
{
    std::string out;
    size_t at = 0;
    while (at < utf8.size()) {
        size_t end = std::min(at + kEncodedWordBytes, utf8.size());
        while (end > at + 1 && end < utf8.size() && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
            --end;
        if (!out.empty())
            out += "\r\n ";
        out += "=?UTF-8?B?";
        AppendBase64(out, utf8.substr(at, end - at));
        out += "?=";
        at = end;
    }
    return out;
}

// A header's text: as it stands when it is short printable ASCII, else encoded words.
std::string HeaderText(std::string_view utf8)
{
    if (IsPrintableAscii(utf8) && utf8.size() <= 900 && utf8.find("=?") == utf8.npos)
        return std::string(utf8);
    return EncodedWords(utf8);
}

std::string_view Trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// Whether text is one quoted string from its first character to its last.
bool IsOneQuotedString(std::string_view text)
{
    if (text.size() < 2 || text.front() != '"')
        return false;
    for (size_t i = 1; i < text.size(); ++i) {
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '"')
            return i + 1 == text.size();
    }
    return false;
}

// A quoted string's text: its quotes and the backslashes of its quoted pairs dropped.
std::string Unquoted(std::string_view quoted)
{
    std::string text;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
        if (quoted[i] == '\\' && i + 2 < quoted.size())
            ++i;
        text += quoted[i];
    }
    return text;
}

bool IsAtomChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

// Atoms between single spaces: a phrase every reader takes as it stands. A special ("@", ",",
// ".", "(", '"' and the rest) would end or change it, and a run of spaces would be read as one.
bool IsAtomPhrase(std::string_view phrase)
{
    if (phrase.empty() || phrase.front() == ' ' || phrase.back() == ' ' || phrase.find("  ") != phrase.npos)
        return false;
    return std::all_of(phrase.begin(), phrase.end(), [](char c) { return c == ' ' || IsAtomChar(c); });
}

// The name before a bracketed address as the reader gets it back: as it stands when it is atoms,
// a quoted string when it is other printable ASCII, else encoded words. A name typed as one
// quoted string is its text.
std::string PhraseText(std::string_view phrase)
{
    const std::string text = IsOneQuotedString(phrase) ? Unquoted(phrase) : std::string(phrase);
    if (IsAtomPhrase(text) && text.find("=?") == text.npos)
        return text;
    if (IsPrintableAscii(text) && text.size() <= 900 && text.find("=?") == text.npos)
        return plat::BackslashQuoted(text);
    return EncodedWords(text);
}

// One mailbox as written: "name <address>", the name as PhraseText writes it. The address stays
// as given (an address in UTF-8 is written as UTF-8), and so does a bare address; a bare text
// without "@" is a name.
std::string MailboxText(std::string_view mailbox)
{
    mailbox = Trimmed(mailbox);
    const size_t open = mailbox.rfind('<');
    if (open == mailbox.npos || mailbox.back() != '>')
        return mailbox.find('@') != mailbox.npos ? std::string(mailbox) : HeaderText(mailbox);
    const std::string_view phrase = Trimmed(mailbox.substr(0, open));
    const std::string_view address = mailbox.substr(open);
    if (phrase.empty())
        return std::string(address);
    return PhraseText(phrase) + " " + std::string(address);
}

// The mailboxes of an address list (From, To): split at commas outside quotes, parentheses and
// angle brackets, trimmed, empty ones dropped.
std::vector<std::string_view> Mailboxes(std::string_view utf8)
{
    std::vector<std::string_view> mailboxes;
    bool quoted = false;
    bool angled = false;
    int parenthesised = 0;
    size_t start = 0;
    for (size_t i = 0; i <= utf8.size(); ++i) {
        const char c = i < utf8.size() ? utf8[i] : ',';
        if (c == '\\' && (quoted || parenthesised > 0) && i + 1 < utf8.size()) {
            ++i;  // a quoted pair
            continue;
        }
        if (c == '"' && !angled && parenthesised == 0)
            quoted = !quoted;
        else if (c == '<' && !quoted && parenthesised == 0)
            angled = true;
        else if (c == '>' && !quoted && parenthesised == 0)
            angled = false;
        else if (c == '(' && !quoted && !angled)
            ++parenthesised;
        else if (c == ')' && !quoted && !angled && parenthesised > 0)
            --parenthesised;
        if (c != ',' || ((quoted || angled || parenthesised > 0) && i < utf8.size()))
            continue;
        const std::string_view mailbox = Trimmed(utf8.substr(start, i - start));
        start = i + 1;
        if (!mailbox.empty())
            mailboxes.push_back(mailbox);
    }
    return mailboxes;
}

std::string AddressListText(std::string_view utf8)
{
    std::string out;
    for (const std::string_view mailbox : Mailboxes(utf8)) {
        if (!out.empty())
            out += ",\r\n ";
        out += MailboxText(mailbox);
    }
    return out;
}

// Atoms of atom characters joined by single dots.
bool IsDotAtom(std::string_view text)
{
    if (text.empty() || text.front() == '.' || text.back() == '.' || text.find("..") != text.npos)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) { return c == '.' || IsAtomChar(c); });
}

// local@domain in ASCII: a dot-atom or quoted local part, a domain of letters, digits and
// hyphens between dots.
bool IsAddrSpec(std::string_view address)
{
    const size_t at = address.rfind('@');
    if (at == address.npos || at == 0 || at + 1 == address.size())
        return false;
    const std::string_view local = address.substr(0, at);
    const std::string_view domain = address.substr(at + 1);
    const bool quotedLocal =
        local.size() >= 2 && local.front() == '"' && local.back() == '"' && IsPrintableAscii(local);
    if (!quotedLocal && !IsDotAtom(local))
        return false;
    return IsDotAtom(domain) && std::all_of(domain.begin(), domain.end(), [](char c) {
               return c == '.' || c == '-' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9');
           });
}

// Columns a header line may take (RFC 5322's "SHOULD").
constexpr size_t kLineColumns = 78;

// A name that may stand in a quoted parameter as it is, on one line after " parameter=".
bool IsPlainName(std::string_view parameter, std::string_view utf8)
{
    return !utf8.empty() && IsPrintableAscii(utf8) && utf8.find("=?") == utf8.npos &&
           1 + parameter.size() + 1 + plat::BackslashQuoted(utf8).size() + 1 <= kLineColumns;
}

bool IsAttributeChar(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos;
}

// filename*0*=UTF-8''...; filename*1*=...: RFC 2231 continuations of percent-encoded UTF-8.
std::string ExtendedParameter(std::string_view name, std::string_view utf8)
{
    std::vector<std::string> pieces(1);
    for (const char c : utf8) {
        const std::string encoded = plat::PercentEncoded(std::string_view(&c, 1), IsAttributeChar);
        if (pieces.back().size() + encoded.size() > kContinuationChars)
            pieces.emplace_back();
        pieces.back() += encoded;
    }
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += ";\r\n ";
        out += std::string(name) + "*" + std::to_string(i) + "*=" + (i == 0 ? "UTF-8''" : "") + pieces[i];
    }
    return out;
}

std::string TwoDigits(int value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%02d", value);
    return text;
}

std::string DateHeader(const struct tm& local)
{
    static constexpr const char* kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const long offset = local.tm_gmtoff / 60;
    const long magnitude = offset < 0 ? -offset : offset;
    char text[64];
    std::snprintf(text, sizeof text, "%s, %d %s %04d %02d:%02d:%02d %c%02ld%02ld", kDays[local.tm_wday % 7],
                  local.tm_mday, kMonths[local.tm_mon % 12], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string Stamp(const struct tm& local)
{
    return std::to_string(local.tm_year + 1900) + TwoDigits(local.tm_mon + 1) + TwoDigits(local.tm_mday) + "-" +
           TwoDigits(local.tm_hour) + TwoDigits(local.tm_min) + TwoDigits(local.tm_sec);
}

// Writes through a buffer; the first failure sticks.
class Output {
public:
    explicit Output(int fd) : m_fd(fd) {}
    void Write(std::string_view text)
    {
        m_buffer += text;
        if (m_buffer.size() >= 64 * 1024)
            Flush();
    }
    void Flush()
    {
        if (m_ok && !m_buffer.empty())
            m_ok = plat::WriteAll(m_fd, m_buffer);
        m_buffer.clear();
    }
    bool Ok() const noexcept { return m_ok; }

private:
    int m_fd;
    std::string m_buffer;
    bool m_ok = true;
};

bool WriteBase64Lines(Output& out, std::string_view bytes)
{
    for (size_t at = 0; at < bytes.size(); at += kBase64LineBytes) {
        std::string line;
        AppendBase64(line, bytes.substr(at, kBase64LineBytes));
        line += "\r\n";
        out.Write(line);
    }
    return out.Ok();
}

// The stored file in base64, read in whole lines' worth of bytes.
bool WriteFileBase64(Output& out, const std::string& path)
{
    plat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return false;
    std::string chunk(kBase64LineBytes * 1024, '\0');
    size_t filled = 0;
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk.data() + filled, chunk.size() - filled);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        filled += static_cast<size_t>(got);
        if (got == 0 || filled == chunk.size()) {
            if (!WriteBase64Lines(out, std::string_view(chunk.data(), filled)))
                return false;
            filled = 0;
        }
        if (got == 0)
            return true;
    }
}

// Whether a byte stream is UTF-8, fed in pieces: no overlong form, no surrogate, nothing past
// U+10FFFF, no sequence cut off at the end.
class Utf8Check {
public:
    void Feed(std::string_view bytes) noexcept
    {
        for (const char c : bytes) {
            if (!m_ok)
                return;
            const auto byte = static_cast<unsigned char>(c);
            if (m_need == 0) {
                Start(byte);
                continue;
            }
            if ((byte & 0xC0) != 0x80) {
                m_ok = false;
                return;
            }
            m_point = (m_point << 6) | (byte & 0x3F);
            if (--m_need == 0)
                m_ok = m_point >= m_least && m_point <= 0x10FFFF && (m_point < 0xD800 || m_point > 0xDFFF);
        }
    }
    bool Valid() const noexcept { return m_ok && m_need == 0; }
    bool Failed() const noexcept { return !m_ok; }

private:
    void Start(unsigned char byte) noexcept
    {
        if (byte < 0x80)
            return;
        if ((byte & 0xE0) == 0xC0)
            Expect(1, byte & 0x1F, 0x80);
        else if ((byte & 0xF0) == 0xE0)
            Expect(2, byte & 0x0F, 0x800);
        else if ((byte & 0xF8) == 0xF0)
            Expect(3, byte & 0x07, 0x10000);
        else
            m_ok = false;
    }
    void Expect(int more, uint32_t bits, uint32_t least) noexcept
    {
        m_need = more;
        m_point = bits;
        m_least = least;
    }

    bool m_ok = true;
    int m_need = 0;
    uint32_t m_point = 0;
    uint32_t m_least = 0;
};

// Whether the stored file is UTF-8 throughout; false when it cannot be read.
bool IsStoredUtf8(const std::string& path)
{
    plat::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd)
        return false;
    Utf8Check check;
    std::string chunk(64 * 1024, '\0');
    for (;;) {
        const ssize_t got = ::read(fd.get(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0)
            return check.Valid();
        check.Feed(std::string_view(chunk.data(), static_cast<size_t>(got)));
        if (check.Failed())
            return false;
    }
}

// The type a reader takes the bytes for: text only with the charset its bytes are in, so that
// no reader falls back to US-ASCII; text that is not UTF-8 is sent as bytes.
std::string AttachmentContentType(const MimeAttachment& attachment)
{
    const std::string_view type = ContentTypeOf(attachment.fileName);
    if (!type.starts_with("text/"))
        return std::string(type);
    return IsStoredUtf8(attachment.storedPath) ? std::string(type) + "; charset=UTF-8" : "application/octet-stream";
}

std::string AttachmentHeaders(const MimeAttachment& attachment)
{
    // A NUL ends a name for most readers: it goes as '_', as the add-in shows it.
    std::string display = plat::Utf16ToUtf8Replacing(attachment.displayName);
    std::string file = plat::Utf16ToUtf8Replacing(attachment.fileName);
    std::replace(display.begin(), display.end(), '\0', '_');
    std::replace(file.begin(), file.end(), '\0', '_');
    const std::string type = AttachmentContentType(attachment);
    constexpr std::string_view kContentType = "Content-Type:";
    // An Office type is longer than a line leaves beside the field's name: it goes on the next.
    std::string headers(kContentType);
    headers += kContentType.size() + 1 + type.size() + 1 > kLineColumns ? "\r\n " : " ";
    headers += type + ";\r\n name=";
    // Encoded words in a quoted string: readers decode them there (mutt, Python's email), while
    // outside quotes "=?" makes the parameter invalid, and several words are cut at the first.
    headers += IsPlainName("name", display) ? plat::BackslashQuoted(display) : "\"" + EncodedWords(display) + "\"";
    headers += "\r\nContent-Disposition: attachment;\r\n ";
    // RFC 2231 alone: a second, plain filename beside it is the one some readers take, and no
    // plain stand-in keeps a name that is not ASCII.
    headers +=
        IsPlainName("filename", file) ? "filename=" + plat::BackslashQuoted(file) : ExtendedParameter("filename", file);
    headers += "\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    return headers;
}

MimeOutcome Failure(std::string error) { return MimeOutcome{.ok = false, .path = {}, .error = std::move(error)}; }

}  // namespace

MimeMail MimeMailOf(const Mail& mail)
{
    MimeMail message{.from = {}, .to = mail.To(), .subject = mail.Subject(), .body = mail.Body(), .attachments = {}};
    for (AttachmentSnapshot& entry : mail.Snapshot(false))
        message.attachments.push_back(MimeAttachment{.fileName = std::move(entry.fileName),
                                                     .displayName = std::move(entry.displayName),
                                                     .storedPath = std::move(entry.storedPath)});
    return message;
}

std::u16string DefaultSender()
{
    const std::string user = plat::UserName();
    const bool usable = !user.empty() && std::all_of(user.begin(), user.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
    return plat::FromFsBytes((usable ? user : std::string("user")) + "@localhost");
}

std::string_view ContentTypeOf(std::u16string_view fileName)
{
    struct Type {
        std::u16string_view extension;
        std::string_view type;
    };
    static constexpr Type kTypes[] = {
        {u"pdf", "application/pdf"},
        {u"jpg", "image/jpeg"},
        {u"jpeg", "image/jpeg"},
        {u"png", "image/png"},
        {u"bmp", "image/bmp"},
        {u"gif", "image/gif"},
        {u"zip", "application/zip"},
        {u"txt", "text/plain"},
        {u"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {u"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {u"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {u"docm", "application/vnd.ms-word.document.macroEnabled.12"},
        {u"xlsm", "application/vnd.ms-excel.sheet.macroEnabled.12"},
        {u"pptm", "application/vnd.ms-powerpoint.presentation.macroEnabled.12"},
    };
    const size_t dot = fileName.rfind(u'.');
    if (dot == fileName.npos)
        return "application/octet-stream";
    std::u16string extension(fileName.substr(dot + 1));
    if (extension.find_first_of(u"/\\") != extension.npos)
        return "application/octet-stream";
    for (char16_t& c : extension)
        if (c >= u'A' && c <= u'Z')
            c = static_cast<char16_t>(c - u'A' + u'a');
    for (const Type& type : kTypes)
        if (type.extension == extension)
            return type.type;
    return "application/octet-stream";
}

std::string AddressListProblem(std::u16string_view list)
{
    const std::string utf8 = plat::Utf16ToUtf8Replacing(list);
    const std::vector<std::string_view> mailboxes = Mailboxes(utf8);
    if (mailboxes.empty())
        return "no address";
    for (const std::string_view mailbox : mailboxes) {
        const size_t open = mailbox.rfind('<');
        const bool angled = open != mailbox.npos && mailbox.back() == '>';
        const std::string_view address = angled ? mailbox.substr(open + 1, mailbox.size() - open - 2) : mailbox;
        if (!IsAddrSpec(address))
            return "\"" + std::string(mailbox) +
                   "\" is not a mail address (local@domain in ASCII, a name before it in angle brackets: "
                   "Name <local@domain>)";
    }
    return {};
}

MimeOutcome WriteMimeMessage(const MimeMail& mail, std::u16string_view outbox)
try {
    const std::u16string from = mail.from.empty() ? DefaultSender() : mail.from;
    if (HasLineBreak(from) || HasLineBreak(mail.to) || HasLineBreak(mail.subject))
        return Failure("a header value (From, To or Subject) holds a line break");
    // Never raw 8-bit in an address: names are encoded, addresses must be ASCII.
    if (!mail.to.empty())
        if (const std::string problem = AddressListProblem(mail.to); !problem.empty())
            return Failure("To: " + problem);
    if (mail.to.find(u'\0') != mail.to.npos || from.find(u'\0') != from.npos)
        return Failure("a header value holds a zero character");

    std::u16string folder(outbox);
    while (folder.size() > 1 && folder.back() == u'/')
        folder.pop_back();
    if (folder.empty() || !plat::CreatePrivateFolders(folder))
        return Failure("the outbox folder cannot be created");
    std::string folderBytes;
    if (plat::PathToFs(folder, folderBytes) != plat::FsError::Ok)
        return Failure("the outbox path cannot be used");

    const time_t now = ::time(nullptr);
    struct tm local {};
    if (!::localtime_r(&now, &local))
        return Failure("the clock cannot be read");
    std::string random;
    std::string boundaryRandom;
    if (!plat::RandomHex(8, random) || !plat::RandomHex(12, boundaryRandom))
        return Failure("no random bytes");
    const std::string boundary = "=_Trimora_" + boundaryRandom;

    // What a killed send left half written goes first; this message is held locked while it is written.
    RemoveDeadPartialMessages(folderBytes);
    plat::TempFile temporary;
    if (temporary.Create(folderBytes) != plat::FsError::Ok || !LockPartialMessage(temporary.Descriptor()))
        return Failure("no file can be made in the outbox");

    Output out(temporary.Descriptor());
    std::string headers;
    headers += "From: " + AddressListText(plat::Utf16ToUtf8Replacing(from)) + "\r\n";
    headers += "To: " + AddressListText(plat::Utf16ToUtf8Replacing(mail.to)) + "\r\n";
    headers += "Subject: " + HeaderText(plat::Utf16ToUtf8Replacing(mail.subject)) + "\r\n";
    headers += "Date: " + DateHeader(local) + "\r\n";
    headers += "Message-ID: <" + Stamp(local) + "." + random + "@localhost>\r\n";
    headers += "MIME-Version: 1.0\r\n";
    headers += "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n";
    headers += "This is a message in MIME format.\r\n\r\n";
    headers += "--" + boundary + "\r\n";
    headers += "Content-Type: text/plain; charset=UTF-8\r\nContent-Transfer-Encoding: base64\r\n\r\n";
    out.Write(headers);
    WriteBase64Lines(out, CanonicalLines(plat::Utf16ToUtf8Replacing(mail.body)));
    for (const MimeAttachment& attachment : mail.attachments) {
        out.Write("\r\n--" + boundary + "\r\n" + AttachmentHeaders(attachment));
        out.Flush();
        if (!out.Ok() || !WriteFileBase64(out, attachment.storedPath))
            return Failure("an attachment cannot be read, or the message cannot be written");
    }
    out.Write("\r\n--" + boundary + "--\r\n");
    out.Flush();
    if (!out.Ok())
        return Failure("the message cannot be written");

    // Never over another message: the next number when the name is taken.
    const std::string stamp = Stamp(local);
    for (int counter = 1; counter <= 10000; ++counter) {
        const std::string path = plat::JoinPath(folderBytes, stamp + "-" + std::to_string(counter) + ".eml");
        const plat::FsError placed = temporary.Commit(path, 0600, false, nullptr);
        if (placed == plat::FsError::Ok)
            return MimeOutcome{.ok = true, .path = path, .error = {}};
        if (placed != plat::FsError::Exists)
            break;
    }
    return Failure("the message cannot be named in the outbox");
} catch (const std::bad_alloc&) {
    return Failure("out of memory");
}

}  // namespace mailclient
