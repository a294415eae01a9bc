/*
 * Writes a zip archive without Zip64, front to back, into one output file. Begin opens and empties
 * the file, the add calls append entries, and Finish appends the central directory and the end
 * record. The add calls run their Impl counterpart through Step, which demands an open archive and
 * gives the writer up after a failure that reached the output. Entry data goes straight to the
 * file while the matching central records gather in memory until Finish. Sources are compared with
 * what was examined at opening, so a file that changes under the reader fails the call.
 */
#include "engine/slimming/archives/zip/zip_writer.h"

#include <algorithm>
#include <atomic>
#include <string>
#include <utility>
#include <vector>

#include <zlib.h>

#include "engine/foundation/failure_reason.h"
#include "engine/foundation/file_helpers.h"
#include "engine/foundation/guarded_call.h"
#include "engine/slimming/archives/zip/dos_date_time.h"
#include "engine/slimming/archives/zip/raw_deflater.h"
#include "engine/slimming/archives/zip/zip_entry_look.h"
#include "engine/slimming/archives/zip/zip_format.h"
#include "engine/slimming/archives/zip/zip_records.h"
#include "engine/slimming/archives/zip/zip_storable_name.h"
#include "engine/slimming/archives/zip/zip_writer_hooks_internal.h"
#include "platform/fs.h"
#include "platform/output_file.h"
#include "platform/sequential_file.h"
#include "platform/utf.h"

namespace {

// Shared by the writers of the whole process. It never exceeds kMostField32, which is what makes
// the narrowing of offsets and sizes to 32 bits lossless.
constinit std::atomic<uint64_t> g_mostBytes{zipformat::kMostField32};

// An archive that cannot be written without Zip64, and why.
HRESULT PastTheClassicFields(std::string_view reason) noexcept
{
    NoteFailureReason(reason);
    return TRIMORA_E_ARCHIVE_LIMIT;
}

HRESULT TooLarge() noexcept { return PastTheClassicFields(kZipTooLargeReason); }

// Large blocks keep the per-call overhead of reading, CRC and deflate out of the profile.
constexpr size_t kReadBlock = size_t{1} << 20;
// The folder given to AddTree counts as depth 0, so folders down to depth 1024 are walked and one
// at 1025 fails the call.
constexpr int kMostTreeDepth = 1024;
constexpr int64_t kNsPerSecond = 1'000'000'000;

// Without a flag nothing can be cancelled. Relaxed order is enough, as no other data is read on
// the strength of the flag.
bool IsCancelled(const CancelFlag* cancel) noexcept { return cancel && cancel->load(std::memory_order_relaxed) != 0; }

bool HasNonAsciiByte(std::string_view name) noexcept
{
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

// The look of an entry made here: a UTF-8 name, flagged when it is not ASCII, on an NTFS host.
ZipEntryLook DefaultLook(std::string_view name, uint32_t externalAttributes)
{
    ZipEntryLook look;
    look.storedName = name;
    look.utf8Flag = HasNonAsciiByte(name);
    look.externalAttributes = externalAttributes;
    return look;
}

// The bytes of a look's names and fields fit the headers.
bool FitsHeaders(const ZipEntryLook& look) noexcept
{
    // The headers hold these lengths in 16 bits and the record functions narrow them unchecked, so
    // a longer one has to be stopped here.
    constexpr size_t kMost = zipformat::kMostNameBytes;
    return !look.storedName.empty() && look.storedName.size() <= kMost && look.localExtra.size() <= kMost &&
           look.centralExtra.size() <= kMost && look.comment.size() <= kMost;
}

uint16_t NameFlags(const ZipEntryLook& look) noexcept { return look.utf8Flag ? zipformat::kFlagUtf8Name : 0; }

// The look's version, but never below what the method needs.
uint16_t VersionNeeded(const ZipEntryLook& look, uint16_t method) noexcept
{
    const uint16_t needed =
        method == zipformat::kMethodStored ? zipformat::kVersionNeededStored : zipformat::kVersionNeeded;
    return std::max(look.versionNeeded, needed);
}

ZipCentralFields CentralFieldsOf(const ZipEntryLook& look, uint32_t offset) noexcept
{
    return {look.versionMadeBy, look.internalAttributes, look.externalAttributes, offset, look.centralExtra,
            look.comment};
}

int64_t FloorSeconds(int64_t ns) noexcept
{
    // Plain division rounds towards zero and would move times before 1970 forward. Here -1 ns
    // gives -((1 + 999,999,999) / 1,000,000,000) = -1, and -1.5 s gives -2.
    return ns >= 0 ? ns / kNsPerSecond : -((-ns + kNsPerSecond - 1) / kNsPerSecond);
}

std::u16string ChildPath(std::u16string_view folder, std::u16string_view name)
{
    // Both "/a" and "/a/" with the name "b" give "/a/b".
    std::u16string path(folder);
    if (path.empty() || path.back() != u'/')
        path += u'/';
    path += name;
    return path;
}

}  // namespace

struct ZipWriter::Impl {
    // Idle turns into Open through Begin, and Open into Finished through Finish. Broken is reached
    // from a failure and is never left.
    enum class State { Idle, Open, Broken, Finished };

    explicit Impl(ZipWriteOptions writeOptions) : options(writeOptions) {}

    // Runs one operation; a failure after anything reached the output leaves an archive that
    // cannot be completed, so every later call fails too.
    template <class Body>
    HRESULT Step(Body&& body) noexcept
    {
        if (state != State::Open)
            return E_FAIL;
        // A failure that wrote nothing, such as a source that cannot be opened, keeps the archive
        // Open, and the caller may go on with another entry. The byte count alone would miss a
        // write that failed without adding to it, hence the question to the output too.
        const uint64_t before = output.Written();
        const HRESULT result = GuardedCall(std::forward<Body>(body));
        if (FAILED(result) && (output.Written() != before || output.Failed()))
            state = State::Broken;
        return result;
    }

    HRESULT Begin(std::u16string_view path);
    HRESULT AddFile(std::u16string_view source, const ZipEntryLook& look);
    HRESULT AddFolder(const ZipEntryLook& look, std::u16string_view folder);
    HRESULT AddTree(std::u16string_view folder, const std::string& prefix, int depth);
    HRESULT AddLeadingBytes(std::u16string_view source, uint64_t size, uint32_t crc);
    HRESULT Finish();

    // Room for one more entry whose local header starts at the current offset.
    HRESULT CheckRoomForEntry() const;
    DosDateTime StampOf(int64_t modifiedNs) const;
    // The look's own time, else the file's when times are kept.
    DosDateTime StampOf(const ZipEntryLook& look, int64_t modifiedNs) const
    {
        return look.stamp ? *look.stamp : StampOf(modifiedNs);
    }
    // Reads, checks and compresses the whole source, writing the compressed bytes.
    HRESULT WriteData(plat::SequentialFile& file, std::u16string_view source, uint32_t& crc, uint64_t& compressed,
                      uint64_t& read);
    // Reads the whole source, handing each block to take (false: a failure) and summing its CRC.
    template <class Take>
    HRESULT ReadData(plat::SequentialFile& file, std::u16string_view source, uint32_t& crc, uint64_t& read,
                     Take&& take);
    // A stored entry: its CRC is read first, so that the local header holds it and no data
    // descriptor follows; then the same file, unchanged, is copied.
    HRESULT AddStored(plat::SequentialFile& first, std::u16string_view source, ZipEntryFields& fields,
                      const ZipEntryLook& look);
    bool Write(std::string_view bytes) noexcept { return output.Write(bytes); }
    // Device and inode are compared rather than paths, so the archive is recognised under another
    // spelling of its path or through a hard link.
    bool IsOutput(const plat::FileInfo& info) const noexcept
    {
        return info.device == outputIdentity.device && info.inode == outputIdentity.inode;
    }

    ZipWriteOptions options;
    State state = State::Idle;
    plat::OutputFile output;
    plat::FileIdentity outputIdentity;
    // Grows by one record for each entry completed, and is appended only once the entry's data is
    // in the output, so it does not list an entry that failed halfway.
    std::string central;  // the central directory, record by record
    std::string comment;
    // Wider than the 16-bit count of the end record; CheckRoomForEntry keeps it within that field.
    uint32_t entries = 0;
    // Sized once by Begin and reused for every read. ReadData takes a read that does not fill it
    // as the end of the file.
    std::vector<char> block;
    RawDeflater deflater;
    std::string header;  // scratch for one record
};

HRESULT ZipWriter::Impl::Begin(std::u16string_view path)
{
    if (state != State::Idle)
        return E_FAIL;
    // The buffer and the deflater come before the output is opened, so running out of memory here
    // leaves an existing file at path untouched.
    block.resize(kReadBlock);
    if (!deflater.Init())
        return E_OUTOFMEMORY;
    if (const plat::FsError error = output.Open(path); error != plat::FsError::Ok)
        return ResultOfFsError(error, TRIMORA_E_FILE_WRITE);
    if (!output.Truncate())
        return TRIMORA_E_FILE_WRITE;
    // Taken after Open, when the file is sure to exist; the add methods need it to keep the
    // archive from being stored in itself.
    if (const plat::FsError error = plat::IdentityOf(path, outputIdentity); error != plat::FsError::Ok)
        return ResultOfFsError(error, TRIMORA_E_FILE_WRITE);
    state = State::Open;
    return S_OK;
}

HRESULT ZipWriter::Impl::CheckRoomForEntry() const
{
    constexpr std::string_view kTooMany =
        "the repacked archive would hold more than 65,534 entries, which it is not written beyond";
    // Tested before the entry is added: with kMostEntries already held, the next one is refused
    // and the archive so far stays usable.
    if (entries >= zipformat::kMostEntries)
        return PastTheClassicFields(kTooMany);
    // An entry may start exactly at the limit, as that offset still fits its field. One that ends
    // beyond the limit is caught by the next entry's check or by Finish.
    return output.Written() > ZipWriterMostBytes() ? TooLarge() : S_OK;
}

DosDateTime ZipWriter::Impl::StampOf(int64_t modifiedNs) const
{
    // With fileTimes off, entries without a time of their own get one fixed stamp, so the archive
    // does not vary with the times on disk.
    return options.fileTimes ? DosDateTimeOfUnixTime(FloorSeconds(modifiedNs)) : kDosEpoch;
}

template <class Take>
HRESULT ZipWriter::Impl::ReadData(plat::SequentialFile& file, std::u16string_view source, uint32_t& crc, uint64_t& read,
                                  Take&& take)
{
    // The size seen at opening bounds the read. Growth is caught in the loop, while a file that
    // shrank ends early and is left to the caller, who compares read with the size.
    const uint64_t expected = static_cast<uint64_t>(file.Opened().size);
    crc = static_cast<uint32_t>(crc32(0, nullptr, 0));
    read = 0;
    for (;;) {
        if (IsCancelled(options.cancel))
            return E_ABORT;
        size_t got = 0;
        if (file.Read(block, got) != plat::FsError::Ok)
            return E_FAIL;
        read += got;
        RunZipWriterBlockHook(source, read);
        // Tested before the block is handed on, so bytes beyond the examined size never reach the
        // output.
        if (read > expected)
            return E_FAIL;  // it grew while it was read
        crc = static_cast<uint32_t>(crc32(crc, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(got)));
        // A file of exactly 2 MiB takes three reads: two full blocks and one of 0 bytes. That
        // empty last call still has to reach take, since it tells the deflater to end its stream;
        // an empty file gets just that one call.
        const bool last = got < block.size();
        // The consumer says only that it failed; the output tells a failed write from a failure of
        // the compression.
        if (!take(std::span<const char>(block.data(), got), last))
            return output.Failed() ? TRIMORA_E_FILE_WRITE : E_FAIL;
        if (last)
            return S_OK;
    }
}

HRESULT ZipWriter::Impl::WriteData(plat::SequentialFile& file, std::u16string_view source, uint32_t& crc,
                                   uint64_t& compressed, uint64_t& read)
{
    compressed = 0;
    // One deflater serves the whole archive, so what is left of the previous entry's stream must
    // go before new data comes in.
    if (!deflater.Reset())
        return E_FAIL;
    const auto sink = [&](std::string_view bytes) {
        // Counted in 64 bits, because data that does not compress can come out larger than it went
        // in and pass the 32-bit field; AddFile tests for that afterwards.
        compressed += bytes.size();
        return Write(bytes);
    };
    return ReadData(file, source, crc, read,
                    [&](std::span<const char> bytes, bool last) { return deflater.Deflate(bytes, last, sink); });
}

HRESULT ZipWriter::Impl::AddStored(plat::SequentialFile& first, std::u16string_view source, ZipEntryFields& fields,
                                   const ZipEntryLook& look)
{
    const uint64_t size = static_cast<uint64_t>(first.Opened().size);
    uint32_t crc = 0;
    uint64_t read = 0;
    // This pass writes nothing, so a source that fails here leaves the archive Open.
    if (const HRESULT result = ReadData(first, source, crc, read, [](std::span<const char>, bool) { return true; });
        FAILED(result))
        return result;
    if (read != size || !first.Unchanged())
        return E_FAIL;
    plat::SequentialFile again;
    // The path is opened a second time and might by now lead to another file; the identity must
    // match before the header with the first pass's CRC is written.
    if (again.Open(source) != plat::FsError::Ok || !(again.Opened() == first.Opened()))
        return E_FAIL;
    fields.crc = crc;
    fields.compressedSize = fields.uncompressedSize;
    // Nothing has been written since CheckRoomForEntry, so the offset fits 32 bits.
    const uint32_t offset = static_cast<uint32_t>(output.Written());
    header.clear();
    AppendLocalHeader(header, fields);
    if (!Write(header))
        return TRIMORA_E_FILE_WRITE;
    uint32_t copiedCrc = 0;
    if (const HRESULT result = ReadData(
            again, source, copiedCrc, read,
            [&](std::span<const char> bytes, bool) { return Write(std::string_view(bytes.data(), bytes.size())); });
        FAILED(result))
        return result;
    // The header already states the CRC and size of the first pass. If the copy differs, the entry
    // is wrong on disk, and as bytes were written, Step marks the archive Broken.
    if (copiedCrc != crc || read != size || !again.Unchanged())
        return E_FAIL;
    AppendCentralHeader(central, fields, CentralFieldsOf(look, offset));
    ++entries;
    return S_OK;
}

HRESULT ZipWriter::Impl::AddFile(std::u16string_view source, const ZipEntryLook& look)
{
    if (IsCancelled(options.cancel))
        return E_ABORT;
    // Looks from AddFileAs arrive without the name check of the public AddFile, so the lengths are
    // tested here for both ways in.
    if (!FitsHeaders(look))
        return E_FAIL;
    if (const HRESULT room = CheckRoomForEntry(); FAILED(room))
        return room;
    plat::SequentialFile file;
    if (file.Open(source) != plat::FsError::Ok)
        return E_FAIL;
    const plat::FileIdentity& opened = file.Opened();
    // Must come before the cast below, which would turn a negative size into a huge one.
    if (opened.size < 0)
        return E_FAIL;
    if (static_cast<uint64_t>(opened.size) > ZipWriterMostBytes())
        return TooLarge();
    // AddTree passes over the archive when it meets it; a caller who names it as a source gets a
    // failure instead, since it would grow while being read.
    if (opened.device == outputIdentity.device && opened.inode == outputIdentity.inode)
        return E_FAIL;  // the archive itself

    ZipEntryFields fields;
    fields.name = look.storedName;
    fields.stamp = StampOf(look, opened.modifiedNs);
    fields.localExtra = look.localExtra;
    fields.uncompressedSize = static_cast<uint32_t>(opened.size);
    // A stored entry takes its own path, where the CRC is known before the header is written; it
    // carries no data descriptor even if the look asks for one.
    if (look.method == zipformat::kMethodStored) {
        fields.method = zipformat::kMethodStored;
        fields.versionNeeded = VersionNeeded(look, fields.method);
        fields.flags = NameFlags(look);
        return AddStored(file, source, fields, look);
    }
    fields.method = zipformat::kMethodDeflate;
    fields.versionNeeded = VersionNeeded(look, fields.method);
    fields.flags = static_cast<uint16_t>((look.dataDescriptor ? zipformat::kFlagDataDescriptor : 0) | NameFlags(look));
    const uint32_t offset = static_cast<uint32_t>(output.Written());
    header.clear();
    // The CRC and the compressed size are still 0 in this header. They are known only after the
    // data, and follow in a descriptor or by rewriting the header.
    AppendLocalHeader(header, fields);
    if (!Write(header))
        return TRIMORA_E_FILE_WRITE;

    uint32_t crc = 0;
    uint64_t compressed = 0;
    uint64_t read = 0;
    if (const HRESULT result = WriteData(file, source, crc, compressed, read); FAILED(result))
        return result;
    // The archive is refused rather than inconsistent: what was read must be what was examined.
    if (read != static_cast<uint64_t>(opened.size) || !file.Unchanged())
        return E_FAIL;
    // The cast below would silently drop the upper bits of a larger size.
    if (compressed > zipformat::kMostField32)
        return TooLarge();

    fields.crc = crc;
    fields.compressedSize = static_cast<uint32_t>(compressed);
    header.clear();
    if (look.dataDescriptor) {
        AppendDataDescriptor(header, crc, fields.compressedSize, fields.uncompressedSize);
        if (!Write(header))
            return TRIMORA_E_FILE_WRITE;
    } else {
        AppendLocalHeader(header, fields);  // the same length, now with the CRC and sizes
        // Goes back to the entry's start and overwrites in place; the length has to match, or the
        // first bytes of the compressed data would be overwritten.
        if (!output.Rewrite(offset, header))
            return TRIMORA_E_FILE_WRITE;
    }
    // The central record gets the final CRC and sizes in both cases, so readers that go by the
    // directory need neither the descriptor nor the local header for them.
    AppendCentralHeader(central, fields, CentralFieldsOf(look, offset));
    ++entries;
    return S_OK;
}

HRESULT ZipWriter::Impl::AddFolder(const ZipEntryLook& look, std::u16string_view folder)
{
    if (IsCancelled(options.cancel))
        return E_ABORT;
    if (!FitsHeaders(look))
        return E_FAIL;
    if (const HRESULT room = CheckRoomForEntry(); FAILED(room))
        return room;
    ZipEntryFields fields;
    fields.name = look.storedName;
    fields.flags = NameFlags(look);
    fields.method = zipformat::kMethodStored;
    fields.versionNeeded = VersionNeeded(look, fields.method);
    // The look's own time comes first, then the time of the folder on disk when times are kept and
    // a path is given, else the fixed stamp. CRC and sizes stay 0, as a folder has no data.
    fields.stamp = look.stamp ? *look.stamp : kDosEpoch;
    fields.localExtra = look.localExtra;
    if (!look.stamp && options.fileTimes && !folder.empty()) {
        plat::FileInfo info;
        if (plat::Stat(folder, info, false) != plat::FsError::Ok || info.kind != plat::FileKind::Directory)
            return E_FAIL;
        fields.stamp = StampOf(info.modifiedNs);
    }
    const uint32_t offset = static_cast<uint32_t>(output.Written());
    header.clear();
    AppendLocalHeader(header, fields);
    if (!Write(header))
        return TRIMORA_E_FILE_WRITE;
    AppendCentralHeader(central, fields, CentralFieldsOf(look, offset));
    ++entries;
    return S_OK;
}

HRESULT ZipWriter::Impl::AddTree(std::u16string_view folder, const std::string& prefix, int depth)
{
    // Bounds the recursion, and with it the stack used on a very deep tree.
    if (depth > kMostTreeDepth)
        return E_FAIL;
    std::vector<plat::DirEntry> listing;
    if (plat::ListDirectory(folder, listing) != plat::FsError::Ok)
        return E_FAIL;
    for (const plat::DirEntry& entry : listing) {
        if (IsCancelled(options.cancel))
            return E_ABORT;
        std::string name;
        if (!plat::Utf16ToUtf8(entry.name, name))
            return E_FAIL;  // bytes on disk that are no UTF-8 text
        // The prefix is empty at the top and ends with "/" below it: "b.txt" in folder "a" becomes
        // "a/b.txt". The top folder's own name does not appear.
        name.insert(0, prefix);
        const std::u16string path = ChildPath(folder, entry.name);
        switch (entry.kind) {
        case plat::FileKind::File: {
            plat::FileInfo info;
            // A failed Stat is not reported here; the file goes on to AddFile, which opens it and
            // tests its identity again.
            if (plat::Stat(path, info, false) == plat::FsError::Ok && IsOutput(info))
                continue;  // the archive being written lies in the tree
            if (const HRESULT result = AddFile(path, DefaultLook(name, zipformat::kExternalFile)); FAILED(result))
                return result;
            break;
        }
        case plat::FileKind::Directory:
            // The slash is added whether or not folder entries are written, because the same
            // string is the folder's entry name and the prefix of its children. Without folder
            // entries, an empty folder leaves no trace in the archive.
            name += '/';
            if (options.folderEntries) {
                if (const HRESULT result = AddFolder(DefaultLook(name, zipformat::kExternalFolder), path);
                    FAILED(result))
                    return result;
            }
            if (const HRESULT result = AddTree(path, name, depth + 1); FAILED(result))
                return result;
            break;
        case plat::FileKind::Link:
        case plat::FileKind::Other: return E_FAIL;  // never followed, never stored
        }
    }
    return S_OK;
}

HRESULT ZipWriter::Impl::AddLeadingBytes(std::u16string_view source, uint64_t size, uint32_t crc)
{
    // These bytes must lie at the very start. Entry offsets are taken from the output's position
    // and so count them: after 1,000 leading bytes the first local header is at offset 1,000.
    if (output.Written() != 0)
        return E_FAIL;
    if (size > ZipWriterMostBytes())
        return TooLarge();
    plat::SequentialFile file;
    if (file.Open(source) != plat::FsError::Ok)
        return E_FAIL;
    uLong copied = crc32(0, nullptr, 0);
    for (uint64_t left = size; left > 0;) {
        if (IsCancelled(options.cancel))
            return E_ABORT;
        // Never asks for more than is left, so a longer source is read only up to size: 2.5 MiB
        // are taken as 1, 1 and 0.5 MiB.
        const std::span<char> part(block.data(), static_cast<size_t>(std::min<uint64_t>(left, block.size())));
        size_t got = 0;
        if (file.Read(part, got) != plat::FsError::Ok)
            return E_FAIL;
        // The source ends before the stated size, so it is no longer the file the caller measured.
        if (got != part.size())
            return TRIMORA_E_ORIGINAL_CHANGED;
        copied = crc32(copied, reinterpret_cast<const Bytef*>(part.data()), static_cast<uInt>(got));
        if (!Write(std::string_view(part.data(), got)))
            return TRIMORA_E_FILE_WRITE;
        left -= got;
    }
    // Known only after copying, so a mismatch comes when the bytes are already in the output and
    // Step gives the archive up. With size 0 nothing is read and crc must be 0.
    return copied == crc ? S_OK : TRIMORA_E_ORIGINAL_CHANGED;
}

HRESULT ZipWriter::Impl::Finish()
{
    const uint64_t centralOffset = output.Written();
    // Subtracting after the first test avoids a sum that could overflow. With a limit of 100 and
    // an offset of 90, a directory of 10 bytes passes and one of 11 is refused.
    if (centralOffset > ZipWriterMostBytes() || central.size() > ZipWriterMostBytes() - centralOffset)
        return TooLarge();
    header.clear();
    AppendEndRecord(header, static_cast<uint16_t>(entries), static_cast<uint32_t>(central.size()),
                    static_cast<uint32_t>(centralOffset), comment);
    // The order is fixed: the end record describes the directory just before it, and the output is
    // finished last, so that a failure at that point is still reported.
    if (!Write(central) || !Write(header) || !output.Finish())
        return TRIMORA_E_FILE_WRITE;
    // Assigning a new string lets go of the directory's memory, which clear() would normally keep.
    central = std::string();
    state = State::Finished;
    return S_OK;
}

uint64_t ZipWriterMostBytes() noexcept { return g_mostBytes.load(std::memory_order_relaxed); }

void InstallZipWriterMostBytes(uint64_t most) noexcept
{
    // Zero restores the full range, and larger values are cut to it, so the limit can be lowered
    // but never raised beyond what the 32-bit fields hold.
    g_mostBytes.store(most == 0 ? zipformat::kMostField32 : std::min(most, zipformat::kMostField32),
                      std::memory_order_relaxed);
}

ZipWriter::ZipWriter(ZipWriteOptions options) noexcept
{
    // If the allocation fails, m_impl stays null instead of an exception leaving the constructor.
    // Begin then answers E_OUTOFMEMORY, and the other calls that return a result answer E_FAIL.
    m_impl = GuardedCall(std::unique_ptr<Impl>(), [&] { return std::make_unique<Impl>(options); });
}

// Defined here, where Impl is complete, as the owning pointer needs that to delete it.
ZipWriter::~ZipWriter() = default;

HRESULT ZipWriter::Begin(std::u16string_view path) noexcept
{
    if (!m_impl)
        return E_OUTOFMEMORY;
    // Cannot run through Step, which demands an archive already Open. A failure ends this writer
    // for good, a second Begin on an open one included.
    const HRESULT result = GuardedCall([&] { return m_impl->Begin(path); });
    if (FAILED(result))
        m_impl->state = Impl::State::Broken;
    return result;
}

HRESULT ZipWriter::AddFile(std::u16string_view source, std::string_view name) noexcept
{
    // A refused name touches neither the output nor the state, so the caller can carry on with
    // other entries.
    if (!IsStorableZipName(name, false))
        return E_FAIL;
    return m_impl ? m_impl->Step([&] { return m_impl->AddFile(source, DefaultLook(name, zipformat::kExternalFile)); })
                  : E_FAIL;
}

HRESULT ZipWriter::AddFolder(std::string_view name, std::u16string_view folder) noexcept
{
    if (!IsStorableZipName(name, true))
        return E_FAIL;
    return m_impl
               ? m_impl->Step([&] { return m_impl->AddFolder(DefaultLook(name, zipformat::kExternalFolder), folder); })
               : E_FAIL;
}

HRESULT ZipWriter::AddFileAs(std::u16string_view source, const ZipEntryLook& look) noexcept
{
    // The name is stored as the look gives it, without the rules of IsStorableZipName; just its
    // length is tested.
    return m_impl ? m_impl->Step([&] { return m_impl->AddFile(source, look); }) : E_FAIL;
}

HRESULT ZipWriter::AddFolderAs(const ZipEntryLook& look) noexcept
{
    // No folder path is passed, so a look without a time of its own gets the fixed stamp.
    return m_impl ? m_impl->Step([&] { return m_impl->AddFolder(look, {}); }) : E_FAIL;
}

HRESULT ZipWriter::AddLeadingBytes(std::u16string_view source, uint64_t size, uint32_t crc) noexcept
{
    return m_impl ? m_impl->Step([&] { return m_impl->AddLeadingBytes(source, size, crc); }) : E_FAIL;
}

HRESULT ZipWriter::SetComment(std::string_view comment) noexcept
{
    if (!m_impl || comment.size() > zipformat::kMostCommentBytes)
        return E_FAIL;
    // Does not go through Step, so it works before Begin too. The text is held until Finish writes
    // it and has no effect after that.
    return GuardedCall([&] {
        m_impl->comment.assign(comment);
        return S_OK;
    });
}

HRESULT ZipWriter::AddTree(std::u16string_view folder) noexcept
{
    // The whole tree is one step: if it fails after some entries were written, those cannot be
    // kept and the archive is Broken.
    return m_impl ? m_impl->Step([&] { return m_impl->AddTree(folder, std::string(), 0); }) : E_FAIL;
}

HRESULT ZipWriter::Finish() noexcept
{
    if (!m_impl)
        return E_FAIL;
    // Unlike the add calls, a failure here breaks the writer even when nothing was written, so
    // Finish cannot be tried again.
    const HRESULT result = m_impl->Step([&] { return m_impl->Finish(); });
    if (FAILED(result))
        m_impl->state = Impl::State::Broken;
    return result;
}

// Counts completed entries, folders included, and keeps its value after Finish.
uint32_t ZipWriter::EntryCount() const noexcept { return m_impl ? m_impl->entries : 0; }
