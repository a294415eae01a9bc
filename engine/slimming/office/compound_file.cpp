#include "engine/slimming/office/compound_file.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"

namespace {

constexpr unsigned char kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
constexpr size_t kHeaderSize = 512;
constexpr size_t kDirectoryEntrySize = 128;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kMostSectors = 1u << 20;  // a directory chain longer than this is not followed
constexpr uint32_t kHeaderFatEntries = 109;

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
        const int64_t at = (static_cast<int64_t>(sector) + 1) * static_cast<int64_t>(m_sectorSize);
        return m_file.Seek(at) && m_file.Read(out.data(), out.size()) == out.size();
    }

    bool ReadHeader(const unsigned char* header)
    {
        const uint16_t shift = U16(header + 0x1E);
        if (shift != 9 && shift != 12)
            return false;
        m_sectorSize = size_t{1} << shift;
        for (uint32_t i = 0; i < kHeaderFatEntries; ++i)
            m_fatSectors.push_back(U32(header + 0x4C + 4 * i));
        return true;
    }

    // The next sector of a chain, read from the FAT sectors the header lists.
    bool Next(uint32_t sector, uint32_t& next)
    {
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

    size_t SectorSize() const noexcept { return m_sectorSize; }

private:
    plat::File& m_file;
    size_t m_sectorSize = 512;
    std::vector<uint32_t> m_fatSectors;
};

bool IsEncryptionStream(const unsigned char* entry) noexcept
{
    const uint16_t nameBytes = U16(entry + 0x40);
    if (nameBytes < 2 || nameBytes > 64)
        return false;
    std::u16string name;
    for (uint16_t i = 0; i + 2 < nameBytes; i += 2)
        name.push_back(static_cast<char16_t>(U16(entry + i)));
    return name == u"EncryptionInfo" || name == u"EncryptedPackage";
}

}  // namespace

CompoundFileKind ExamineCompoundFile(std::u16string_view path) noexcept
try {
    plat::File file;
    if (!file.Open(path, false))
        return CompoundFileKind::NotCompound;
    unsigned char header[kHeaderSize];
    if (file.Read(header, sizeof header) != sizeof header || std::memcmp(header, kSignature, sizeof kSignature) != 0)
        return CompoundFileKind::NotCompound;
    CompoundReader reader(file);
    if (!reader.ReadHeader(header))
        return CompoundFileKind::Other;
    uint32_t sector = U32(header + 0x30);
    std::vector<unsigned char> directory;
    for (uint32_t steps = 0; sector != kEndOfChain && steps < kMostSectors; ++steps) {
        if (!reader.ReadSector(sector, directory))
            return CompoundFileKind::Other;
        for (size_t at = 0; at + kDirectoryEntrySize <= directory.size(); at += kDirectoryEntrySize)
            if (IsEncryptionStream(directory.data() + at))
                return CompoundFileKind::Encrypted;
        if (!reader.Next(sector, sector))
            return CompoundFileKind::Other;
    }
    return CompoundFileKind::Other;
} catch (...) {
    return CompoundFileKind::Other;
}
