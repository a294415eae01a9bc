/*
 * Tells what a file with the compound-file signature holds by walking its directory and looking
 * for the names of the encryption streams. ExamineCompoundFile wraps Examine so that no exception
 * leaves it; Examine checks the signature, then lets a CompoundReader fetch each directory sector
 * and the link to the next one. ReadHeader must succeed before the other reader methods are used,
 * as it sets the sector size and the list of FAT sectors they work with. The walk ends at the
 * first encryption stream, at the end of the chain or at the first inconsistency.
 */
#include "engine/slimming/office/compound_file.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "engine/foundation/guarded_call.h"
#include "platform/file.h"

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;
constexpr size_t kDirectoryEntrySize = 128;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
// The header has room for this many FAT sector numbers: from offset 0x4C (76), 109 numbers of 4
// bytes end exactly at byte 512.
constexpr uint32_t kHeaderFatEntries = 109;

// The format stores numbers little-endian; putting them together byte by byte works on any host
// and at any alignment.
uint32_t U32(const unsigned char* p) noexcept
{
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint16_t U16(const unsigned char* p) noexcept { return static_cast<uint16_t>(p[0] | p[1] << 8); }

class CompoundReader {
public:
    explicit CompoundReader(plat::File& file) : m_file(file) {}

    bool ReadSector(uint32_t sector, std::vector<unsigned char>& out)
    {
        out.resize(m_sectorSize);
        // The header takes the place of one sector, hence the + 1: with 512-byte sectors, sector 0
        // starts at byte 512 and sector 3 at 2048. The widening comes before the arithmetic
        // because a 32-bit sector number times the size would not fit in 32 bits.
        const int64_t at = (static_cast<int64_t>(sector) + 1) * static_cast<int64_t>(m_sectorSize);
        return m_file.Seek(at) && m_file.Read(out.data(), out.size()) == out.size();
    }

    bool ReadHeader(const unsigned char* header)
    {
        // The size is stored as a power of two: 9 gives 512 bytes, 12 gives 4096.
        const uint16_t shift = U16(header + 0x1E);
        if (shift != 9 && shift != 12)
            return false;
        m_sectorSize = size_t{1} << shift;
        // All slots are kept, used or not, so that index i in the list stays the i-th FAT sector,
        // as Next expects.
        for (uint32_t i = 0; i < kHeaderFatEntries; ++i)
            m_fatSectors.push_back(U32(header + 0x4C + 4 * i));
        return true;
    }

    // The next sector of a chain, read from the FAT sectors the header lists.
    bool Next(uint32_t sector, uint32_t& next)
    {
        // Each FAT entry is 4 bytes. With 512-byte sectors there are 128 to a sector, so the link
        // of sector 300 is entry 44 of FAT sector 2.
        const uint32_t perSector = static_cast<uint32_t>(m_sectorSize / 4);
        const uint32_t fatIndex = sector / perSector;
        if (fatIndex >= m_fatSectors.size())
            return false;
        std::vector<unsigned char> fat;
        if (!ReadSector(m_fatSectors[fatIndex], fat))
            return false;
        next = U32(fat.data() + 4 * (sector % perSector));
        return true;
    }

    // Every sector a chain can name lies within the FAT sectors the header lists.
    uint32_t ReachableSectors() const noexcept
    {
        // This bounds the chain walk and its table of visited sectors: 109 * 128 = 13952 sectors
        // of 512 bytes, or 109 * 1024 = 111616 of 4096.
        return static_cast<uint32_t>(m_fatSectors.size() * (m_sectorSize / 4));
    }

private:
    plat::File& m_file;
    size_t m_sectorSize = 512;
    std::vector<uint32_t> m_fatSectors;
};

bool IsEncryptionStream(const unsigned char* entry) noexcept
{
    // The length counts bytes and includes the closing null: "EncryptionInfo" is stored as 30, and
    // the loop below takes its 14 characters. The upper limit of 64 keeps the reads inside the
    // name field; an unused entry with length 0 is turned away too.
    const uint16_t nameBytes = U16(entry + 0x40);
    if (nameBytes < 2 || nameBytes > 64)
        return false;
    std::u16string name;
    for (uint16_t i = 0; i + 2 < nameBytes; i += 2)
        name.push_back(static_cast<char16_t>(U16(entry + i)));
    return name == u"EncryptionInfo" || name == u"EncryptedPackage";
}

// The examination itself; it may throw (allocation).
CompoundFileKind Examine(std::u16string_view path, std::string* reason)
{
    const auto verdict = [&](CompoundFileKind kind, std::string text) {
        if (reason)
            *reason = std::move(text);
        return kind;
    };
    plat::File file;
    if (!file.Open(path, false))
        return CompoundFileKind::NotCompound;
    unsigned char header[kHeaderSize];
    if (file.Read(header, sizeof header) != sizeof header || std::memcmp(header, kSignature, sizeof kSignature) != 0)
        return CompoundFileKind::NotCompound;
    CompoundReader reader(file);
    if (!reader.ReadHeader(header))
        return verdict(CompoundFileKind::Damaged, "a compound file with a sector size it cannot have");
    std::vector<bool> seen(reader.ReachableSectors());
    std::vector<unsigned char> directory;
    for (uint32_t sector = U32(header + 0x30); sector != kEndOfChain;) {
        const std::string at = " at sector " + std::to_string(sector);
        if (sector >= seen.size())
            return verdict(CompoundFileKind::Damaged,
                           "a compound file whose directory leaves its allocation table" + at);
        // Without this test a chain that returns to an earlier sector would be walked forever.
        if (seen[sector])
            return verdict(CompoundFileKind::Damaged, "a compound file whose directory chain loops" + at);
        seen[sector] = true;
        if (!reader.ReadSector(sector, directory))
            return verdict(CompoundFileKind::Damaged, "a compound file whose directory cannot be read" + at);
        for (size_t offset = 0; offset + kDirectoryEntrySize <= directory.size(); offset += kDirectoryEntrySize)
            if (IsEncryptionStream(directory.data() + offset))
                return verdict(CompoundFileKind::Encrypted, "an encrypted (password-protected) document");
        // Next takes the current sector by value, so the same variable can receive the link. The
        // text in at was built beforehand and still names the sector whose link failed.
        if (!reader.Next(sector, sector))
            return verdict(CompoundFileKind::Damaged, "a compound file whose allocation table cannot be read" + at);
    }
    return verdict(CompoundFileKind::Other, "a compound file without an Office package (an old binary document)");
}

}  // namespace

CompoundFileKind ExamineCompoundFile(std::u16string_view path, std::string* reason) noexcept
{
    const std::optional<CompoundFileKind> kind = GuardedCall(
        std::optional<CompoundFileKind>(), [&] { return std::optional<CompoundFileKind>(Examine(path, reason)); });
    if (kind)
        return *kind;
    // Any text would describe an examination that was never finished, and composing a new one
    // could allocate again, so the reason is left empty.
    if (reason)
        reason->clear();
    return CompoundFileKind::Damaged;
}
