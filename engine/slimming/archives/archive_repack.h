// A user's archive packed again from its work folder as it was: the bytes before its first entry
// (a self-extractor's program) in front, the original's entries in their order, each under its
// stored name bytes and flags with its method, host, attributes, time, extra fields (but Zip64's)
// and comment, folder entries only where it had them, and the archive's comment. A picture a child replaced keeps the name, host, attributes and comment of
// the entry it replaces (its name's changed end, such as a new extension, put in place of the
// old one, in its Unicode path field too), and of its extra fields those that still hold; it
// takes its new file's time and is deflated.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

class ZipWriter;
struct ZipLayout;

// A child's output in the work folder in place of, or beside, the file it was made from.
struct ReplacedFile {
    std::u16string original;
    std::u16string output;
};

// Adds the bytes before the first entry of layout (copied from archive, which layout was read
// from) and its entries, unpacked below root, to writer; then, in listing order, every file below
// root that no entry and no replacement accounts for, under its UTF-8 name as the writer names
// files of its own. A link or special file below root is E_FAIL; a file entry that has
// neither its file nor a replacement below root is TRIMORA_E_NOT_FOUND, with its place in missing.
HRESULT AddEntriesAsOriginal(ZipWriter& writer, std::u16string_view archive, const ZipLayout& layout,
                             std::u16string_view root, const std::vector<ReplacedFile>& replaced,
                             std::string* missing = nullptr);

// The fewest bytes a repack of layout writes before its end record, whatever its children do: the
// bytes before the first entry and the headers, descriptors and stored data of every entry that no
// child can replace (one whose name is of no data type the engine slims; a deflated file is
// counted without its data, whose new size is known only once it is written).
uint64_t LeastRepackedBytes(const ZipLayout& layout);
// TRIMORA_E_ARCHIVE_LIMIT, with its reason, when even that passes what the writer writes
// (ZipWriterMostBytes); else S_OK.
HRESULT CheckRepackFits(const ZipLayout& layout, std::string& reason);

// The stored name of what replaces an entry placed at place (decoded, "/"-joined) under
// storedName: newPlace's end after the longest prefix it shares with place, put in place of
// place's end in the stored bytes when that end is ASCII (and so the same bytes in any code page
// the name was read in) and the new end is ASCII or the stored name UTF-8; else newPlace itself.
// utf8Flag is set to the flag the name needs.
std::string ReplacementName(std::string_view storedName, std::string_view place, std::string_view newPlace,
                            bool& utf8Flag);
// name with place's end changed as newPlace's, when ReplacementName would keep name's bytes (utf8:
// name is UTF-8); false otherwise.
bool ReplaceNameEnd(std::string_view name, std::string_view place, std::string_view newPlace, bool utf8,
                    std::string& renamed);
