// Scalar PDF values (numbers, names, keywords, strings, references) and dictionary entries.
#pragma once

#include "trimora/pdf_part.h"

// Kinds answered by IPdfValue::GetValueKind; there is no kind 7.
inline constexpr int32_t PDF_VALUE_OTHER = 0;  // a name, true, false, null, anything else
inline constexpr int32_t PDF_VALUE_EMPTY = 1;  // nothing but white space
inline constexpr int32_t PDF_VALUE_INTEGER = 2;  // [+-]digits not followed by "." (a reference too)
inline constexpr int32_t PDF_VALUE_HEXSTRING = 3;  // "<..."
inline constexpr int32_t PDF_VALUE_REAL = 4;  // [+-]digits with a ".", or [+-]"." digits
inline constexpr int32_t PDF_VALUE_STRING = 5;  // "(..."
inline constexpr int32_t PDF_VALUE_STRINGW = 6;  // "(" followed by the bytes FE FF
inline constexpr int32_t PDF_VALUE_ARRAY = 8;  // "[..."
inline constexpr int32_t PDF_VALUE_DICTIONARY = 9;  // "<<" with at least one byte after it

// A read-only value over its source text; every getter reads the text again. The value's text
// is the part's text without surrounding white space. Narrow results are UTF-8.
struct IPdfValue : IPdfPartBase {
    static constexpr const IID& kIid = IID_IPdfValue;
    // GetInteger64 cut to 32 bits.
    virtual int32_t GetInteger(int32_t defaultValue, bool* usedDefault) = 0;
    // The number at the start of the text truncated toward zero (a reference reads as its
    // object number); the default, with usedDefault true, when no digit and no sign stand there.
    virtual INT64 GetInteger64(INT64 defaultValue, bool* usedDefault) = 0;
    virtual double GetReal(double defaultValue, bool* usedDefault) = 0;
    // A literal string decoded (UTF-16 strings as UTF-8), anything else copied as it stands;
    // at most size bytes, NUL-terminated when room is left. Returns the whole length.
    virtual int32_t CopyValueTextA(char* buffer, UINT size, int32_t unused1, int32_t unused2) = 0;
    // The same in UTF-16 units; other text is widened byte by byte.
    virtual int32_t CopyValueTextW(char16_t* buffer, UINT size, int32_t unused1, int32_t unused2) = 0;
    // The text as a new narrow buffer (n bytes and a NUL): a literal string decoded, anything
    // else copied (a name keeps whatever "/" its text has: dictionary values have none, array
    // items do). Returns the length in bytes; 0 for an empty value (out untouched), -1 when a
    // string does not decode.
    virtual int32_t GetString(IMemoryData** out, int32_t unused1, int32_t unused2) = 0;
    // The same as UTF-16; returns the length in UTF-16 units in every case.
    virtual int32_t GetStringW(IMemoryData** out, int32_t unused1, int32_t unused2) = 0;
    // The bytes of a literal or hex string exactly as encoded in the file (escapes resolved,
    // never converted from UTF-16): the reader of binary strings such as Indexed lookup
    // tables and /ID. Returns their number, -1 when the value is no string.
    virtual int32_t GetStringBytes(IMemoryData** out) = 0;
    virtual int32_t GetValueKind() = 0;
    virtual int32_t GetKind(int32_t unused) = 0;

protected:
    ~IPdfValue() = default;
};

// One dictionary entry: the key's bytes (without "/", not decoded) and its value part.
struct IPdfKeyValue : IUnknown {
    static constexpr const IID& kIid = IID_IPdfKeyValue;
    // NUL-terminated, owned by the entry.
    virtual const char* GetKey() = 0;
    // Borrowed; may be null.
    virtual IPdfPartBase* GetValue() = 0;

protected:
    ~IPdfKeyValue() = default;
};

struct IPdfKeyValueCollection : IUnknown {
    static constexpr const IID& kIid = IID_IPdfKeyValueCollection;
    virtual int32_t AddFrom(IPdfKeyValueCollection* other, DWORD flags) = 0;
    virtual void Clear() = 0;
    virtual int32_t Insert(IPdfKeyValue* item, int32_t index, DWORD flags, int32_t* outIndex) = 0;
    virtual int32_t Remove(IPdfKeyValue* item, DWORD flags) = 0;
    virtual int32_t Find(IPdfKeyValue* item, DWORD flags) = 0;
    // First entry whose key equals key byte for byte; borrowed, null when none.
    virtual IPdfKeyValue* FindByKey(const char* key) = 0;
    // First entry whose value is that very part; borrowed, null when none.
    virtual IPdfKeyValue* FindByValue(IPdfPartBase* value) = 0;
    virtual int32_t GetCount() = 0;
    virtual IPdfKeyValue* GetItem(int32_t index) = 0;

protected:
    ~IPdfKeyValueCollection() = default;
};
