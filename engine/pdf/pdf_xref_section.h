// CPdfXRef: one cross-reference section, either a classic table ("xref", subsections of
// entry lines, then the trailer) or a cross-reference stream (an indirect object whose
// records /W, /Index and /Size describe).
//
// Reading fills the section's entry list once; free entries are kept. A section whose
// entries and dictionary did not change writes back its source bytes; otherwise a classic
// table is serialised from its entries (one subsection per run of consecutive numbers) and a
// stream's records are encoded anew, with field widths wide enough for every value written.
#pragma once

#include <array>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/pdf/pdf_object.h"
#include "engine/pdf/pdf_trailer.h"
#include "engine/pdf/pdf_xref_entry.h"
#include "trimora/pdf_xref.h"

// Byte widths of the three record fields of a cross-reference stream.
using PdfXRefWidths = std::array<int, 3>;

class CPdfXRef final : public CPdfObjectT<IPdfXRef> {
    using Base = CPdfObjectT<IPdfXRef>;

public:
    explicit CPdfXRef(IPdfDocument* document) noexcept;

    // --- IPdfPartBase ---
    // An empty classic table: "xref", "0 0" and a trailer with /Size 0, an /ID pair and
    // "startxref" 0. Marked modified.
    HRESULT InitEmpty() override;
    // Reads the section text (from its first byte to "%%EOF" and a line end). Entries read
    // before a failure stay in the list.
    HRESULT SetText(INT64 offset, const char* text, int32_t length, IMemoryData* owner, bool byReference) override;
    // The reserved length when there is one, else GetLength.
    UINT GetTextLength() override;
    UINT GetLength() override;
    // The section, padded to the reserved length; E_FAIL when it does not fit size or the
    // reserved length.
    HRESULT CopyText(char* buffer, UINT size, UINT* copied) override;
    // PrepareStreamForWrite, then the text of GetTextLength bytes filled by CopyText becomes
    // the section's own; entries stay the same objects.
    HRESULT WriteText(IMemoryData** out, DWORD flags) override;
    int32_t GetPartType() override { return PDF_PART_XREF; }
    // Also true when an entry or the trailer changed since the text was read or written.
    bool IsModified() override;
    void SetModified(bool modified) override;

    // --- IPdfObject ---
    // 0 for a classic table; the stored (encoded) stream length of a stream section.
    UINT GetStreamLength() override;
    HRESULT ReadStreamBytes(void* buffer, UINT size, UINT* read) override;
    // Moves every in-use entry stored at oldPosition (once until ClearRelocations), then the
    // trailer's or the stream's /Prev and "startxref" values. Entries are found through a
    // position map built once per pass.
    HRESULT RelocatePosition(INT64 oldPosition, INT64 newPosition) override;
    void ClearRelocations() override;
    // The trailer's dictionary, or the stream's; null for a table without a trailer.
    IPdfDictionary* GetDictionary() override;
    bool EncodesStreamOnWrite() override { return !m_classic; }

    // --- IPdfXRef ---
    HRESULT AddObjectEntry(IPdfObject* object, IPdfXRefEntry** out) override;
    HRESULT LoadPrevSection(IUnknown* unused, IPdfXRef** out) override;
    IPdfTrailer* GetTrailer() override { return m_trailer.Get(); }
    IPdfXRefEntryCollection* GetEntries() override { return m_entries.Get(); }
    bool IsForwardSection() override { return m_forward; }
    void SetForwardSection(bool forward) override { m_forward = forward; }
    // True for a cross-reference stream; a classic table is never one, trailer or not.
    bool IsXRefStream() override { return !m_classic; }
    INT64 GetStartXRef() override;
    void SetStartXRef(INT64 value) override;

    ~CPdfXRef() override = default;

    // --- class operations ---
    // Classic: /Size raised when needed, /Length removed. Stream: when the entries changed,
    // duplicates dropped (the newest kept), records encoded with widths that fit, /W, /Index
    // and /Size set, the records encoded by /Filter with /Length set; encoded receives the
    // stored bytes. Then a reserved length grows when the text came close to it.
    HRESULT PrepareStreamForWrite(DWORD flags, IMemoryData** encoded) override;
    // The records of every entry in list order, with the current widths. E_FAIL when size is
    // too small or a value does not fit its field (nothing is truncated).
    HRESULT EncodeEntries(void* buffer, UINT size, UINT* written) noexcept;
    bool IsRelocated(IPdfXRefEntry* entry) const noexcept;

    int32_t GetReservedLength() const noexcept { return m_reservedLength; }
    // Pads the section to at least length bytes from now on; a longer text then reserves
    // exactly its own length. Lets a save's layout settle when texts would shrink again.
    void ReserveLength(UINT length) noexcept;
    const PdfXRefWidths& GetWidths() const noexcept { return m_widths; }

private:
    struct EntryState {
        IPdfXRefEntry* entry;
        INT64 position;
        int32_t number;
        int32_t generation;
        int32_t streamNumber;
        int32_t streamIndex;
        bool inUse;
    };

    void ResetSection() noexcept;
    HRESULT ReadTable(INT64 offset, const char* text, int32_t length, IMemoryData* owner, bool byReference) noexcept;
    HRESULT ReadStream(INT64 offset, const char* text, int32_t length, IMemoryData* owner, bool byReference) noexcept;
    HRESULT TrimStreamTrailing() noexcept;
    HRESULT ReadRecords() noexcept;
    void CheckForward() noexcept;

    bool TakeSnapshot() noexcept;
    bool EntriesUnchanged() noexcept;
    bool TableFromSource() noexcept;

    template <class Writer>
    void WriteTable(Writer& w) noexcept;
    UINT ContentLength() noexcept;
    HRESULT CopyContent(char* buffer, UINT size, UINT* copied) noexcept;

    HRESULT PrepareTable() noexcept;
    HRESULT PrepareStream(IMemoryData** encoded) noexcept;
    HRESULT RaiseSize(IPdfDictionary* dictionary) noexcept;
    bool WidthsFor(PdfXRefWidths& widths) noexcept;

    bool BuildPositionMap() noexcept;
    HRESULT RelocateValue(const char* key, INT64 oldPosition, INT64 newPosition, bool& done) noexcept;

    ComPtr<IPdfXRefEntryCollection> m_entries;
    ComPtr<CPdfTrailer> m_trailer;
    int32_t m_reservedLength = -1;
    bool m_forward = false;
    bool m_exactReserve = false;  // a reserved length grows only to the text's own length
    bool m_classic = true;
    UINT m_tableLength = 0;  // classic: the source bytes before the trailer
    PdfXRefWidths m_widths{1, 2, 1};
    std::vector<EntryState> m_snapshot;  // the entries as the current text holds them
    bool m_snapshotValid = false;

    // Relocation pass state.
    std::unordered_set<IPdfXRefEntry*> m_relocated;
    std::unordered_map<INT64, std::vector<IPdfXRefEntry*>> m_byPosition;
    bool m_positionMapValid = false;
    bool m_prevRelocated = false;
    bool m_startXRefRelocated = false;

    bool m_inStreamWrite = false;  // the template is rewriting the stream object itself
};

HRESULT NewPdfXRef(IPdfDocument* document, ComPtr<CPdfXRef>& out) noexcept;
