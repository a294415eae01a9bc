/*
 * Copies one entry's bytes from the archive into a file while checking them against the directory.
 * CopyZipEntryData reads block by block and hands the data, directly when stored or else through
 * the inflater, to EntryOutput, which counts, sums and writes it. Size and CRC are judged after
 * the last block, so on failure the file may already hold part of the data.
 */
#include "engine/slimming/archives/zip/zip_entry_data.h"

#include <zlib.h>

#include <algorithm>
#include <string_view>

#include "engine/foundation/file_helpers.h"
#include "engine/slimming/archives/zip/raw_inflater.h"
#include "engine/slimming/archives/zip/zip_archive_file.h"
#include "engine/slimming/archives/zip/zip_directory.h"
#include "engine/slimming/archives/zip/zip_format.h"

namespace {

bool IsCancelled(const CancelFlag* cancel) noexcept { return cancel && cancel->load(std::memory_order_relaxed) != 0; }

// What comes out of an entry: counted against its declared size, summed into its CRC, written.
class EntryOutput {
public:
    EntryOutput(uint64_t declared, plat::ConfinedFile& file) : m_declared(declared), m_file(file) {}

    bool Put(std::string_view bytes)
    {
        // m_written never passes m_declared, so the difference cannot wrap. With 100 declared and
        // 90 written, a piece of 11 is refused whole.
        if (bytes.size() > m_declared - m_written) {
            m_failure = E_FAIL;  // more than declared: never written
            return false;
        }
        m_written += bytes.size();
        m_crc = crc32(m_crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
        if (const plat::FsError error = m_file.Write(bytes); error != plat::FsError::Ok) {
            m_failure = ResultOfFsError(error, TRIMORA_E_FILE_WRITE);
            return false;
        }
        return true;
    }

    HRESULT Failure() const noexcept { return m_failure; }
    uint64_t Written() const noexcept { return m_written; }
    bool Whole(uint32_t crc) const noexcept { return m_written == m_declared && static_cast<uint32_t>(m_crc) == crc; }

private:
    uint64_t m_declared;
    plat::ConfinedFile& m_file;
    uint64_t m_written = 0;
    uLong m_crc = crc32(0, nullptr, 0);
    // The starting value stands when the inflater fails without Put having refused anything, so
    // bad data ends as E_FAIL.
    HRESULT m_failure = E_FAIL;
};

}  // namespace

HRESULT CopyZipEntryData(ZipArchiveFile& archive, const ZipDirectoryEntry& entry, RawInflater& inflater,
                         std::span<char> buffer, const CancelFlag* cancel, plat::ConfinedFile& file, uint64_t& written)
{
    EntryOutput output(entry.uncompressedSize, file);
    const bool stored = entry.method == zipformat::kMethodStored;
    if (!stored && !inflater.Reset())
        return E_OUTOFMEMORY;
    const auto put = [&output](std::string_view bytes) { return output.Put(bytes); };
    uint64_t position = entry.dataStart;
    uint64_t left = entry.compressedSize;
    // An entry without bytes skips the inflater, but Whole still asks for a declared size and a
    // CRC of 0.
    bool ended = stored || left == 0;  // the writer's empty entries are deflated into no bytes at all
    while (left > 0) {
        if (IsCancelled(cancel))
            return E_ABORT;
        // buffer must not be empty, or count would be 0 and left would never fall.
        const size_t count = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        if (!archive.ReadAt(position, buffer.data(), count))
            return E_FAIL;
        position += count;
        left -= count;
        const std::span<const char> block(buffer.data(), count);
        if (stored) {
            if (!put(std::string_view(block.data(), block.size())))
                return output.Failure();
            continue;
        }
        const RawInflater::Step step = inflater.Inflate(block, put);
        if (step == RawInflater::Step::Failed)
            return output.Failure();
        if (step == RawInflater::Step::Ended) {
            ended = true;
            break;  // what follows the stream within the entry is not its data
        }
    }
    // The entry's bytes are used up without the stream's end having been seen, so an empty block
    // gives the inflater a last chance to deliver output and reach it.
    if (!ended && inflater.Inflate({}, put) != RawInflater::Step::Ended)
        return output.Failure();  // a stream that goes on past the entry's data
    // Set once the data has run its course, even if Whole then refuses it; the earlier returns
    // leave written untouched.
    written = output.Written();
    return output.Whole(entry.crc) ? S_OK : E_FAIL;
}
