// Blocks of an extra field (id, size, data).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

// The first well-formed block with id in extra, header included; empty when there is none or the
// blocks before it are malformed.
std::string_view FindZipExtraBlock(std::string_view extra, uint16_t id) noexcept;

// The well-formed blocks of extra in their order, whole, with (keepListed) or without the ids
// listed; a malformed rest (a block header cut short, a size past the end) is left out.
std::string SelectZipExtraBlocks(std::string_view extra, std::initializer_list<uint16_t> ids, bool keepListed);

// The UTF-8 name of an Info-ZIP Unicode path block (0x7075, header included) that belongs to
// storedName (version 1, the CRC-32 of storedName); false for any other block.
bool ReadZipUnicodePath(std::string_view block, std::string_view storedName, std::string& utf8);
// The names of every Unicode path block (0x7075) of extra whose CRC-32 is storedName's, whatever
// its version, in order: those a reader that checks only the CRC-32 (as libarchive does) may place
// the entry by.
std::vector<std::string> ZipUnicodePathNamesFor(std::string_view extra, std::string_view storedName);
// A Unicode path block naming utf8 for the header name storedName; empty when utf8 is too long
// for one.
std::string ZipUnicodePathBlock(std::string_view storedName, std::string_view utf8);
