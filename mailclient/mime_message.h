// The mail that is sent, as a MIME message (.eml) that any mail client reads: the headers (a
// subject that is not ASCII as RFC 2047 words; each name of From and To read back as it was
// typed: atoms as they stand, other ASCII as a quoted string, the rest as RFC 2047 words), a
// UTF-8 text body and each attachment in base64 (text with its charset) under its display name
// ("name", RFC 2047 words) and file name ("filename", RFC 2231 when not plain ASCII or too long
// for its line), both whole, every attachment header line within 78 columns. Names come from
// other people's mails and are encoded, never refused; header values of the sender (From, To,
// Subject) with a line break are refused, and so is a To that is not a list of mail addresses.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "mailclient/mail.h"

namespace mailclient {

struct MimeAttachment {
    std::u16string fileName;
    std::u16string displayName;
    std::string storedPath;  // the bytes to send, as a file-system path
};

struct MimeMail {
    std::u16string from;  // empty: the user's name at localhost
    std::u16string to;
    std::u16string subject;
    std::u16string body;
    std::vector<MimeAttachment> attachments;
};

struct MimeOutcome {
    bool ok = false;
    std::string path;  // the message written, as a file-system path
    std::string error;  // one line when !ok

    explicit operator bool() const noexcept { return ok; }
};

// The mail as it stands now, attachments in their order.
MimeMail MimeMailOf(const Mail& mail);
// "<user>@localhost" for the user running the program.
std::u16string DefaultSender();
// The media type of an attachment by the file name's extension. A text type is sent with
// "charset=UTF-8" when the bytes are UTF-8, else as application/octet-stream.
std::string_view ContentTypeOf(std::u16string_view fileName);

// Why an address list (To) cannot be written without raw 8-bit or a guess: empty when every
// mailbox is an ASCII addr-spec (RFC 5322), bare or after a name in angle brackets; the name may
// be any text (written so that it reads back as typed). Commas inside quotes, parentheses and
// angle brackets do not part mailboxes.
std::string AddressListProblem(std::u16string_view list);

// Writes the message into outbox (created with mode 0700 when missing) under a new name ending
// in ".eml": through a temporary file there, renamed once complete, never over another message.
MimeOutcome WriteMimeMessage(const MimeMail& mail, std::u16string_view outbox);

}  // namespace mailclient
