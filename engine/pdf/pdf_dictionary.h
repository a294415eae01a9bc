// CPdfDictionary: a PDF dictionary over its text from "<<" to the balancing ">>". Look-ups walk
// the key/value pairs with the byte-defined tokenizer; changes splice a new text.
#pragma once

#include <string_view>

#include "engine/pdf/pdf_part_base.h"
#include "trimora/pdf_dictionary.h"

struct PdfDictEntry;

class CPdfDictionary : public CPdfPartBaseT<IPdfDictionary> {
public:
    HRESULT InitEmpty() override { return SetEmptyText("<<>>"); }
    // The text must begin, after white space and comments, with "<<"; it is cut behind the
    // balancing ">>". TRIMORA_E_UNKNOWN_FORMAT otherwise, and the part stays empty.
    HRESULT SetText(INT64 offset, const char* text, int32_t length, IMemoryData* owner, bool byReference) override;
    int32_t GetPartType() override { return PDF_PART_DICTIONARY; }

    HRESULT GetValue(const char* key, IPdfPartBase** out, IPdfDocument* document, int32_t occurrence,
                     bool resolveToValue) override;
    INT64 GetInteger(const char* key, INT64 defaultValue, bool* usedDefault, IPdfDocument* document,
                     int32_t occurrence) override;
    HRESULT GetValues(const char* key, IPdfPartCollection** out, IPdfDocument* document, int32_t* count) override;
    HRESULT GetKeyValues(IPdfKeyValueCollection** out, IPdfDocument* document, int32_t* count) override;
    HRESULT HasKey(const char* key) override;
    HRESULT IsNameValue(const char* key, const char* name, IPdfDocument* document) override;
    HRESULT ContainsName(const char* key, const char* name, IPdfDocument* document) override;
    HRESULT SetPartValue(const char* key, IPdfPartBase* part, const char* separator) override;
    HRESULT SetValueText(const char* key, const char* text, int32_t length, const char* separator) override;
    HRESULT SetInteger(const char* key, INT64 value, const char* separator) override;
    HRESULT SetReference(const char* key, IPdfObject* object, const char* separator) override;
    HRESULT AddPartValue(const char* key, IPdfPartBase* part, const char* separator) override;
    HRESULT AddValueText(const char* key, const char* text, int32_t length, const char* separator) override;
    HRESULT RemoveKey(const char* key, const char* value, int32_t valueLength, bool ignoreCase) override;

private:
    HRESULT ValuePart(const PdfDictEntry& entry, IPdfPartBase** out);
    HRESULT FindName(const char* key, const char* name, IPdfDocument* document, bool inArrays);
    HRESULT Splice(const char* from, const char* to, std::initializer_list<std::string_view> pieces);
    using PutText = HRESULT (CPdfDictionary::*)(const char*, const char*, int32_t, const char*);
    // put (SetValueText or AddValueText) with the text a part or object handed out; fetched is
    // its getter's result, E_FAIL when it succeeded without text.
    HRESULT PutFetchedText(const char* key, HRESULT fetched, IMemoryData* text, const char* separator, PutText put);
};
