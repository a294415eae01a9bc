// Saving: a full rewrite of the document in source order. Every in-use piece stored directly
// in the file (an object, or a cross-reference section) keeps its place in the order; objects
// that did not change are copied byte for byte from the source, changed objects and re-packed
// object streams are serialised, and every section is serialised with the positions it names
// moved to the new layout. Positions move through one map from old to new piece positions.
#include <algorithm>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/foundation/debug_trace.h"
#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_document.h"
#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_part_collection.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "engine/pdf/pdf_trailer.h"
#include "engine/pdf/pdf_xref_section.h"
#include "platform/file.h"
#include "platform/fs.h"
#include "platform/output_file.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/result_codes.h"

namespace {

constexpr int kMostLayoutRounds = 32;
constexpr int kFreeLayoutRounds = 3;  // after these, section texts may only grow (padded)
constexpr UINT kCopyChunk = 4u << 20;
constexpr size_t kHeaderCheckLength = 1024;  // an object's header may follow comments
constexpr INT64 kTailCheckLength = 4096;

bool EndsWithLineEnd(std::string_view text) noexcept
{
    return !text.empty() && (text.back() == '\n' || text.back() == '\r');
}

std::string_view TextOf(IMemoryData* data) noexcept
{
    if (!data || !data->GetConstData())
        return {};
    return {static_cast<const char*>(data->GetConstData()), data->GetSize()};
}

}  // namespace

// One save of one document. Holds the pieces in output order and what the sections stored
// before the save, so that every layout round maps the same old values and a failed save can
// put them back.
class CPdfDocumentSaver {
public:
    explicit CPdfDocumentSaver(CPdfDocument& document) noexcept : m_document(document) {}

    HRESULT Save(const char16_t* path);
    // The step the save is at, or failed at.
    const char* Step() const noexcept { return m_step; }

private:
    struct Piece {
        IPdfXRefEntry* entry = nullptr;
        IPdfPartBase* part = nullptr;  // the listed part at the piece, if any
        CPdfXRef* section = nullptr;  // the piece is this section
        bool serialised = false;  // written from text, not copied from the source
        INT64 oldPosition = 0;
        INT64 oldSize = 0;
        INT64 sourceOffset = 0;
        INT64 size = 0;  // bytes written, suffix included
        INT64 newPosition = 0;
        ComPtr<IMemoryData> text;
        std::string_view suffix;  // a line end after a section that does not end with one
        INT64 trailing = 0;  // a serialised object's trailing bytes, the same before and after
    };

    struct StoredEntry {
        IPdfXRefEntry* entry;
        INT64 position;
    };

    struct SectionState {
        CPdfXRef* section = nullptr;
        std::vector<StoredEntry> entries;
        INT64 prev = 0;
        INT64 xrefStm = 0;
        INT64 startXRef = -1;
    };

    void DropLinearization();
    HRESULT CollectPieces();
    HRESULT SerialiseObject(Piece& piece);
    void TakeSectionStates();
    HRESULT Layout();
    HRESULT MoveSectionValues();
    HRESULT SetSectionValues(const SectionState& state, bool mapped);
    HRESULT SerialiseSections(bool growOnly, bool& stable);
    INT64 Map(INT64 oldPosition) const noexcept;
    HRESULT Write(const char16_t* path);
    HRESULT CopySource(plat::OutputFile& out, INT64 offset, INT64 size);
    HRESULT Verify(const char16_t* path) const;
    HRESULT VerifyStartXRef(plat::File& file) const;
    void Commit();
    void Restore() noexcept;

    CPdfDocument& m_document;
    std::vector<Piece> m_pieces;  // in old-position order, which is the output order
    std::vector<SectionState> m_sections;
    INT64 m_bodyStart = 0;
    INT64 m_end = 0;
    const char* m_step = "starting";
};

HRESULT CPdfDocument::SaveToFile(const char16_t* path, DWORD)
{
    BlockTimer timer;
    BlockTimerStart(&timer, u"CPdfDocument::SaveToFile");
    if (!path || !*path)
        return E_INVALIDARG;
    // What a failed load left is part of a file at best: writing it would pass for a copy.
    if (m_loadFailed || !m_reader || !m_reader->GetPath())
        return E_UNEXPECTED;
    if (m_readOnly)
        return TRIMORA_E_UNKNOWN_FORMAT;
    if (GetEncrypt())
        return TRIMORA_E_PASSWORD_PROTECTED;
    // Truncating the source would destroy the bytes that unchanged objects are copied from.
    if (plat::IsSameFile(path, m_reader->GetPath()))
        return E_INVALIDARG;
    CPdfDocumentSaver saver(*this);
    const HRESULT hr = GuardedCall(E_OUTOFMEMORY, [&] { return saver.Save(path); });
    if (FAILED(hr) && hr != E_ABORT)
        DebugPrintA("CPdfDocument::SaveToFile failed at %s: 0x%08X\n", saver.Step(), static_cast<unsigned>(hr));
    return hr;
}

HRESULT CPdfDocumentSaver::Save(const char16_t* path)
{
    CPdfDocument& doc = m_document;
    if (doc.m_linearization && doc.m_bodyStart == 0)
        DropLinearization();
    m_step = "repacking the object streams";
    if (const HRESULT hr = doc.RepackObjectStreams(); FAILED(hr))
        return hr;
    doc.m_entries->Sort(PDF_XREF_COMPARE_LOCATION);
    doc.m_indexableValid = false;
    if (doc.IsAborted())
        return E_ABORT;
    m_step = "collecting the pieces";
    if (const HRESULT hr = CollectPieces(); FAILED(hr))
        return hr;
    m_step = "the body's start";
    if (doc.m_bodyStart == 0)
        doc.m_bodyStart = m_pieces.front().entry->GetOffset();
    m_bodyStart = doc.m_bodyStart;
    if (m_bodyStart < 5 || m_bodyStart > doc.m_reader->GetFileSize())
        return E_FAIL;

    TakeSectionStates();
    m_step = "the layout";
    HRESULT hr = Layout();
    if (SUCCEEDED(hr)) {
        m_step = "writing";
        hr = Write(path);
    }
    if (SUCCEEDED(hr)) {
        m_step = "checking the written file";
        hr = Verify(path);
    }
    if (FAILED(hr)) {
        Restore();
        return hr;
    }
    Commit();
    return S_OK;
}

// The linearization dictionary describes the old layout: it is not written, and the header
// copied from the source ends where its object began. Its object is the direct entry whose
// piece holds the dictionary (the probe may have cut it without its header line).
void CPdfDocumentSaver::DropLinearization()
{
    CPdfDocument& doc = m_document;
    const INT64 at = doc.m_linearization->GetOffset();
    const int32_t count = doc.m_entries->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        IPdfXRefEntry* entry = doc.m_entries->GetItem(i);
        if (!entry || !entry->IsInUse() || entry->IsSectionEntry() || entry->GetStreamNumber() >= 0)
            continue;
        if (entry->GetPosition() > at)
            break;
        if (at < entry->GetPosition() + entry->GetSize()) {
            doc.m_bodyStart = entry->GetOffset();
            doc.RemoveObjectByNumber(entry->GetObjectNumber(), entry->GetGeneration());
            return;
        }
    }
}

// Every in-use entry stored directly, in position order, with what stands for it. Every
// section must be one of them.
HRESULT CPdfDocumentSaver::CollectPieces()
{
    CPdfDocument& doc = m_document;
    const int32_t count = doc.m_entries->GetCount();
    m_pieces.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        IPdfXRefEntry* entry = doc.m_entries->GetItem(i);
        if (!entry || !entry->IsInUse() || entry->GetStreamNumber() >= 0)
            continue;
        Piece piece;
        piece.entry = entry;
        piece.oldPosition = entry->GetPosition();
        piece.oldSize = entry->GetSize();
        piece.sourceOffset = entry->GetOffset();
        if (!m_pieces.empty() && piece.oldPosition <= m_pieces.back().oldPosition)
            return E_FAIL;  // two pieces at one place: no layout can hold both
        if (IPdfXRef* section = doc.FindSectionByPosition(piece.oldPosition)) {
            piece.section = static_cast<CPdfXRef*>(section);
            piece.part = section;
            piece.serialised = true;
            piece.size = section->GetTextLength();  // the first estimate; the layout settles it
        } else if (entry->IsSectionEntry()) {
            return E_FAIL;
        } else {
            if (const int64_t slot = doc.FindModifiedByPosition(piece.oldPosition); slot >= 0)
                piece.part = doc.m_modified[static_cast<size_t>(slot)].part.Get();
            piece.serialised = piece.part && (piece.part->IsModified() || doc.m_written.count(piece.part));
            if (piece.serialised) {
                if (const HRESULT hr = SerialiseObject(piece); FAILED(hr))
                    return hr;
            } else if (piece.sourceOffset <= 0 || piece.oldSize <= 0) {
                return E_FAIL;
            } else {
                piece.size = piece.oldSize;
            }
        }
        m_pieces.push_back(std::move(piece));
    }
    const size_t sections = static_cast<size_t>(
        std::count_if(m_pieces.begin(), m_pieces.end(), [](const Piece& piece) { return piece.section != nullptr; }));
    return m_pieces.empty() || sections != doc.m_sections.size() ? E_FAIL : S_OK;
}

HRESULT CPdfDocumentSaver::SerialiseObject(Piece& piece)
{
    ComPtr<IPdfObject> object;
    if (FAILED(piece.part->QueryInterface(IID_IPdfObject, object.PutVoid())) || !object ||
        object->GetObjectNumber() != piece.entry->GetObjectNumber() ||
        object->GetGeneration() != piece.entry->GetGeneration())
        return E_FAIL;
    if (const HRESULT hr = piece.part->WriteText(piece.text.Put(), 0); FAILED(hr))
        return hr;
    if (TextOf(piece.text.Get()).empty())
        return E_FAIL;
    piece.size = static_cast<INT64>(piece.text->GetSize());
    if (IMemoryData* trailing = object->GetTrailingData())
        piece.trailing = std::min<INT64>({static_cast<INT64>(trailing->GetSize()), piece.size, piece.oldSize});
    return S_OK;
}

// What every section stores before the layout moves it: its entries' positions, /Prev,
// /XRefStm and the "startxref" value.
void CPdfDocumentSaver::TakeSectionStates()
{
    for (const ComPtr<IPdfXRef>& section : m_document.m_sections) {
        SectionState state;
        state.section = static_cast<CPdfXRef*>(section.Get());
        IPdfXRefEntryCollection* entries = section->GetEntries();
        const int32_t count = entries ? entries->GetCount() : 0;
        state.entries.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            IPdfXRefEntry* entry = entries->GetItem(i);
            if (entry && entry->IsInUse() && entry->GetStreamNumber() < 0)
                state.entries.push_back({entry, entry->GetPosition()});
        }
        IPdfDictionary* dictionary = section->GetDictionary();
        state.prev = PdfStoredPosition(dictionary, "Prev");
        if (!section->IsXRefStream())
            state.xrefStm = PdfStoredPosition(dictionary, "XRefStm");
        state.startXRef = section->GetStartXRef();
        m_sections.push_back(std::move(state));
    }
}

// Positions follow from the sizes, and section texts from the positions they name: repeat
// until no section changes its length. After a few free rounds a section is padded to the
// longest text it had, so the sizes only grow and the rounds end.
HRESULT CPdfDocumentSaver::Layout()
{
    for (int round = 0; round < kMostLayoutRounds; ++round) {
        if (m_document.IsAborted())
            return E_ABORT;
        INT64 running = m_bodyStart;
        for (Piece& piece : m_pieces) {
            piece.newPosition = running;
            running += piece.size;
        }
        m_end = running;
        if (const HRESULT hr = MoveSectionValues(); FAILED(hr))
            return hr;
        bool stable = true;
        if (const HRESULT hr = SerialiseSections(round >= kFreeLayoutRounds, stable); FAILED(hr))
            return hr;
        if (stable)
            return S_OK;
    }
    return E_FAIL;
}

// Sets every value a section stores to the new place of what it named before the save.
// Values that stay as they are are not touched, so an unmoved section keeps its source text.
HRESULT CPdfDocumentSaver::MoveSectionValues()
{
    for (const SectionState& state : m_sections)
        if (const HRESULT hr = SetSectionValues(state, true); FAILED(hr))
            return hr;
    // Pieces that no section lists (section entries) move too.
    for (Piece& piece : m_pieces)
        if (piece.entry->GetPosition() != piece.newPosition)
            piece.entry->SetPosition(piece.newPosition);
    return S_OK;
}

HRESULT CPdfDocumentSaver::SerialiseSections(bool growOnly, bool& stable)
{
    const std::string_view lineEnd =
        m_document.m_lineEnd.empty() ? std::string_view("\n") : std::string_view(m_document.m_lineEnd);
    for (size_t i = 0; i < m_pieces.size(); ++i) {
        Piece& piece = m_pieces[i];
        if (!piece.section)
            continue;
        if (growOnly && piece.size > static_cast<INT64>(piece.suffix.size()))
            piece.section->ReserveLength(static_cast<UINT>(piece.size - static_cast<INT64>(piece.suffix.size())));
        piece.section->SetOffset(piece.newPosition);
        if (const HRESULT hr = piece.section->WriteText(piece.text.Put(), 0); FAILED(hr))
            return hr;
        const std::string_view text = TextOf(piece.text.Get());
        if (text.empty())
            return E_FAIL;
        // A section followed by more bytes must end its "%%EOF" line.
        const bool last = i + 1 == m_pieces.size();
        piece.suffix = !last && !EndsWithLineEnd(text) ? lineEnd : std::string_view();
        const INT64 size = static_cast<INT64>(text.size() + piece.suffix.size());
        if (size != piece.size)
            stable = false;
        piece.size = size;
    }
    return S_OK;
}

// The new place of an old position: a piece's start moves with the piece, and a position
// inside a copied piece keeps its distance from the piece's start (older revisions point
// there), as does one inside the trailing bytes of a serialised object, from their end.
// Anything else (the header, a dropped gap, the inside of a serialised text) stays.
INT64 CPdfDocumentSaver::Map(INT64 oldPosition) const noexcept
{
    const auto after = std::upper_bound(m_pieces.begin(), m_pieces.end(), oldPosition,
                                        [](INT64 value, const Piece& piece) { return value < piece.oldPosition; });
    if (after == m_pieces.begin())
        return oldPosition;
    const Piece& piece = *(after - 1);
    if (oldPosition == piece.oldPosition)
        return piece.newPosition;
    const INT64 oldEnd = piece.oldPosition + piece.oldSize;
    if (oldPosition >= oldEnd)
        return oldPosition;
    if (!piece.serialised)
        return piece.newPosition + (oldPosition - piece.oldPosition);
    if (!piece.section && oldPosition >= oldEnd - piece.trailing)
        return piece.newPosition + piece.size - (oldEnd - oldPosition);
    return oldPosition;
}

HRESULT CPdfDocumentSaver::Write(const char16_t* path)
{
    plat::OutputFile out;
    if (out.Open(path) != plat::FsError::Ok)
        return TRIMORA_E_FILE_WRITE;
    if (out.IsSameFileAs(m_document.m_reader->GetPath()))
        return E_INVALIDARG;  // reached through another name; nothing was truncated
    if (!out.Truncate())
        return TRIMORA_E_FILE_WRITE;
    if (const HRESULT hr = CopySource(out, 0, m_bodyStart); FAILED(hr))
        return hr;
    for (size_t i = 0; i < m_pieces.size();) {
        if (m_document.IsAborted())
            return E_ABORT;
        const Piece& piece = m_pieces[i];
        if (static_cast<INT64>(out.Written()) != piece.newPosition)
            return E_FAIL;
        if (piece.serialised) {
            const std::string_view text = TextOf(piece.text.Get());
            if (static_cast<INT64>(text.size() + piece.suffix.size()) != piece.size)
                return E_FAIL;
            if (!out.Write(text) || !out.Write(piece.suffix))
                return TRIMORA_E_FILE_WRITE;
            ++i;
            continue;
        }
        // Runs of unchanged pieces that lie back to back in the source go in one copy.
        INT64 runEnd = piece.sourceOffset + piece.size;
        size_t next = i + 1;
        while (next < m_pieces.size() && !m_pieces[next].serialised && m_pieces[next].sourceOffset == runEnd) {
            runEnd += m_pieces[next].size;
            ++next;
        }
        if (const HRESULT hr = CopySource(out, piece.sourceOffset, runEnd - piece.sourceOffset); FAILED(hr))
            return hr;
        i = next;
    }
    if (static_cast<INT64>(out.Written()) != m_end)
        return E_FAIL;
    return out.Finish() ? S_OK : TRIMORA_E_FILE_WRITE;
}

HRESULT CPdfDocumentSaver::CopySource(plat::OutputFile& out, INT64 offset, INT64 size)
{
    const PdfSourceFile* source = m_document.m_source.get();
    if (!source || offset < 0 || size < 0 || offset + size > source->Size())
        return TRIMORA_E_FILE_WRITE;
    std::vector<BYTE> buffer(static_cast<size_t>(std::min<INT64>(size, kCopyChunk)));
    while (size > 0) {
        if (m_document.IsAborted())
            return E_ABORT;
        const UINT length = static_cast<UINT>(std::min<INT64>(size, kCopyChunk));
        // A source shortened since the load fails here with its reason.
        if (const HRESULT hr = source->ReadAt(offset, std::span<BYTE>(buffer.data(), length)); FAILED(hr))
            return hr == TRIMORA_E_ORIGINAL_CHANGED ? hr : TRIMORA_E_FILE_WRITE;
        if (!out.Write(std::string_view(reinterpret_cast<const char*>(buffer.data()), length)))
            return TRIMORA_E_FILE_WRITE;
        offset += length;
        size -= length;
    }
    return S_OK;
}

// Reads the written file back: its size, and at every piece the header it must start with.
HRESULT CPdfDocumentSaver::Verify(const char16_t* path) const
{
    plat::File file;
    int64_t size = 0;
    if (!plat::FileSizeOf(path, size) || size != m_end || !file.Open(path, false))
        return E_FAIL;
    std::vector<char> buffer;
    INT64 bufferStart = 0;
    for (const Piece& piece : m_pieces) {
        if (m_document.IsAborted())
            return E_ABORT;
        const INT64 checked = std::min<INT64>(static_cast<INT64>(kHeaderCheckLength), std::max<INT64>(piece.size, 1));
        const INT64 need = std::min<INT64>(piece.newPosition + checked, m_end);
        if (buffer.empty() || piece.newPosition < bufferStart ||
            need > bufferStart + static_cast<INT64>(buffer.size())) {
            bufferStart = piece.newPosition;
            buffer.resize(static_cast<size_t>(std::min<INT64>(kCopyChunk, m_end - bufferStart)));
            if (!file.Seek(bufferStart) || file.Read(buffer.data(), buffer.size()) != buffer.size())
                return E_FAIL;
        }
        const char* text = buffer.data() + (piece.newPosition - bufferStart);
        const char* end = buffer.data() + (need - bufferStart);
        bool good = false;
        if (piece.section && !piece.section->IsXRefStream())
            good = std::string_view(PdfSkipWhiteSpaceBytes(text, end), end).starts_with("xref");
        else if (piece.section)
            good =
                PdfStartsWithObjectHeader(text, end, piece.section->GetObjectNumber(), piece.section->GetGeneration());
        else
            good = PdfHasObjectHeaderAfterComments(text, end, piece.entry->GetObjectNumber(),
                                                   piece.entry->GetGeneration());
        if (!good)
            return E_FAIL;
    }
    return VerifyStartXRef(file);
}

// Readers start at the last "startxref" of the file: it must name a section that was written.
// (A trailer with bytes the part model does not understand before its "startxref" keeps that
// value as it was; such a file is refused rather than written with a stale start.)
HRESULT CPdfDocumentSaver::VerifyStartXRef(plat::File& file) const
{
    const INT64 tailStart = std::max<INT64>(0, m_end - kTailCheckLength);
    std::string tail(static_cast<size_t>(m_end - tailStart), '\0');
    if (!file.Seek(tailStart) || file.Read(tail.data(), tail.size()) != tail.size())
        return E_FAIL;
    const size_t at = tail.rfind("startxref");
    if (at == std::string::npos)
        return E_FAIL;
    const char* end = tail.data() + tail.size();
    const char* p = PdfSkipWhiteSpaceBytes(tail.data() + at + 9, end);
    uint64_t value = 0;
    if (!PdfReadDecimal(p, end, INT64_MAX, value))
        return E_FAIL;
    const bool named = std::any_of(m_pieces.begin(), m_pieces.end(), [value](const Piece& piece) {
        return piece.section && piece.newPosition == static_cast<INT64>(value);
    });
    return named ? S_OK : E_FAIL;
}

// The document now describes the new file: parts and entries at their new positions, written
// parts no longer modified. Unchanged objects are still read from the source through their
// offsets.
void CPdfDocumentSaver::Commit()
{
    CPdfDocument& doc = m_document;
    for (Piece& piece : m_pieces) {
        piece.entry->SetPosition(piece.newPosition);
        if (piece.part)
            piece.part->SetOffset(piece.newPosition);
        if (!piece.serialised)
            continue;
        piece.entry->SetSize(piece.size);
        piece.part->SetModified(false);
        if (!piece.section)
            doc.m_written.try_emplace(piece.part, ComPtr<IPdfPartBase>(piece.part));
    }
    // Members of re-packed streams were written inside their streams.
    for (CPdfDocument::ModifiedSlot& slot : doc.m_modified)
        if (slot.object && slot.object->IsInObjectStream())
            slot.part->SetModified(false);
    doc.ReindexModifiedPositions();
}

HRESULT CPdfDocumentSaver::SetSectionValues(const SectionState& state, bool mapped)
{
    const auto target = [&](INT64 old) { return mapped ? Map(old) : old; };
    for (const StoredEntry& stored : state.entries)
        if (const INT64 position = target(stored.position); stored.entry->GetPosition() != position)
            stored.entry->SetPosition(position);
    IPdfDictionary* dictionary = state.section->GetDictionary();
    for (const auto& [key, old] : {std::pair{"Prev", state.prev}, std::pair{"XRefStm", state.xrefStm}}) {
        const INT64 current = PdfStoredPosition(dictionary, key);
        if (old <= 0 || current == target(old))
            continue;
        bool done = false;
        if (const HRESULT hr = PdfRelocateDictionaryPosition(dictionary, key, current, target(old), done); FAILED(hr))
            return hr;
    }
    if (state.startXRef > 0 && state.section->GetStartXRef() != target(state.startXRef))
        state.section->SetStartXRef(target(state.startXRef));
    return S_OK;
}

void CPdfDocumentSaver::Restore() noexcept
{
    for (const SectionState& state : m_sections)
        SetSectionValues(state, false);
    for (Piece& piece : m_pieces) {
        piece.entry->SetPosition(piece.oldPosition);
        if (piece.section)
            piece.section->SetOffset(piece.oldPosition);
    }
}

// --- helpers of the document used by saving ---

IPdfXRef* CPdfDocument::FindSectionByPosition(INT64 position) const noexcept
{
    for (const ComPtr<IPdfXRef>& section : m_sections)
        if (section->GetOffset() == position)
            return section.Get();
    return nullptr;
}

void CPdfDocument::ReindexModifiedPositions()
{
    m_modifiedByPosition.clear();
    for (size_t i = 0; i < m_modified.size(); ++i) {
        ModifiedSlot& slot = m_modified[i];
        if (!slot.part)
            continue;
        slot.position = slot.part->GetOffset();
        if (slot.position != 0)
            m_modifiedByPosition[slot.position].push_back(i);
    }
}

HRESULT CPdfDocument::RepackObjectStreams()
{
    // The listed members of every object stream, and which streams have a changed one.
    std::unordered_map<int32_t, ComPtr<IPdfPartCollection>> members;
    std::vector<int32_t> changed;
    std::unordered_set<int32_t> changedSet;
    for (const ModifiedSlot& slot : m_modified) {
        if (!slot.object || !slot.object->IsInObjectStream())
            continue;
        const int32_t stream = slot.object->GetObjectStreamNumber();
        ComPtr<IPdfPartCollection>& list = members[stream];
        if (!list && !(list = NewPdfPartCollection()))
            return E_OUTOFMEMORY;
        if (list->Insert(slot.part.Get(), -1, 0, nullptr) < 0)
            return E_OUTOFMEMORY;
        if (slot.part->IsModified() && changedSet.insert(stream).second)
            changed.push_back(stream);
    }
    for (const int32_t number : changed) {
        ComPtr<IPdfObject> holder;
        if (FAILED(GetObject(number, holder.Put(), -1)) || !holder)
            return E_FAIL;
        ComPtr<IPdfStreamObject> stream;
        if (FAILED(holder.As(stream)) || !stream)
            return E_FAIL;
        ComPtr<IPdfPartCollection> selected;
        stream->SelectObjects(members[number].Get(), selected.Put());
        if (!selected)
            return E_FAIL;
        if (const HRESULT hr = stream->BuildFrom(selected.Get()); FAILED(hr))
            return hr;
        holder->SetModified(true);
        if (const HRESULT hr = SetModifiedObject(holder.Get(), true); FAILED(hr))
            return hr;
    }
    return S_OK;
}
