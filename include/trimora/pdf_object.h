// Indirect objects ("n g obj" value [stream] "endobj") and object streams. Declared here so that
// values, arrays and dictionaries can resolve references; the classes are built separately.
#pragma once

#include "trimora/pdf_part.h"

struct IPdfDictionary;
struct IPdfDocument;

struct IPdfObject : IPdfPartBase {
    static constexpr const IID& kIid = IID_IPdfObject;
    // Text of an object held in an object stream: its value alone.
    virtual HRESULT SetObjectText(int32_t objectStreamNumber, int32_t objectStreamIndex, int32_t objectNumber,
                                  const char* text, int32_t length, IMemoryData* owner, bool byReference) = 0;
    // Decoded stream data: min(size, decoded) bytes copied; size 0 asks only for decodedSize.
    virtual HRESULT GetStreamData(void* buffer, UINT size, UINT* decodedSize) = 0;
    // Decoded stream data in a new buffer (never a view into the object's text).
    virtual HRESULT CopyStreamData(IMemoryData** out, UINT* decodedSize) = 0;
    // The raw stream bytes read as a decimal integer; consumed 0 gives the default.
    virtual INT64 GetIntegerValue(INT64 defaultValue, int32_t* consumed) = 0;
    // size -1: the NUL-terminated text in data.
    virtual HRESULT SetStreamData(const void* data, int32_t size, const char* keyword) = 0;
    virtual HRESULT SetIntegerValue(INT64 value, int32_t radix, const char* keyword) = 0;
    // path is UTF-8.
    virtual HRESULT SetStreamDataFromFile(const char* path, const char* keyword) = 0;
    // "n g R" in a new buffer.
    virtual HRESULT GetReferenceText(IMemoryData** out) = 0;
    virtual UINT GetStreamLength() = 0;
    // Raw (still encoded) bytes.
    virtual HRESULT ReadStreamBytes(void* buffer, UINT size, UINT* read) = 0;
    virtual HRESULT RelocatePosition(INT64 oldPosition, INT64 newPosition) = 0;
    virtual void ClearRelocations() = 0;
    virtual HRESULT ReleaseCachedParts() = 0;
    // Borrowed.
    virtual IPdfDocument* GetDocument() = 0;
    virtual const char* GetHeaderKeyword() = 0;
    virtual const char* GetKeyword() = 0;
    virtual void SetKeyword(const char* keyword) = 0;
    virtual const char* GetTailText() = 0;
    virtual void SetTailText(const char* text) = 0;
    virtual const char* GetStreamPointer() = 0;
    virtual const char* GetConstStreamPointer() = 0;
    virtual UINT GetStreamSize() = 0;
    // Borrowed; may be null.
    virtual IMemoryData* GetTrailingData() = 0;
    virtual void SetTrailingData(IMemoryData* data) = 0;
    virtual int32_t GetIndex() = 0;
    virtual int32_t GetObjectNumber() = 0;
    virtual void SetObjectNumber(int32_t number) = 0;
    virtual int32_t GetGeneration() = 0;
    virtual void SetGeneration(int32_t generation) = 0;
    // -1: the object stands by itself.
    virtual int32_t GetObjectStreamNumber() = 0;
    virtual int32_t GetObjectStreamIndex() = 0;
    virtual bool IsInObjectStream() = 0;
    // Borrowed; may be null.
    virtual IPdfPartBase* GetValuePart() = 0;
    // The value part when it is a dictionary; borrowed, may be null.
    virtual IPdfDictionary* GetDictionary() = 0;
    virtual bool EncodesStreamOnWrite() = 0;

protected:
    ~IPdfObject() = default;
};

// An object stream (/Type /ObjStm): /N objects stored back to back after a header of pairs.
struct IPdfStreamObject : IPdfObject {
    static constexpr const IID& kIid = IID_IPdfStreamObject;
    virtual HRESULT GetObjects(IPdfPartCollection** out) = 0;
    virtual HRESULT ReservedOperation(int32_t unused1, int32_t unused2) = 0;
    virtual HRESULT BuildFrom(IPdfPartCollection* objects) = 0;
    // Number of members found among the candidates.
    virtual int32_t SelectObjects(IPdfPartCollection* candidates, IPdfPartCollection** out) = 0;
    // /N, 0 when absent.
    virtual INT64 GetObjectCount() = 0;

protected:
    ~IPdfStreamObject() = default;
};
