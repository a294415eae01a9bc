// A small in-memory PDF document for the part tests: objects by number, each with a value
// part over its own text and optional stream bytes. Only what the parts call is implemented;
// every other operation answers E_NOTIMPL (or a neutral value).
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/foundation/memory_data.h"
#include "engine/pdf/pdf_part_base.h"
#include "engine/pdf/pdf_part_factory.h"
#include "engine/pdf/pdf_util.h"
#include "support/document_stub.h"
#include "trimora/pdf_document.h"
#include "trimora/pdf_object.h"

namespace pdftest {

// Bytes on the heap with nothing after them, so that ASan reports any read past the end.
struct HeapText {
    // The text is copied, so the caller's view may go away afterwards. No terminator is added:
    // "(a)" gives exactly three bytes, and readers must stop at end() or size().
    explicit HeapText(std::string_view s) : bytes(s.begin(), s.end()) {}
    const char* begin() const { return bytes.data(); }
    const char* end() const { return bytes.data() + bytes.size(); }
    int32_t size() const { return static_cast<int32_t>(bytes.size()); }
    std::vector<char> bytes;
};

// A part of class T over the heap text, by reference (the text must outlive the part).
template <class T>
ComPtr<T> PartOver(const HeapText& text, INT64 offset = 0)
{
    auto part = ComPtr<T>::Adopt(NewObject<T>());
    ComPtr<IMemoryData> owner = NewMemoryDataByRef(const_cast<char*>(text.begin()), static_cast<UINT>(text.size()));
    // A part that rejects the text comes back as null, so a test has to check the pointer before
    // using it.
    if (FAILED(part->SetText(offset, text.begin(), text.size(), owner.Get(), true)))
        return nullptr;
    return part;
}

// Reads by GetDataLength, not up to a terminator. A null part and a part without text both give an
// empty string, so a test that must tell them apart has to check the pointer itself.
inline std::string TextOf(IPdfPartBase* part)
{
    if (!part || !part->GetConstText())
        return {};
    return std::string(part->GetConstText(), part->GetDataLength());
}

inline std::string TextOf(IMemoryData* data)
{
    // The size is passed along, so zero bytes inside the data survive into the string.
    return data ? std::string(static_cast<const char*>(data->GetConstData()), data->GetSize()) : std::string();
}

class FakeObject : public CPdfPartBaseT<IPdfObject> {
public:
    FakeObject(int32_t number, std::string_view valueText, std::string_view stream)
        : m_number(number), m_value(valueText), m_stream(stream.begin(), stream.end())
    {
        // The owner and the value part both refer to the heap bytes of m_value, so that vector
        // must not be resized or replaced once the constructor has run.
        m_owner = NewMemoryDataByRef(m_value.bytes.data(), static_cast<UINT>(m_value.bytes.size()));
        NewPdfPart(m_value.begin(), m_value.end(), m_owner.Get(), 0, m_valuePart.Put(), nullptr);
    }

    int32_t GetPartType() override { return PDF_PART_OBJECT; }

    HRESULT SetObjectText(int32_t, int32_t, int32_t, const char*, int32_t, IMemoryData*, bool) override
    {
        return E_NOTIMPL;
    }
    HRESULT GetStreamData(void*, UINT, UINT*) override { return E_NOTIMPL; }
    // No filter is applied: the stored bytes go out as they are, and the decoded size is simply
    // their count. An object without a stream also answers S_OK, with a size of 0.
    HRESULT CopyStreamData(IMemoryData** out, UINT* decodedSize) override
    {
        if (decodedSize)
            *decodedSize = static_cast<UINT>(m_stream.size());
        ComPtr<IMemoryData> data;
        NewMemoryData(data, m_stream.data(), static_cast<UINT>(m_stream.size()), static_cast<UINT>(m_stream.size()));
        // Detach passes the reference on to the caller, who has to release it. Without an out
        // pointer the ComPtr drops the data on return.
        if (out)
            *out = data.Detach();
        return S_OK;
    }
    INT64 GetIntegerValue(INT64 defaultValue, int32_t* consumed) override
    {
        // Zero consumed characters together with the default mean that no integer was read. This
        // holds even when the value text is a number such as "42".
        if (consumed)
            *consumed = 0;
        return defaultValue;
    }
    HRESULT SetStreamData(const void*, int32_t, const char*) override { return E_NOTIMPL; }
    HRESULT SetIntegerValue(INT64, int32_t, const char*) override { return E_NOTIMPL; }
    HRESULT SetStreamDataFromFile(const char*, const char*) override { return E_NOTIMPL; }
    // Object 7 gives "7 0 R". The generation is fixed at 0, in step with GetGeneration, and the
    // number is the current one, so a call after SetObjectNumber shows the new number.
    HRESULT GetReferenceText(IMemoryData** out) override
    {
        ComPtr<IMemoryPartData> text;
        CPdfUtil::PdfFormat(text, "%d 0 R", m_number);
        *out = text.Detach();
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    UINT GetStreamLength() override { return static_cast<UINT>(m_stream.size()); }
    HRESULT ReadStreamBytes(void*, UINT, UINT*) override { return E_NOTIMPL; }
    HRESULT RelocatePosition(INT64, INT64) override { return S_OK; }
    void ClearRelocations() override {}
    HRESULT ReleaseCachedParts() override { return S_FALSE; }
    IPdfDocument* GetDocument() override { return nullptr; }
    const char* GetHeaderKeyword() override { return nullptr; }
    const char* GetKeyword() override { return nullptr; }
    void SetKeyword(const char*) override {}
    const char* GetTailText() override { return nullptr; }
    void SetTailText(const char*) override {}
    // An object without stream bytes answers null explicitly, because data() of an empty vector
    // need not be null.
    const char* GetStreamPointer() override { return m_stream.empty() ? nullptr : m_stream.data(); }
    const char* GetConstStreamPointer() override { return GetStreamPointer(); }
    UINT GetStreamSize() override { return static_cast<UINT>(m_stream.size()); }
    IMemoryData* GetTrailingData() override { return nullptr; }
    void SetTrailingData(IMemoryData*) override {}
    int32_t GetIndex() override { return -1; }
    int32_t GetObjectNumber() override { return m_number; }
    // Changes only what the object reports. A FakeDocument that holds it still finds it under the
    // number given to Add.
    void SetObjectNumber(int32_t number) override { m_number = number; }
    int32_t GetGeneration() override { return 0; }
    void SetGeneration(int32_t) override {}
    int32_t GetObjectStreamNumber() override { return m_streamNumber; }
    int32_t GetObjectStreamIndex() override { return -1; }
    // Stream number 0 already counts as being inside an object stream; only a negative number,
    // such as the initial -1, means a direct object.
    bool IsInObjectStream() override { return m_streamNumber >= 0; }
    IPdfPartBase* GetValuePart() override { return m_valuePart.Get(); }
    IPdfDictionary* GetDictionary() override { return nullptr; }
    bool EncodesStreamOnWrite() override { return false; }

    // Not part of IPdfObject, so a test has to hold the object as a FakeObject to call it.
    // GetObjectStreamIndex stays -1 whatever is set here.
    void SetObjectStreamNumber(int32_t number) { m_streamNumber = number; }

private:
    int32_t m_number;
    int32_t m_streamNumber = -1;
    // Declared before m_owner and m_valuePart on purpose: members are destroyed in reverse order,
    // so the part and the owner are released while the bytes they refer to still exist.
    HeapText m_value;
    std::vector<char> m_stream;
    ComPtr<IMemoryData> m_owner;
    ComPtr<IPdfPartBase> m_valuePart;
};

inline ComPtr<FakeObject> MakeObject(int32_t number, std::string_view valueText, std::string_view stream = {})
{
    return ComPtr<FakeObject>::Adopt(NewObject<FakeObject>(number, valueText, stream));
}

class FakeDocument : public testsupport::DocumentStub {
public:
    // An object the document knows.
    void Add(int32_t number, std::string_view valueText, std::string_view stream = {})
    {
        // Adding a number again replaces the earlier object.
        m_objects[number] = MakeObject(number, valueText, stream);
    }
    // A number whose loading fails (a damaged object).
    void AddBroken(int32_t number) { m_broken.insert(number); }
    // Counts calls of GetObjectByReference, failed ones included, so a test can see whether a part
    // looked an object up again or kept it.
    int lookups = 0;

    // With Add(4, ...) and AddBroken(5), "4 0 R" gives S_OK and the object, "5 0 R" gives E_FAIL,
    // and "6 0 R" gives S_OK with a null object. Callers therefore have to check both the result
    // and the pointer.
    HRESULT GetObjectByReference(const char* text, int32_t length, IPdfObject** out) override
    {
        *out = nullptr;
        ++lookups;
        // A negative length stands for the whole text.
        const int32_t number = CPdfUtil::PdfParseReference(text, length < 0 ? kWholeText : static_cast<UINT>(length));
        // The broken set is asked before the map, so a number that was both added and marked
        // broken fails.
        if (number < 0 || m_broken.count(number))
            return E_FAIL;
        const auto found = m_objects.find(number);
        // PDF treats a reference to an undefined object as the null object, not as an error, hence
        // success with nothing in out.
        if (found == m_objects.end())
            return S_OK;
        *out = found->second.Get();
        (*out)->AddRef();
        return S_OK;
    }

    // Counts the added objects; a number known only through AddBroken is not included.
    int32_t GetObjectCount() override { return static_cast<int32_t>(m_objects.size()); }

private:
    std::map<int32_t, ComPtr<FakeObject>> m_objects;
    std::set<int32_t> m_broken;
};

inline ComPtr<FakeDocument> MakeDocument() { return ComPtr<FakeDocument>::Adopt(NewObject<FakeDocument>()); }

}  // namespace pdftest
