// The recovery scan: when the cross-reference data lists no object stored directly, the file
// is walked piece by piece from the line of its first " obj". Objects found this way are read
// like listed ones, but nothing guarantees that the walk saw the file as its writer meant it,
// so the document becomes read-only and is never saved.
//
// Every read is a bounded window: " obj" within the first 4096 bytes, an object's header and
// whole value within 4096 bytes of its start, "endobj" within 1024 bytes after the value (or
// after the stream data that a direct /Length gives), a table or trailer up to "%%EOF" within
// 32 MiB. Each piece ends after its start, so the walk always advances and ends.
#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/foundation/attached_document.h"
#include "engine/pdf/pdf_document.h"
#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "engine/pdf/pdf_xref_entry.h"
#include "trimora/pdf_object.h"
#include "trimora/result_codes.h"

namespace {

constexpr UINT kFirstObjectSearch = 4096;
constexpr UINT kObjectWindow = 4096;
constexpr UINT kEndObjSearch = 1024;
constexpr UINT kEofSearch = 32 * 1024 * 1024;
constexpr UINT kReadAhead = 64 * 1024;
constexpr INT64 kMostPieceSize = 0x7FFFFFFF;  // entry sizes are read through one window
constexpr int32_t kMostGeneration = 65535;

constexpr std::string_view kObjWord = " obj";
constexpr std::string_view kEndObj = "endobj";
constexpr std::string_view kEof = "%%EOF";

bool IsWord(const PdfToken& token, std::string_view word) noexcept
{
    return token.kind == PdfTokenKind::Regular && token.Text() == word;
}

// The window of at most most bytes at offset, as a view of the reader's buffer (valid until
// the next read).
HRESULT LoadView(IAttachedDocument* reader, INT64 offset, UINT most, std::string_view& view) noexcept
{
    view = {};
    const INT64 left = reader->GetFileSize() - offset;
    if (offset < 0 || left <= 0)
        return TRIMORA_S_END_OF_FILE;
    const UINT length = static_cast<UINT>(std::min<INT64>(left, most));
    if (const HRESULT hr = reader->LoadWindow(offset, length, kOriginStart); FAILED(hr))
        return hr;
    const char* data = reinterpret_cast<const char*>(reader->GetWindowData());
    const UINT got = reader->GetWindowLength();
    if (!data || got == 0)
        return E_FAIL;
    view = {data, got};
    return S_OK;
}

// Reads ahead in large blocks when [position, position + length) is not held yet, so that a
// walk over many small objects reads each byte of the file about once.
void ReadAhead(IAttachedDocument* reader, INT64 position, UINT length) noexcept
{
    const INT64 left = reader->GetFileSize() - position;
    if (left <= 0 || reader->IsInWindow(position, static_cast<UINT>(std::min<INT64>(left, length))))
        return;
    reader->LoadWindow(position, static_cast<UINT>(std::min<INT64>(left, kReadAhead)), kOriginStart);
}

// The end of the first pattern within most bytes from offset; S_OK only when it was found.
HRESULT FindEnd(IAttachedDocument* reader, INT64 offset, std::string_view pattern, UINT most, INT64& end) noexcept
{
    const HRESULT hr = reader->FindNested(offset, pattern.data(), static_cast<UINT>(pattern.size()), most, kOriginStart,
                                          kNoSearchStart, nullptr, 0, 1);
    if (FAILED(hr))
        return hr;
    if (hr != S_OK)
        return E_FAIL;
    end = reader->GetWindowOffset() + reader->GetWindowLength();
    return S_OK;
}

// Position plus the one line end that starts there.
INT64 PastLineEnd(IAttachedDocument* reader, INT64 position) noexcept
{
    std::string_view view;
    if (LoadView(reader, position, 2, view) != S_OK)
        return position;
    return position + static_cast<INT64>(PdfLineEndLengthAt(view.data(), view.data() + view.size()));
}

// Where the walk begins: the start of the line that holds the first " obj".
bool FindFirstObjectLine(IAttachedDocument* reader, INT64& position) noexcept
{
    INT64 end = 0;
    if (FindEnd(reader, 0, kObjWord, kFirstObjectSearch, end) != S_OK)
        return false;
    const char* data = reinterpret_cast<const char*>(reader->GetWindowData());
    const INT64 windowStart = reader->GetWindowOffset();
    if (!data || end - windowStart < static_cast<INT64>(kObjWord.size()))
        return false;
    size_t at = static_cast<size_t>(end - windowStart) - kObjWord.size();
    while (at > 0 && !IsPdfLineEndByte(static_cast<unsigned char>(data[at - 1])))
        --at;
    position = windowStart + static_cast<INT64>(at);
    return true;
}

// A direct, unsigned /Length; a reference is not resolved.
std::optional<uint64_t> DirectLength(const char* dict, const char* dictEnd) noexcept
{
    const auto range = PdfFindTopLevelValue(dict, dictEnd, "Length");
    if (!range)
        return std::nullopt;
    return PdfDecimalWord({dict + range->begin, range->size()}, UINT64_MAX);
}

bool NamesType(const char* dict, const char* dictEnd, std::string_view type) noexcept
{
    const auto range = PdfFindTopLevelValue(dict, dictEnd, "Type");
    return range && std::string_view(dict + range->begin, range->size()) == type;
}

// The most entries one scan makes: far above what any real file holds, and a bound tied to
// the file's size on what a hostile one (object streams that decode to many members) can make.
INT64 MostScannedObjects(INT64 fileSize) noexcept { return fileSize / 2 + 16; }

// An object stream found by the scan, with its members as the stream class read them.
struct ExpandedStream {
    int32_t number = 0;
    ComPtr<IPdfPartCollection> members;
};

}  // namespace

HRESULT CPdfDocument::ReadObjectAt(INT64 position, ScannedPiece& out)
{
    out = {};
    if (!m_reader)
        return E_UNEXPECTED;
    IAttachedDocument* reader = m_reader.Get();
    const INT64 fileSize = reader->GetFileSize();
    if (position < 0 || position >= fileSize)
        return TRIMORA_S_END_OF_FILE;

    std::string_view view;
    ReadAhead(reader, position, kObjectWindow);
    if (const HRESULT hr = LoadView(reader, position, kObjectWindow, view); hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    const char* skipped = PdfSkipWhiteSpaceAndCommentBytes(view.data(), view.data() + view.size());
    if (skipped == view.data() + view.size())
        return S_FALSE;
    const INT64 start = position + (skipped - view.data());
    if (start != position)
        if (const HRESULT hr = LoadView(reader, start, kObjectWindow, view); hr != S_OK)
            return FAILED(hr) ? hr : E_FAIL;
    const char* text = view.data();
    const char* end = text + view.size();
    const auto at = [start, text](const char* p) { return start + static_cast<INT64>(p - text); };

    const PdfToken first = PdfNextToken(text, end);
    INT64 pieceEnd = 0;
    if (IsWord(first, "xref") || IsWord(first, "trailer") || IsWord(first, "startxref")) {
        // No object: the rest of a section, which the scan does not trust, up to "%%EOF".
        if (const HRESULT hr = FindEnd(reader, start, kEof, kEofSearch, pieceEnd); FAILED(hr))
            return hr;
    } else {
        // The header "n g obj".
        const PdfToken second = PdfNextToken(first.end ? first.end : end, end);
        const PdfToken keyword = PdfNextToken(second.end ? second.end : end, end);
        const auto number =
            first.kind == PdfTokenKind::Regular ? PdfDecimalWord(first.Text(), INT32_MAX) : std::nullopt;
        const auto generation =
            second.kind == PdfTokenKind::Regular ? PdfDecimalWord(second.Text(), kMostGeneration) : std::nullopt;
        if (!number || *number == 0 || !generation || !IsWord(keyword, "obj"))
            return E_FAIL;
        out.number = static_cast<int32_t>(*number);
        out.generation = static_cast<int32_t>(*generation);

        // The value, whole inside the window; an object may also be empty.
        const char* valueStart = PdfSkipWhiteSpaceAndCommentBytes(keyword.end, end);
        const PdfToken head = PdfNextToken(valueStart, end);
        if (head.kind == PdfTokenKind::End || IsWord(head, "stream"))
            return E_FAIL;
        const char* valueEnd = valueStart;
        int kind = 0;
        if (!IsWord(head, kEndObj)) {
            const PdfValueExtent extent = PdfScanValue(valueStart, end);
            if (!extent.closed)
                return E_FAIL;
            const PdfByteRange range = PdfCutValue(valueStart, end, &kind);
            valueEnd = valueStart + range.end;
        }

        INT64 searchFrom = at(valueEnd);
        if (kind == kPdfValueDictionary) {
            const PdfToken next = PdfNextToken(PdfSkipWhiteSpaceAndCommentBytes(valueEnd, end), end);
            if (IsWord(next, "stream")) {
                out.isObjectStream = NamesType(valueStart, valueEnd, "/ObjStm");
                // The data begins after the keyword's line end; a direct /Length steps over it
                // (binary data may hold anything), else "endobj" must follow it closely.
                const INT64 dataStart = at(next.end) + static_cast<INT64>(PdfLineEndLengthAt(next.end, end));
                searchFrom = dataStart;
                if (const auto length = DirectLength(valueStart, valueEnd)) {
                    if (*length > static_cast<uint64_t>(fileSize - dataStart))
                        return E_FAIL;  // the data runs past the end of the file
                    searchFrom = dataStart + static_cast<INT64>(*length);
                }
            }
        }
        if (const HRESULT hr = FindEnd(reader, searchFrom, kEndObj, kEndObjSearch, pieceEnd); FAILED(hr))
            return hr;
        out.isObject = true;
    }

    pieceEnd = PastLineEnd(reader, pieceEnd);
    if (pieceEnd <= start || pieceEnd - start > kMostPieceSize)
        return E_FAIL;
    out.start = start;
    out.size = pieceEnd - start;
    return S_OK;
}

HRESULT CPdfDocument::ScanObjects()
{
    if (!m_reader)
        return E_UNEXPECTED;
    m_readOnly = true;
    m_indexableValid = false;
    m_entries->Clear();
    try {
        INT64 position = 0;
        if (!FindFirstObjectLine(m_reader.Get(), position))
            return S_OK;
        const INT64 mostObjects = MostScannedObjects(m_reader->GetFileSize());
        INT64 listed = 0;
        std::vector<ExpandedStream> streams;

        // A new entry replaces the one of the same number and generation.
        const auto list = [this, &listed](ComPtr<IPdfXRefEntry> entry) {
            m_entries->RemoveEntry(entry->GetObjectNumber(), entry->GetGeneration());
            if (m_entries->InsertEntry(entry.Get(), -1, 0, nullptr) < 0)
                return E_OUTOFMEMORY;
            ++listed;
            return S_OK;
        };

        bool full = false;
        while (!full) {
            if (IsAborted())
                return E_ABORT;
            ScannedPiece piece;
            const HRESULT hr = ReadObjectAt(position, piece);
            if (hr == E_OUTOFMEMORY)
                return hr;
            if (hr != S_OK || piece.start + piece.size <= position)
                break;
            position = piece.start + piece.size;
            if (!piece.isObject)
                continue;
            if (listed >= mostObjects)
                break;

            ComPtr<IPdfXRefEntry> entry = NewPdfXRefEntry(piece.start, piece.size, false);
            if (!entry)
                return E_OUTOFMEMORY;
            entry->SetObjectNumber(piece.number);
            entry->SetGeneration(piece.generation);
            if (const HRESULT listedHr = list(entry); FAILED(listedHr))
                return listedHr;
            m_indexableValid = false;
            if (!piece.isObjectStream)
                continue;

            // The stream is read and checked by its own class; a stream it refuses adds nothing.
            ComPtr<IPdfObject> object;
            ComPtr<IPdfStreamObject> stream;
            ComPtr<IPdfPartCollection> members;
            if (const HRESULT loaded = LoadObject(entry.Get(), object.Put()); loaded == E_OUTOFMEMORY)
                return loaded;
            if (!object || FAILED(object.As(stream)) || !stream)
                continue;
            if (const HRESULT listedHr = SetModifiedObject(object.Get(), true); FAILED(listedHr))
                return listedHr;
            if (const HRESULT read = stream->GetObjects(members.Put()); FAILED(read) || !members) {
                if (read == E_OUTOFMEMORY)
                    return read;
                continue;
            }
            for (int32_t i = 0; i < members->GetCount(); ++i) {
                IPdfObject* member = members->GetObjectAt(i);
                if (!member || member->GetObjectNumber() <= 0)
                    continue;
                if (listed >= mostObjects) {
                    full = true;
                    break;
                }
                ComPtr<IPdfXRefEntry> contained = NewPdfXRefEntry();
                if (!contained)
                    return E_OUTOFMEMORY;
                contained->SetObjectNumber(member->GetObjectNumber());
                contained->SetGeneration(0);
                contained->SetStreamNumber(piece.number);
                contained->SetStreamIndex(member->GetObjectStreamIndex());
                if (const HRESULT listedHr = list(contained); FAILED(listedHr))
                    return listedHr;
            }
            streams.push_back({piece.number, members});
        }

        // Members are listed only where no later definition replaced them.
        for (const ExpandedStream& expanded : streams) {
            for (int32_t i = 0; i < expanded.members->GetCount(); ++i) {
                IPdfObject* member = expanded.members->GetObjectAt(i);
                if (!member)
                    continue;
                IPdfXRefEntry* own = m_entries->FindEntry(member->GetObjectNumber(), 0);
                if (!own || own->GetStreamNumber() != expanded.number ||
                    own->GetStreamIndex() != member->GetObjectStreamIndex())
                    continue;
                if (const HRESULT hr = SetModifiedObject(member, true); FAILED(hr))
                    return hr;
            }
        }
        m_entries->Sort(PDF_XREF_COMPARE_LOCATION);
        m_indexableValid = false;
        return S_OK;
    } catch (...) {
        m_indexableValid = false;
        return E_OUTOFMEMORY;
    }
}
