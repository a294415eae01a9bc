// Cross-reference sections (a classic "xref" table with its trailer, or a cross-reference
// stream) and classic trailers. Both are indirect-object parts: unchanged ones write back
// their source bytes, changed ones are serialised anew with every position recomputed.
#pragma once

#include "trimora/pdf_object.h"

struct IPdfXRef;
struct IPdfXRefEntry;
struct IPdfXRefEntryCollection;

// "trailer" <dictionary> ["startxref" EOL <offset> EOL "%%EOF"]: the dictionary is the value
// part, "startxref" the keyword, the offset digits the stream text, "%%EOF" the tail.
struct IPdfTrailer : IPdfObject {
    static constexpr const IID& kIid = IID_IPdfTrailer;
    // The section at the offset after "startxref", through the document's ReadXRefSection;
    // TRIMORA_E_UNKNOWN_FORMAT when there is no such offset or it is 0.
    virtual HRESULT LoadSection(IUnknown* unused, IPdfXRef** out) = 0;

protected:
    ~IPdfTrailer() = default;
};

struct IPdfXRef : IPdfObject {
    static constexpr const IID& kIid = IID_IPdfXRef;
    // A new entry for the object at the end of a classic section's list; /Size is raised when
    // the object's number reaches it. E_FAIL for a cross-reference stream.
    virtual HRESULT AddObjectEntry(IPdfObject* object, IPdfXRefEntry** out) = 0;
    // The section at /Prev through the document's ReadXRefSection; S_FALSE without /Prev.
    virtual HRESULT LoadPrevSection(IUnknown* unused, IPdfXRef** out) = 0;
    // Borrowed; null for a cross-reference stream and for a table read without a trailer.
    virtual IPdfTrailer* GetTrailer() = 0;
    // Borrowed; never null.
    virtual IPdfXRefEntryCollection* GetEntries() = 0;
    // The section refers to something after its own end and keeps a reserved length.
    virtual bool IsForwardSection() = 0;
    virtual void SetForwardSection(bool forward) = 0;
    virtual bool IsXRefStream() = 0;
    // The number after "startxref", -1 when unknown.
    virtual INT64 GetStartXRef() = 0;
    virtual void SetStartXRef(INT64 value) = 0;

protected:
    ~IPdfXRef() = default;
};
