// PDF dictionaries: every look-up walks the key/value pairs of the text, every change splices
// a new text. Keys are given without their "/" and compared byte for byte (no #xx decoding);
// only a name in key position is a key, so a name value never counts as one.
#pragma once

#include "trimora/pdf_part.h"

struct IPdfDocument;
struct IPdfKeyValueCollection;

// Separators of the setters: "/" before a name value, " " before any other, or null for none.
inline constexpr const char* PDF_SEPARATOR_NAME = "/";
inline constexpr const char* PDF_SEPARATOR_VALUE = " ";

// A document (may be null) resolves "n g R" values through GetObjectByReference; without one
// the reference text itself is handed out.
struct IPdfDictionary : IPdfPartBase {
    static constexpr const IID& kIid = IID_IPdfDictionary;
    // The value part of the occurrence-th entry with the key (0 = first); a name value's part
    // holds the name without "/". S_OK; S_FALSE when the document's lookup failed (out holds
    // the reference text); S_OK and no value when the document knows no such object;
    // TRIMORA_E_NOT_FOUND when there is no such entry. resolveToValue hands out the object's
    // value part instead of the object.
    virtual HRESULT GetValue(const char* key, IPdfPartBase** out, IPdfDocument* document, int32_t occurrence,
                             bool resolveToValue) = 0;
    // The value as a number. A reference that does not resolve (no document, a failed lookup,
    // no such object, a chain longer than a few hops or a cycle) gives the default with
    // usedDefault true, never its object number.
    virtual INT64 GetInteger(const char* key, INT64 defaultValue, bool* usedDefault, IPdfDocument* document,
                             int32_t occurrence) = 0;
    virtual HRESULT GetValues(const char* key, IPdfPartCollection** out, IPdfDocument* document, int32_t* count) = 0;
    // E_FAIL for a dictionary without text.
    virtual HRESULT GetKeyValues(IPdfKeyValueCollection** out, IPdfDocument* document, int32_t* count) = 0;
    virtual HRESULT HasKey(const char* key) = 0;
    // S_OK when some entry with the key holds exactly that name (byte for byte, no "/"),
    // directly or as the value of the object it refers to.
    virtual HRESULT IsNameValue(const char* key, const char* name, IPdfDocument* document) = 0;
    // As IsNameValue; an array value also matches when one of its items equals the name by
    // PdfNameEquals (ASCII case folded).
    virtual HRESULT ContainsName(const char* key, const char* name, IPdfDocument* document) = 0;
    virtual HRESULT SetPartValue(const char* key, IPdfPartBase* part, const char* separator) = 0;
    // Replaces the first entry's value (S_FALSE) or adds the entry (S_OK);
    // TRIMORA_E_UNKNOWN_FORMAT when the text is no closed dictionary.
    virtual HRESULT SetValueText(const char* key, const char* text, int32_t length, const char* separator) = 0;
    virtual HRESULT SetInteger(const char* key, INT64 value, const char* separator) = 0;
    virtual HRESULT SetReference(const char* key, IPdfObject* object, const char* separator) = 0;
    virtual HRESULT AddPartValue(const char* key, IPdfPartBase* part, const char* separator) = 0;
    // Inserts "/key", the separator and the text before the closing ">>"; S_OK, or
    // TRIMORA_E_UNKNOWN_FORMAT when the text is no closed dictionary.
    virtual HRESULT AddValueText(const char* key, const char* text, int32_t length, const char* separator) = 0;
    // Removes every entry with the key (with value: only those whose value text, without a
    // name's "/", equals it whole). S_OK when one was removed, else S_FALSE.
    virtual HRESULT RemoveKey(const char* key, const char* value, int32_t valueLength, bool ignoreCase) = 0;

protected:
    ~IPdfDictionary() = default;
};
