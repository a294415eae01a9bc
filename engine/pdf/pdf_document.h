// CPdfDocument: an open PDF file. It owns the buffered reader on the file, the cross-reference
// sections read from it, one document-wide entry list and the modified-object list (every live
// object the document loaded, expanded, was handed or registered).
//
// Look-ups never walk a list: the modified-object list is indexed by position and by object
// number, the entry list indexes itself, and the indexable object entries (the domain of
// GetObjectByIndex) are kept in a vector rebuilt when the entry list changes.
//
// Lifetimes: objects handed out by the document hold a plain pointer back to it, and pages,
// references and content targets hold plain pointers to listed objects. Callers keep those
// only while the document lives and while caching is on and nothing prunes the list.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/foundation/unknown_impl.h"
#include "engine/pdf/pdf_read_ahead.h"
#include "engine/pdf/pdf_source_file.h"
#include "engine/pdf/pdf_trailer.h"
#include "trimora/attached_document.h"
#include "trimora/pdf_document.h"
#include "trimora/pdf_object.h"
#include "trimora/pdf_xref.h"
#include "trimora/pdf_xref_entry.h"

class CPdfDocument final : public CUnknownT<IPdfDocument> {
public:
    CPdfDocument() noexcept;

    // S_FALSE on a normal load (callers test FAILED). A second call gives E_UNEXPECTED. A
    // failure leaves one trace line naming the step, the object and the offset that decided it.
    HRESULT Load(const char16_t* path, bool writable, DWORD flags) override;
    HRESULT GetObject(int32_t number, IPdfObject** out, int32_t generation) override;
    HRESULT GetObjectByIndex(int32_t index, IPdfObject** out) override;
    // Whether the object GetObjectByIndex(index) gives can have stream data, told without
    // building it: false for a member of an object stream (which has none) and for an object
    // whose bytes in the file hold no "stream" keyword; true when it is listed already or
    // cannot be told without loading it.
    bool MayHaveStreamData(int32_t index);
    HRESULT LoadObject(IPdfXRefEntry* entry, IPdfObject** out) override;
    HRESULT GetObjectByReference(const char* text, int32_t length, IPdfObject** out) override;
    HRESULT LoadObjects(IPdfXRefEntryCollection* entries, IPdfPartCollection** out) override;
    HRESULT UpdateObject(IPdfObject* object) override;
    HRESULT SetModifiedObject(IPdfPartBase* part, bool replace) override;
    HRESULT SetModifiedObjects(IPdfPartCollection* parts, bool replace) override;
    HRESULT PruneModified() override;
    HRESULT DumpModified(DWORD) override { return S_OK; }
    HRESULT RemoveModified(IPdfPartBase* part) override;
    HRESULT RemoveObject(IPdfObject* object) override;
    HRESULT RemoveObjectByNumber(int32_t number, int32_t generation) override;
    HRESULT ShiftPositions(INT64 from, UINT delta) override;
    HRESULT AddXRefSection(IPdfXRef** out) override;
    HRESULT CreateObject(IPdfXRef* section, IPdfObject** out) override;
    HRESULT CreateCatalog(IPdfXRef* section) override;
    HRESULT AddPage(IPdfXRef* section, IPdfObject** out) override;
    HRESULT GetInfo(IPdfDictionary** dictionary, IPdfObject** object, IPdfXRef* section) override;
    HRESULT GetRoot(IPdfDictionary** dictionary, IPdfObject** object, IPdfXRef* section) override;
    HRESULT GetPagesRoot(IPdfPagesObject** out, IPdfXRef* section) override;
    HRESULT GetKids(int32_t index, IPdfObject** out, IPdfXRef* section) override;
    HRESULT ReadXRefSection(IPdfXRef** out, INT64 offset) override;
    // Any section of the file that cuts as a cross-reference stream object (its dictionary may
    // stand on the header line); anything else gives TRIMORA_E_UNKNOWN_FORMAT.
    HRESULT ReadXRefStream(IPdfXRef** out, INT64 offset) override;
    const char16_t* GetPath() override;
    // The number of indexable object entries: the bound of GetObjectByIndex.
    int32_t GetObjectCount() override;
    bool IsCachingObjects() override { return m_caching; }
    void SetCachingObjects(bool caching) override { m_caching = caching; }
    int32_t GetUserValue() override { return m_userValue; }
    void SetUserValue(int32_t value) override { m_userValue = value; }
    const char* GetLineEnd() override { return m_lineEnd.c_str(); }
    UINT GetLineEndLength() override { return static_cast<UINT>(m_lineEnd.size()); }
    IPdfXRefEntryCollection* GetEntries() override { return m_entries.Get(); }
    bool IsAborted() override { return m_abort->load(std::memory_order_relaxed) != 0; }
    void SetAborted(bool aborted) override { m_ownAbort.store(aborted ? 1 : 0, std::memory_order_relaxed); }
    const AbortFlag* GetAbortFlag() override { return m_abort; }
    void SetAbortFlag(const AbortFlag* flag) override { m_abort = flag ? flag : &m_ownAbort; }
    int32_t GetPageCountEx() override;
    // Any /Encrypt of any section, direct or indirect: the referenced object, or for a direct
    // dictionary an object the document holds that carries it. The document keeps the object.
    IPdfObject* GetEncrypt() override;

    // Writes the document to path as a full rewrite in source order: unchanged objects as their
    // source bytes, changed ones, re-packed object streams and every section serialised. The
    // layout is iterated until every section's text fits the positions it names, and the
    // written file is checked before S_OK. Refused: encrypted (TRIMORA_E_PASSWORD_PROTECTED),
    // read-only (TRIMORA_E_UNKNOWN_FORMAT), path naming the open source (E_INVALIDARG), no
    // entries (E_FAIL, nothing written), a load that failed (E_UNEXPECTED, nothing written). A
    // source file shortened or written since the load gives TRIMORA_E_ORIGINAL_CHANGED (its reason noted). A
    // failure after the output was opened leaves the partly written file; the document then
    // keeps the positions it had.
    HRESULT SaveToFile(const char16_t* path, DWORD flags) override;

    // Entries had to be found by scanning the file; such a document is never saved.
    bool IsReadOnly() const noexcept { return m_readOnly; }
    // The file began with "%PDF-": a load refused after that refused a damaged PDF.
    bool HasPdfHeader() const noexcept { return m_hasPdfHeader; }
    const std::vector<ComPtr<IPdfXRef>>& Sections() const noexcept { return m_sections; }
    IPdfObject* GetLinearization() const noexcept { return m_linearization.Get(); }
    // The opened source file, read at offsets (null before a load opened one). A read that finds
    // the file shortened marks it changed.
    const std::shared_ptr<const PdfSourceFile>& SourceFile() const noexcept { return m_source; }

    // --- recovery scan (pdf_document_scan.cpp) ---
    // One piece of the file as the scan meets it: an object from "n g obj" through "endobj"
    // and one line end, or a piece that holds no object (a classic table, a trailer or a
    // "startxref" line) through "%%EOF" and one line end.
    struct ScannedPiece {
        INT64 start = 0;
        INT64 size = 0;
        int32_t number = 0;
        int32_t generation = 0;
        bool isObject = false;
        bool isObjectStream = false;  // a dictionary with /Type /ObjStm and stream data
    };
    // Replaces the entry list with one entry for every object found by walking the open file
    // from the line of its first " obj", and one for every member of each object stream found;
    // a later definition of a number and generation replaces an earlier one. The walk ends at
    // the first piece it cannot read. Marks the document read-only. S_OK (also when nothing
    // was found), E_ABORT (polled between objects), E_OUTOFMEMORY, E_UNEXPECTED without a file.
    HRESULT ScanObjects();
    // The piece that starts at position after white space and comments: S_OK;
    // TRIMORA_S_END_OF_FILE at or past the end of the file; S_FALSE when the next 4096 bytes
    // hold only white space and comments; E_FAIL (or the reader's failure) for anything else.
    HRESULT ReadObjectAt(INT64 position, ScannedPiece& out);

    ~CPdfDocument() override;

private:
    friend class CPdfDocumentSaver;

    struct ModifiedSlot {
        ComPtr<IPdfPartBase> part;  // null once removed
        IPdfObject* object = nullptr;  // the part's object side, held through part
        INT64 position = 0;
        int32_t number = -1;
    };

    // --- the modified-object list ---
    // The first live slot whose object has the number and (generation >= 0) the generation;
    // with stream >= 0 also the containing stream and index. -1 when none.
    int64_t FindModified(int32_t number, int32_t generation, int32_t stream, int32_t streamIndex) const noexcept;
    int64_t FindModifiedByPosition(INT64 position) const noexcept;
    HRESULT AppendModified(IPdfPartBase* part);
    void ReplaceModified(size_t slot, IPdfPartBase* part);
    void RemoveModifiedSlot(size_t slot) noexcept;
    HRESULT RemoveModifiedObject(IPdfPartBase* part) noexcept;

    HRESULT LoadObjectImpl(IPdfXRefEntry* entry, ComPtr<IPdfObject>& out);
    HRESULT LoadDirect(IPdfXRefEntry* entry, ComPtr<IPdfObject>& out);
    // A plain object whose stream data is large, made without reading that data: it stays in
    // the file until asked for (pdf_document_stream_in_file.cpp). S_FALSE, nothing made, for any
    // object it cannot be done for exactly as the whole text would cut.
    HRESULT LoadLeavingStreamInFile(IPdfXRefEntry* entry, ComPtr<IPdfObject>& out);
    HRESULT LoadContained(IPdfXRefEntry* entry, ComPtr<IPdfObject>& out);
    void RebuildIndexable();

    // --- loading ---
    HRESULT LoadImpl(const char16_t* path, bool writable);
    void ProbeLinearization();
    HRESULT ReadFirstXRef();
    HRESULT ReadChain(ComPtr<IPdfXRef> section);
    HRESULT AddSection(IPdfXRef* section);
    HRESULT BuildEntryList();
    HRESULT FillEntryList();
    HRESULT ValidateEntries();
    bool ReadTail(std::string& tail, INT64& tailOffset);
    // Notes where loading failed (when hr is a failure) for Load's trace line; returns hr.
    HRESULT Refuse(HRESULT hr, const char* step, int32_t number, INT64 offset) noexcept;
    void NoteRefusal(const char* step, int32_t number, INT64 offset) noexcept;

    struct LoadRefusal {
        const char* step = nullptr;  // a literal
        int32_t number = -1;  // -1: no object
        INT64 offset = -1;  // -1: no place in the file
    };
    LoadRefusal m_loadRefusal;

    ComPtr<IAttachedDocument> m_reader;
    std::shared_ptr<const PdfSourceFile> m_source;  // the reader's file, for stream data read later
    PdfReadAhead m_readAhead;  // object headers and stream keywords, read in file order
    std::vector<ComPtr<IPdfXRef>> m_sections;
    std::unordered_set<INT64> m_sectionOffsets;  // every section read, to stop a /Prev loop
    std::unordered_set<IPdfXRef*> m_hybridStreams;  // streams named by a classic table's /XRefStm
    ComPtr<IPdfXRefEntryCollection> m_entries;
    ComPtr<CPdfTrailer> m_lastTrailer;
    ComPtr<IPdfObject> m_linearization;
    ComPtr<IPdfObject> m_encryptHolder;  // carries a direct /Encrypt dictionary

    std::vector<ModifiedSlot> m_modified;
    std::unordered_map<INT64, std::vector<size_t>> m_modifiedByPosition;
    std::unordered_map<int32_t, std::vector<size_t>> m_modifiedByNumber;

    std::vector<IPdfXRefEntry*> m_indexable;  // held by m_entries
    bool m_indexableValid = false;
    std::unordered_set<IPdfXRefEntry*> m_loading;  // entries being loaded (cycle guard)

    // --- saving ---
    // Rebuilds every listed object stream that has a changed member.
    HRESULT RepackObjectStreams();
    // The first section of the list at the position; borrowed, null when none.
    IPdfXRef* FindSectionByPosition(INT64 position) const noexcept;
    // The position index of the modified-object list, after parts moved.
    void ReindexModifiedPositions();

    // Parts an earlier save serialised: their text no longer equals their source bytes.
    std::unordered_map<IPdfPartBase*, ComPtr<IPdfPartBase>> m_written;
    INT64 m_bodyStart = 0;  // source bytes copied as the header; fixed by the first save

    bool m_loadCalled = false;
    bool m_loadFailed = false;  // such a document is never saved
    bool m_readOnly = false;
    bool m_hasPdfHeader = false;
    bool m_caching = true;
    int32_t m_userValue = -1;
    std::string m_lineEnd = "\r\n";
    AbortFlag m_ownAbort{0};
    const AbortFlag* m_abort = &m_ownAbort;

    // --- roots and construction ---
public:
    // Tells every section, in list order, that a position moved; their results are ignored.
    HRESULT RelocatePosition(INT64 oldPosition, INT64 newPosition);

private:
    // The first section in list order whose dictionary has the key, else the first section;
    // null when there is none.
    IPdfXRef* SectionFor(const char* key) noexcept;
    bool HoldsSection(IPdfXRef* section) const noexcept;
    // The indirect object named by key in the section's dictionary.
    HRESULT GetSectionObject(const char* key, IPdfDictionary** dictionary, IPdfObject** object, IPdfXRef* section);
    // One above the highest object number the entries and the listed objects use.
    HRESULT NextObjectNumber(int32_t& number) noexcept;
    // Empties the object, numbers it and puts it directly in front of the section.
    HRESULT PlaceNewObject(IPdfXRef* section, IPdfObject* object);
    // The listed part at from (if any) moves to to, index included.
    void MoveListedPart(INT64 from, INT64 to);
    HRESULT ShiftPositionsImpl(INT64 from, UINT delta);
    HRESULT AddXRefSectionImpl(IPdfXRef** out);
    HRESULT CreateCatalogImpl(IPdfXRef* section);
    HRESULT AddPageImpl(IPdfXRef* section, IPdfObject** out);
};

ComPtr<CPdfDocument> NewPdfDocument() noexcept;
