// The text of an entry's stored name, decoded as the tools that wrote it meant it.
#pragma once

#include <string>
#include <string_view>

// The stored bytes as UTF-8 text. With the UTF-8 flag (bit 11) they must be valid UTF-8.
// Without it, ASCII and valid UTF-8 stand as they are (Info-ZIP on Unix and macOS write UTF-8
// unflagged), anything else is read as code page 932, and failing that as code page 437, which
// decodes every byte. False for an empty name and for a flagged name that is not UTF-8.
bool DecodeZipEntryName(std::string_view stored, bool utf8Flag, std::string& text);

// What names an entry: its stored bytes and flag, and the extra fields of its two headers.
struct ZipEntryNameSource {
    std::string_view stored;
    bool utf8Flag = false;
    std::string_view centralExtra;
    std::string_view localExtra;
};

// The name of an Info-ZIP Unicode path field (0x7075; the central header's, else the local's), as
// Info-ZIP and 7-Zip read it instead of unflagged stored bytes: one that belongs to the stored name
// (version 1, the CRC-32 of its bytes), is valid, non-empty UTF-8 and agrees with it on being a
// folder (a trailing separator). False when there is none, or the name is flagged UTF-8.
bool UnicodeZipEntryName(const ZipEntryNameSource& name, std::string& utf8);

// Whether every Unicode path field of either header that a reader may take as the entry's name
// (one whose CRC-32 is the stored name's, whatever its version and content) names it placed, the
// UTF-8 name it is placed by; other receives the first one that does not.
bool ZipUnicodePathsAgree(const ZipEntryNameSource& name, std::string_view placed, std::string& other);

// The Unicode path's name when there is one, else the stored bytes decoded as above.
bool DecodeZipEntryName(const ZipEntryNameSource& name, std::string& text);

// The name as a reason shows it: decoded as above (the bytes themselves when that fails), every
// control character, backslash and byte of no UTF-8 character as \xNN, cut after 200 bytes.
std::string ShownZipEntryName(std::string_view stored, bool utf8Flag);
std::string ShownZipEntryName(const ZipEntryNameSource& name);
