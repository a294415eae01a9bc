/*
 * Inflates an image's deflate data on demand into BGR rows, so the whole picture is never held
 * here at once. Both open functions wrap their source as a StoredInput, and OpenRows starts a
 * FlateRgbRows over it. Read then fills rows strictly in order through Inflate, which asks Refill
 * for input whenever zlib has used up the last piece. Finish is for after the last row and drains
 * what follows it. The first failure stays in m_status, and later calls to either return it again.
 */
#include "engine/pdf/pdf_flate_rows.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

#include "engine/pdf/pdf_decode_limits.h"

#define ZLIB_CONST
#include <zlib.h>

namespace {

// zlib reports a bad header, a bad checksum and damaged data alike as Z_DATA_ERROR, so only its
// message text tells them apart.
bool MessageIs(const z_stream& zs, const char* text) noexcept { return zs.msg && std::strcmp(zs.msg, text) == 0; }

// The stored bytes, handed to inflate a piece at a time from the start.
class StoredInput {
public:
    virtual ~StoredInput() = default;
    virtual uint64_t Size() const noexcept = 0;
    // The next piece (empty at the end); false when it cannot be read.
    virtual bool Next(std::span<const BYTE>& piece) noexcept = 0;
    // Needed by the raw deflate retry, which must see again the bytes the header check consumed.
    virtual void Rewind() noexcept = 0;
};

// Bytes in memory: one piece.
class MemoryInput final : public StoredInput {
public:
    explicit MemoryInput(std::span<const BYTE> bytes) noexcept : m_bytes(bytes) {}
    uint64_t Size() const noexcept override { return m_bytes.size(); }
    bool Next(std::span<const BYTE>& piece) noexcept override
    {
        piece = m_given ? std::span<const BYTE>() : m_bytes;
        m_given = true;
        return true;
    }
    void Rewind() noexcept override { m_given = false; }

private:
    std::span<const BYTE> m_bytes;
    bool m_given = false;
};

// Bytes in the source file: read into a buffer of its own, a piece at a time.
class FileInput final : public StoredInput {
public:
    static constexpr size_t kPiece = 256 * 1024;

    explicit FileInput(PdfStreamInFile stored) : m_stored(std::move(stored)), m_buffer(kPiece) {}
    uint64_t Size() const noexcept override { return m_stored.length; }
    bool Next(std::span<const BYTE>& piece) noexcept override
    {
        // The minimum is taken in 64 bits before the cast. 600,000 stored bytes come as 262,144,
        // 262,144 and 75,712, then an empty piece.
        const size_t take = static_cast<size_t>(std::min<uint64_t>(m_stored.length - m_read, kPiece));
        piece = {};
        if (take == 0)
            return true;
        const std::span<BYTE> into(m_buffer.data(), take);
        if (!m_stored.file || FAILED(m_stored.file->ReadAt(m_stored.offset + static_cast<INT64>(m_read), into)))
            return false;
        // The piece points into m_buffer and lasts only until the next call overwrites it, so
        // Refill must wait until zlib has consumed it.
        m_read += take;
        piece = into;
        return true;
    }
    void Rewind() noexcept override { m_read = 0; }

private:
    PdfStreamInFile m_stored;
    std::vector<BYTE> m_buffer;
    uint64_t m_read = 0;
};

class FlateRgbRows final : public img::DecodedRows {
public:
    FlateRgbRows(std::unique_ptr<StoredInput> stored, img::Size size, std::shared_ptr<void> owner)
        : m_stored(std::move(stored)),
          m_size(size),
          m_owner(std::move(owner)),
          m_cap(DecodeCapFor(static_cast<UINT>(std::min<uint64_t>(m_stored->Size(), 0xFFFFFFFF)), DecodeLimits{}))
    {
        m_facts.codec = img::Codec::None;
    }
    // The zlib state belongs to this one z_stream; a copy would end it twice.
    FlateRgbRows(const FlateRgbRows&) = delete;
    FlateRgbRows& operator=(const FlateRgbRows&) = delete;
    ~FlateRgbRows() override
    {
        if (m_live)
            inflateEnd(&m_zs);
    }

    bool Start() noexcept
    {
        // 15 allows the full 32 KiB window, and adding 32 lets zlib detect a zlib or gzip header
        // itself.
        m_live = inflateInit2(&m_zs, 15 + 32) == Z_OK;
        m_zs.next_in = nullptr;
        m_zs.avail_in = 0;
        // Larger sources are refused because a memory source arrives as one piece, whose size must
        // fit zlib's 32-bit avail_in.
        return m_live && m_stored->Size() <= 0xFFFFFFFF;
    }

    img::Size GetSize() const noexcept override { return m_size; }
    img::Layout GetLayout() const noexcept override { return img::Layout::Bgr24; }

    img::Status Read(std::span<uint8_t* const> rows) noexcept override
    {
        if (m_status != img::Status::Ok)
            return m_status;
        // m_next never passes the height, so the subtraction cannot wrap. With height 10 and 8
        // rows read, asking for 3 fails before anything is inflated.
        if (rows.size() > m_size.height - m_next)
            return m_status = img::Status::InvalidArgument;
        const size_t rowBytes = size_t{m_size.width} * 3;
        for (uint8_t* row : rows) {
            // A stream that ends inside a row counts as corrupt; that row is neither swapped nor
            // counted.
            if (!Inflate(row, rowBytes))
                return m_status = m_unread ? img::Status::Failed : img::Status::Corrupt;
            for (size_t x = 0; x < rowBytes; x += 3)
                std::swap(row[x], row[x + 2]);
            ++m_next;
        }
        return img::Status::Ok;
    }

    img::Status Finish() noexcept override
    {
        if (m_status != img::Status::Ok)
            return m_status;
        if (m_next != m_size.height)
            return m_status = img::Status::InvalidArgument;
        // The rest of the stream, read as the whole decode would read it.
        BYTE scratch[16384];
        // The result is ignored because the flags carry the outcome. The cap stops a stream that
        // keeps expanding, at most one scratch buffer past the limit.
        while (!m_ended && m_total <= m_cap)
            Inflate(scratch, sizeof scratch);
        // Tested before m_failed, which a failed read sets too; otherwise it would be reported as
        // Corrupt.
        if (m_unread)
            return m_status = img::Status::Failed;
        if (m_failed || m_total > m_cap)
            return m_status = img::Status::Corrupt;
        return img::Status::Ok;
    }

private:
    // Fills length bytes of out; false when the stream ended (or failed) first.
    bool Inflate(BYTE* out, size_t length) noexcept
    {
        m_zs.next_out = out;
        m_zs.avail_out = static_cast<uInt>(length);
        while (m_zs.avail_out > 0 && !m_ended) {
            // Once the input has ended, inflate still runs without any, to hand out pending output
            // before Z_BUF_ERROR shows the truncation.
            if (m_zs.avail_in == 0 && !m_inputEnded && !Refill())
                return Fail();
            const uInt room = m_zs.avail_out;
            const int rc = inflate(&m_zs, Z_NO_FLUSH);
            m_total += room - m_zs.avail_out;
            if (rc == Z_STREAM_END) {
                m_ended = true;
            } else if (rc == Z_DATA_ERROR && m_total == 0 && !m_raw && IsHeaderFailure()) {
                // Negative window bits mean raw deflate without header or trailer. No output
                // exists yet, so nothing in the row needs undoing, and m_raw limits this to one
                // retry.
                if (inflateReset2(&m_zs, -15) != Z_OK)
                    return Fail();
                m_raw = true;
                m_stored->Rewind();
                m_inputEnded = false;
                // Dropping the rest of the current piece forces a refill from the first byte.
                m_zs.next_in = nullptr;
                m_zs.avail_in = 0;
            } else if (rc == Z_DATA_ERROR &&
                       (MessageIs(m_zs, "incorrect data check") || MessageIs(m_zs, "incorrect length check"))) {
                m_ended = true;  // every byte is out; only the trailer differs
            } else if (rc == Z_BUF_ERROR && m_zs.avail_in == 0 && m_inputEnded) {
                m_ended = true;  // truncated: what came out is kept, as the whole decode keeps it
            } else if (rc != Z_OK && rc != Z_BUF_ERROR) {
                // Z_BUF_ERROR with input still to come just loops to refill. A preset dictionary,
                // lack of memory or damaged data ends here.
                return Fail();
            }
        }
        // Judged by the space left, not by m_ended: a last row that fills exactly as the stream
        // ends is still good.
        return m_zs.avail_out == 0;
    }

    // The next piece of the stored bytes; false when it cannot be read.
    bool Refill() noexcept
    {
        std::span<const BYTE> piece;
        if (!m_stored->Next(piece)) {
            m_unread = true;
            return false;
        }
        // An empty piece is the normal end, not an error, and keeps Inflate from asking again.
        m_inputEnded = piece.empty();
        m_zs.next_in = piece.data();
        m_zs.avail_in = static_cast<uInt>(piece.size());
        return true;
    }

    bool IsHeaderFailure() const noexcept
    {
        return MessageIs(m_zs, "incorrect header check") || MessageIs(m_zs, "unknown compression method") ||
               MessageIs(m_zs, "invalid window size");
    }

    bool Fail() noexcept
    {
        // Both flags are needed: m_ended stops the loops in Inflate and Finish, while m_failed
        // tells this from a normal end.
        m_failed = true;
        m_ended = true;
        return false;
    }

    // Must stay declared before m_cap, whose initialiser reads its size.
    std::unique_ptr<StoredInput> m_stored;
    img::Size m_size;
    // Never read; held so that the bytes behind a memory source outlive the rows.
    std::shared_ptr<void> m_owner;
    uint64_t m_cap;
    z_stream m_zs{};
    bool m_live = false;
    bool m_raw = false;
    bool m_ended = false;
    bool m_failed = false;
    bool m_inputEnded = false;
    bool m_unread = false;  // the stored bytes could not be read
    // Counts all inflated bytes, those in rows and those drained by Finish, for the cap.
    uint64_t m_total = 0;
    uint32_t m_next = 0;
    img::Status m_status = img::Status::Ok;
};

}  // namespace

namespace {

std::unique_ptr<img::DecodedRows> OpenRows(std::unique_ptr<StoredInput> stored, img::Size size,
                                           std::shared_ptr<void> owner)
{
    // Null here means the caller's non-throwing allocation failed.
    if (!stored)
        return nullptr;
    auto rows =
        std::unique_ptr<FlateRgbRows>(new (std::nothrow) FlateRgbRows(std::move(stored), size, std::move(owner)));
    if (!rows || !rows->Start())
        return nullptr;
    return rows;
}

}  // namespace

std::unique_ptr<img::DecodedRows> OpenFlateRgbRows(std::span<const BYTE> stored, img::Size size,
                                                   std::shared_ptr<void> owner)
{
    return OpenRows(std::unique_ptr<StoredInput>(new (std::nothrow) MemoryInput(stored)), size, std::move(owner));
}

std::unique_ptr<img::DecodedRows> OpenFlateRgbRows(const PdfStreamInFile& stored, img::Size size,
                                                   std::shared_ptr<void> owner)
{
    try {
        return OpenRows(std::make_unique<FileInput>(stored), size, std::move(owner));
    } catch (...) {
        // FileInput's buffer allocation can throw; it becomes the same null result as in the
        // memory overload.
        return nullptr;
    }
}
