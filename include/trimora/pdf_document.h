// The interface of an open PDF file, through which parts, objects, sections and trailers
// resolve references, load objects and register changes.
#pragma once

#include <atomic>

#include "trimora/pdf_part.h"

// Pointers to these types are all the interface needs, so forward declarations are enough; code
// that calls through a returned pointer must include the header that defines its type.
struct IPdfDictionary;
struct IPdfObject;
struct IPdfPagesObject;
struct IPdfXRef;
struct IPdfXRefEntry;
struct IPdfXRefEntryCollection;

// The cancel byte that loading and saving poll; written by another thread at any time.
using AbortFlag = std::atomic<uint8_t>;

// Parts reach the rest of the file through this interface: a trailer or section, for example,
// follows its stored offset by calling ReadXRefSection here.
struct IPdfDocument : IUnknown {
    static constexpr const IID& kIid = IID_IPdfDocument;
    // The path is UTF-16, unlike the UTF-8 path of IPdfObject::SetStreamDataFromFile.
    virtual HRESULT Load(const char16_t* path, bool writable, DWORD flags) = 0;
    virtual HRESULT SaveToFile(const char16_t* path, DWORD flags) = 0;
    // generation -1 matches any.
    virtual HRESULT GetObject(int32_t number, IPdfObject** out, int32_t generation) = 0;
    virtual HRESULT GetObjectByIndex(int32_t index, IPdfObject** out) = 0;
    // An entry whose GetStreamNumber is -1 stands for an object stored directly in the file; any
    // other value is the number of the object stream that holds it.
    virtual HRESULT LoadObject(IPdfXRefEntry* entry, IPdfObject** out) = 0;
    virtual HRESULT GetObjectByReference(const char* text, int32_t length, IPdfObject** out) = 0;
    virtual HRESULT LoadObjects(IPdfXRefEntryCollection* entries, IPdfPartCollection** out) = 0;
    virtual HRESULT UpdateObject(IPdfObject* object) = 0;
    virtual HRESULT SetModifiedObject(IPdfPartBase* part, bool replace) = 0;
    virtual HRESULT SetModifiedObjects(IPdfPartCollection* parts, bool replace) = 0;
    virtual HRESULT PruneModified() = 0;
    virtual HRESULT DumpModified(DWORD ignored) = 0;
    virtual HRESULT RemoveModified(IPdfPartBase* part) = 0;
    virtual HRESULT RemoveObject(IPdfObject* object) = 0;
    virtual HRESULT RemoveObjectByNumber(int32_t number, int32_t generation) = 0;
    // delta is unsigned, so a shift towards the start of the file cannot be expressed.
    virtual HRESULT ShiftPositions(INT64 from, UINT delta) = 0;
    virtual HRESULT AddXRefSection(IPdfXRef** out) = 0;
    virtual HRESULT CreateObject(IPdfXRef* section, IPdfObject** out) = 0;
    virtual HRESULT CreateCatalog(IPdfXRef* section) = 0;
    virtual HRESULT AddPage(IPdfXRef* section, IPdfObject** out) = 0;
    virtual HRESULT GetInfo(IPdfDictionary** dictionary, IPdfObject** object, IPdfXRef* section) = 0;
    virtual HRESULT GetRoot(IPdfDictionary** dictionary, IPdfObject** object, IPdfXRef* section) = 0;
    virtual HRESULT GetPagesRoot(IPdfPagesObject** out, IPdfXRef* section) = 0;
    virtual HRESULT GetKids(int32_t index, IPdfObject** out, IPdfXRef* section) = 0;
    // IPdfTrailer::LoadSection comes here with the number after "startxref", and
    // IPdfXRef::LoadPrevSection with /Prev.
    virtual HRESULT ReadXRefSection(IPdfXRef** out, INT64 offset) = 0;
    virtual HRESULT ReadXRefStream(IPdfXRef** out, INT64 offset) = 0;
    virtual const char16_t* GetPath() = 0;
    virtual int32_t GetObjectCount() = 0;
    virtual bool IsCachingObjects() = 0;
    virtual void SetCachingObjects(bool caching) = 0;
    virtual int32_t GetUserValue() = 0;
    virtual void SetUserValue(int32_t value) = 0;
    virtual const char* GetLineEnd() = 0;
    virtual UINT GetLineEndLength() = 0;
    // Page and page-tree nodes answer GetParent with borrowed entries of this list.
    virtual IPdfXRefEntryCollection* GetEntries() = 0;
    virtual bool IsAborted() = 0;
    // Writes only the document's own byte.
    virtual void SetAborted(bool aborted) = 0;
    // After SetAbortFlag has aimed the flag at another byte, SetAborted no longer changes what
    // this pointer reads.
    virtual const AbortFlag* GetAbortFlag() = 0;
    // NULL aims the flag back at the document's own byte.
    virtual void SetAbortFlag(const AbortFlag* flag) = 0;
    virtual int32_t GetPageCountEx() = 0;
    virtual IPdfObject* GetEncrypt() = 0;

protected:
    // Protected and not virtual: deleting through an interface pointer does not compile, so
    // holders give up their reference with Release.
    ~IPdfDocument() = default;
};
