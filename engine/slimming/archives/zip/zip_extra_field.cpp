/*
 * Walks the blocks of a zip extra field and reads or builds the Unicode path block. The lookups
 * share ForEachBlock, which does the bounds checks and stops at the first malformed block, so what
 * follows one is never seen. Its visitors return false to end the walk early. Views handed out
 * point into the caller's extra field, which must outlive them, while names and selections are
 * copies.
 */
#include "engine/slimming/archives/zip/zip_extra_field.h"

#include <algorithm>

#include <zlib.h>

#include "engine/slimming/archives/zip/zip_format.h"

namespace {

constexpr size_t kBlockHeader = 4;
constexpr uint8_t kUnicodePathVersion = 1;
constexpr size_t kUnicodePathFixed = 5;  // version and CRC-32

// Calls visit(id, block) for each well-formed block in order, header included.
template <class Visit>
void ForEachBlock(std::string_view extra, Visit&& visit)
{
    for (size_t at = 0; at + kBlockHeader <= extra.size();) {
        const size_t size = static_cast<size_t>(zipformat::ReadLittleEndian(extra, at + 2, 2));
        // The loop condition keeps this subtraction from wrapping. With 10 bytes and a block at 0,
        // a stated size of 6 fits and 7 ends the walk. A size of 0 is valid and still advances by
        // the header's 4 bytes.
        if (size > extra.size() - at - kBlockHeader)
            return;
        if (!visit(static_cast<uint16_t>(zipformat::ReadLittleEndian(extra, at, 2)),
                   extra.substr(at, kBlockHeader + size)))
            return;
        at += kBlockHeader + size;
    }
}

uint32_t Crc32Of(std::string_view bytes) noexcept
{
    return static_cast<uint32_t>(
        crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

}  // namespace

std::string_view FindZipExtraBlock(std::string_view extra, uint16_t id) noexcept
{
    std::string_view found;
    ForEachBlock(extra, [&](uint16_t blockId, std::string_view block) {
        if (blockId == id)
            found = block;
        // Stops at the first match, even if its content later proves unusable.
        return blockId != id;
    });
    return found;
}

std::string SelectZipExtraBlocks(std::string_view extra, std::initializer_list<uint16_t> ids, bool keepListed)
{
    std::string kept;
    ForEachBlock(extra, [&](uint16_t id, std::string_view block) {
        // One comparison serves both modes: with keepListed false, a block is kept exactly when
        // its id is not listed.
        if ((std::find(ids.begin(), ids.end(), id) != ids.end()) == keepListed)
            kept.append(block);
        return true;
    });
    return kept;
}

bool ReadZipUnicodePath(std::string_view block, std::string_view storedName, std::string& utf8)
{
    // The length test must come first, since the reads after it do not check bounds. utf8 is left
    // alone on failure; a block of exactly 9 bytes succeeds with an empty name, which the caller
    // has to judge.
    if (block.size() < kBlockHeader + kUnicodePathFixed ||
        zipformat::ReadLittleEndian(block, 0, 2) != zipformat::kExtraUnicodePath ||
        static_cast<uint8_t>(block[kBlockHeader]) != kUnicodePathVersion ||
        zipformat::ReadLittleEndian(block, kBlockHeader + 1, 4) != Crc32Of(storedName))
        return false;
    utf8.assign(block.substr(kBlockHeader + kUnicodePathFixed));
    return true;
}

std::vector<std::string> ZipUnicodePathNamesFor(std::string_view extra, std::string_view storedName)
{
    std::vector<std::string> names;
    const uint32_t crc = Crc32Of(storedName);
    ForEachBlock(extra, [&](uint16_t id, std::string_view block) {
        if (id == zipformat::kExtraUnicodePath && block.size() >= kBlockHeader + kUnicodePathFixed &&
            zipformat::ReadLittleEndian(block, kBlockHeader + 1, 4) == crc)
            names.emplace_back(block.substr(kBlockHeader + kUnicodePathFixed));
        // Goes on after a match, because one extra field can hold several such blocks with
        // different names.
        return true;
    });
    return names;
}

std::string ZipUnicodePathBlock(std::string_view storedName, std::string_view utf8)
{
    std::string block;
    // The 16-bit size field also counts the 5 fixed bytes, so the longest name is 65530 bytes; a
    // longer one would wrap the size written below.
    if (utf8.size() > 0xFFFF - kUnicodePathFixed)
        return block;  // no room: no block
    zipformat::PutU16(block, zipformat::kExtraUnicodePath);
    zipformat::PutU16(block, static_cast<uint16_t>(kUnicodePathFixed + utf8.size()));
    block.push_back(static_cast<char>(kUnicodePathVersion));
    zipformat::PutU32(block, Crc32Of(storedName));
    block.append(utf8);
    return block;
}
