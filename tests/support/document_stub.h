// An IPdfDocument whose every operation answers E_NOTIMPL (or a neutral value): test fakes derive
// from it and implement only what the code under test calls.
#pragma once

#include "engine/foundation/unknown_impl.h"
#include "trimora/pdf_document.h"

namespace testsupport {

// Holds no state of its own. The failing methods do not touch their out parameters, so a caller
// finds there what it put in and must look at the HRESULT before using them. A test that needs one
// operation to work overrides it and fills the out parameters itself.
class DocumentStub : public CUnknownT<IPdfDocument> {
public:
    HRESULT Load(const char16_t*, bool, DWORD) override { return E_NOTIMPL; }
    HRESULT SaveToFile(const char16_t*, DWORD) override { return E_NOTIMPL; }
    HRESULT GetObject(int32_t, IPdfObject**, int32_t) override { return E_NOTIMPL; }
    HRESULT GetObjectByIndex(int32_t, IPdfObject**) override { return E_NOTIMPL; }
    HRESULT LoadObject(IPdfXRefEntry*, IPdfObject**) override { return E_NOTIMPL; }
    HRESULT GetObjectByReference(const char*, int32_t, IPdfObject**) override { return E_NOTIMPL; }
    HRESULT LoadObjects(IPdfXRefEntryCollection*, IPdfPartCollection**) override { return E_NOTIMPL; }
    HRESULT UpdateObject(IPdfObject*) override { return E_NOTIMPL; }
    HRESULT SetModifiedObject(IPdfPartBase*, bool) override { return E_NOTIMPL; }
    HRESULT SetModifiedObjects(IPdfPartCollection*, bool) override { return E_NOTIMPL; }
    HRESULT PruneModified() override { return E_NOTIMPL; }
    HRESULT DumpModified(DWORD) override { return E_NOTIMPL; }
    HRESULT RemoveModified(IPdfPartBase*) override { return E_NOTIMPL; }
    HRESULT RemoveObject(IPdfObject*) override { return E_NOTIMPL; }
    HRESULT RemoveObjectByNumber(int32_t, int32_t) override { return E_NOTIMPL; }
    HRESULT ShiftPositions(INT64, UINT) override { return E_NOTIMPL; }
    HRESULT AddXRefSection(IPdfXRef**) override { return E_NOTIMPL; }
    HRESULT CreateObject(IPdfXRef*, IPdfObject**) override { return E_NOTIMPL; }
    HRESULT CreateCatalog(IPdfXRef*) override { return E_NOTIMPL; }
    HRESULT AddPage(IPdfXRef*, IPdfObject**) override { return E_NOTIMPL; }
    HRESULT GetInfo(IPdfDictionary**, IPdfObject**, IPdfXRef*) override { return E_NOTIMPL; }
    HRESULT GetRoot(IPdfDictionary**, IPdfObject**, IPdfXRef*) override { return E_NOTIMPL; }
    HRESULT GetPagesRoot(IPdfPagesObject**, IPdfXRef*) override { return E_NOTIMPL; }
    HRESULT GetKids(int32_t, IPdfObject**, IPdfXRef*) override { return E_NOTIMPL; }
    HRESULT ReadXRefSection(IPdfXRef**, INT64) override { return E_NOTIMPL; }
    HRESULT ReadXRefStream(IPdfXRef**, INT64) override { return E_NOTIMPL; }
    // Callers get null here, not an empty text, so code that reads the path needs a fake that
    // overrides this.
    const char16_t* GetPath() override { return nullptr; }
    int32_t GetObjectCount() override { return 0; }
    bool IsCachingObjects() override { return false; }
    // The setters drop their value: after SetCachingObjects(true), IsCachingObjects still answers
    // false. A fake that needs the pair to agree must override both.
    void SetCachingObjects(bool) override {}
    int32_t GetUserValue() override { return 0; }
    void SetUserValue(int32_t) override {}
    // Belongs with the length below: "\r\n" is two characters. Overriding one without the other
    // would make a writer emit too much or too little.
    const char* GetLineEnd() override { return "\r\n"; }
    UINT GetLineEndLength() override { return 2; }
    IPdfXRefEntryCollection* GetEntries() override { return nullptr; }
    bool IsAborted() override { return false; }
    // Aborting has no effect on the stub: IsAborted stays false, and a flag passed to SetAbortFlag
    // is not returned by GetAbortFlag.
    void SetAborted(bool) override {}
    const AbortFlag* GetAbortFlag() override { return nullptr; }
    void SetAbortFlag(const AbortFlag*) override {}
    // Answers -1 rather than 0, so it cannot be taken for a document with no pages.
    int32_t GetPageCountEx() override { return -1; }
    IPdfObject* GetEncrypt() override { return nullptr; }

protected:
    // Protected, so outside code can neither delete through a DocumentStub pointer nor create one
    // as a local variable.
    ~DocumentStub() override = default;
};

}  // namespace testsupport
