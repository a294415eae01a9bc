// A read-only PDF document of the corpus tests over one file held in memory: the section
// chain from "startxref" (classic tables, cross-reference streams, the /XRefStm of hybrid
// files, /Prev with a repeat guard), the newest entry per object number, and objects cut at
// their offsets or taken from their object streams. Only what the parts call is implemented;
// every other operation answers E_NOTIMPL (or a neutral value).
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/foundation/unknown_impl.h"
#include "support/document_stub.h"
#include "trimora/pdf_document.h"
#include "trimora/pdf_object.h"
#include "trimora/pdf_xref.h"

namespace corpus {

// The entry that decides where an object lives.
struct CorpusEntry {
    int32_t number = 0;
    int32_t generation = 0;
    bool inUse = false;
    INT64 offset = 0;  // type 1
    int32_t streamNumber = -1;  // type 2: the holding object stream
    int32_t streamIndex = -1;
};

class CorpusDocument final : public testsupport::DocumentStub {
public:
    // Reads the section chain of file. TRIMORA_E_UNKNOWN_FORMAT for no "startxref", a section
    // that does not read or a repeated section; TRIMORA_E_PASSWORD_PROTECTED when a section's
    // dictionary has /Encrypt.
    HRESULT Open(IMemoryData* file) noexcept;

    // The in-use entries, by object number.
    const std::vector<CorpusEntry>& InUseEntries() const noexcept { return m_inUse; }
    int SectionCount() const noexcept { return m_sectionCount; }
    // Why the last load of an object failed (empty when it did not).
    const std::string& LastLoadError() const noexcept { return m_lastError; }
    // The text window an object of a type-1 entry is cut from.
    bool WindowOf(const CorpusEntry& entry, const char*& text, int32_t& length) const noexcept;
    IMemoryData* File() const noexcept { return m_file.Get(); }

    // --- what the parts call ---
    HRESULT GetObject(int32_t number, IPdfObject** out, int32_t generation) override;
    HRESULT GetObjectByReference(const char* text, int32_t length, IPdfObject** out) override;
    HRESULT ReadXRefSection(IPdfXRef** out, INT64 offset) override;
    HRESULT ReadXRefStream(IPdfXRef** out, INT64 offset) override { return ReadXRefSection(out, offset); }
    const char* GetLineEnd() override { return m_lineEnd.c_str(); }
    UINT GetLineEndLength() override { return static_cast<UINT>(m_lineEnd.size()); }
    int32_t GetObjectCount() override { return static_cast<int32_t>(m_inUse.size()); }

    // Objects are cached, as in the image pass.
    bool IsCachingObjects() override { return true; }

private:
    HRESULT ReadChain(INT64 startOffset);
    HRESULT AddSection(IPdfXRef* section);
    HRESULT LoadEntry(const CorpusEntry& entry, ComPtr<IPdfObject>& out);
    HRESULT LoadDirect(const CorpusEntry& entry, ComPtr<IPdfObject>& out);
    HRESULT LoadFromStream(const CorpusEntry& entry, ComPtr<IPdfObject>& out);
    const char* Begin() const noexcept;
    const char* End() const noexcept;

    ComPtr<IMemoryData> m_file;
    std::string m_lineEnd = "\r\n";
    std::unordered_set<INT64> m_sectionOffsets;
    std::unordered_map<int32_t, CorpusEntry> m_newest;  // free entries too: they hide older ones
    std::vector<CorpusEntry> m_inUse;
    std::vector<INT64> m_boundaries;  // sorted starts of everything the sections point at
    std::unordered_map<int32_t, ComPtr<IPdfObject>> m_cache;
    std::unordered_map<int32_t, HRESULT> m_failed;
    std::unordered_set<int32_t> m_loading;
    std::string m_lastError;
    int m_sectionCount = 0;
};

inline ComPtr<CorpusDocument> MakeCorpusDocument()
{
    return ComPtr<CorpusDocument>::Adopt(NewObject<CorpusDocument>());
}

}  // namespace corpus
