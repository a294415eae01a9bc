// CPdfValue (a scalar value over its source text), CPdfKeyValue (one dictionary entry) and
// their collection.
#pragma once

#include <string_view>

#include "engine/foundation/collection_impl.h"
#include "engine/pdf/pdf_part_base.h"
#include "trimora/pdf_value.h"

class CPdfValue : public CPdfPartBaseT<IPdfValue> {
public:
    int32_t GetPartType() override { return PDF_PART_VALUE; }

    int32_t GetInteger(int32_t defaultValue, bool* usedDefault) override;
    INT64 GetInteger64(INT64 defaultValue, bool* usedDefault) override;
    double GetReal(double defaultValue, bool* usedDefault) override;
    int32_t CopyValueTextA(char* buffer, UINT size, int32_t, int32_t) override;
    int32_t CopyValueTextW(char16_t* buffer, UINT size, int32_t, int32_t) override;
    int32_t GetString(IMemoryData** out, int32_t, int32_t) override;
    int32_t GetStringW(IMemoryData** out, int32_t, int32_t) override;
    int32_t GetStringBytes(IMemoryData** out) override;
    int32_t GetValueKind() override;
    int32_t GetKind(int32_t) override { return GetValueKind(); }

private:
    // The text without surrounding white space.
    std::string_view ValueText() const noexcept;
};

// The value kind of a text (the rules of GetValueKind).
int32_t PdfValueKindOf(std::string_view text) noexcept;
// The number at the start of text as GetInteger64 reads it (no white space skipped).
INT64 PdfReadInteger64(std::string_view text, INT64 defaultValue, bool* usedDefault) noexcept;
// True when the text, after white space, is exactly one "n g R" reference.
bool PdfIsReferenceText(std::string_view text) noexcept;

class CPdfKeyValue : public CUnknownT<IPdfKeyValue>, public TailAllocated {
public:
    // The key's bytes and a NUL lie in the tail.
    CPdfKeyValue(BYTE* tail, std::string_view key, IPdfPartBase* value) noexcept;

    const char* GetKey() override { return m_key; }
    IPdfPartBase* GetValue() override { return m_value.Get(); }

private:
    const char* m_key;
    ComPtr<IPdfPartBase> m_value;
};

ComPtr<IPdfKeyValue> NewPdfKeyValue(std::string_view key, IPdfPartBase* value) noexcept;

class CPdfKeyValueCollection : public CCollectionImplBaseT<IPdfKeyValueCollection, IPdfKeyValue> {
public:
    IPdfKeyValue* FindByKey(const char* key) override;
    IPdfKeyValue* FindByValue(IPdfPartBase* value) override;
};

ComPtr<IPdfKeyValueCollection> NewPdfKeyValueCollection() noexcept;
