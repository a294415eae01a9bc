// CPdfObjectT: the indirect object ("n g obj" value [stream data] "endobj") on the part base,
// and the base of every object class (object streams, sections, trailers, pages).
//
// SetText cuts the text once (PdfCutObject); the value part and the stream bytes point into
// it. An object that is neither modified nor had a piece replaced hands out its text exactly
// as it was given: only changed objects are serialised anew, from their pieces:
//   header EOL value EOL [keyword CR LF [data EOL]] tail trailing
// The header keeps the stored generation ("obj" is written when the source had none), EOL is
// the document's line end (never empty), /Length is kept for objects with stream data only.
//
// A plain object may leave its stream data in the source file (LeaveStreamInFile): its text is
// then the source's without the data, which is read from the file the first time anything asks
// for the data or for the whole text; until then only its length is known.
#pragma once

#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "engine/foundation/guarded_call.h"
#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_part_base.h"
#include "engine/pdf/pdf_part_factory.h"
#include "engine/pdf/pdf_source_file.h"
#include "engine/pdf/pdf_stream_data.h"
#include "engine/pdf/pdf_tokenizer.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/pdf_document.h"
#include "trimora/pdf_object.h"
#include "trimora/result_codes.h"

// Writes pieces into [buffer, buffer + size) and counts them; bytes beyond size are counted
// only when there is no buffer.
class PdfBoundedWriter {
public:
    PdfBoundedWriter(char* buffer, UINT size) noexcept : m_buffer(buffer), m_size(buffer ? size : 0) {}
    void Put(const char* p, size_t n) noexcept
    {
        if (!m_buffer) {
            m_count += n;
            return;
        }
        const size_t room = m_size - m_count;
        const size_t take = n < room ? n : room;
        if (take && p)
            std::memcpy(m_buffer + m_count, p, take);
        m_count += take;
    }
    void Put(std::string_view s) noexcept { Put(s.data(), s.size()); }
    char* Cursor() const noexcept { return m_buffer ? m_buffer + m_count : nullptr; }
    UINT Room() const noexcept { return m_buffer ? static_cast<UINT>(m_size - m_count) : 0; }
    void Advance(size_t n) noexcept { m_count += n; }
    size_t Count() const noexcept { return m_count; }

private:
    char* m_buffer;
    size_t m_size;
    size_t m_count = 0;
};

template <class I>
class CPdfObjectT : public CPdfPartBaseT<I> {
    using Base = CPdfPartBaseT<I>;

public:
    explicit CPdfObjectT(IPdfDocument* document) noexcept : m_document(document) {}

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        if (iid == IID_IPdfObject) {
            *out = static_cast<IPdfObject*>(static_cast<I*>(this));
            this->AddRef();
            return S_OK;
        }
        return Base::QueryInterface(iid, out);
    }

    // --- IPdfPartBase ---

    HRESULT InitEmpty() override
    {
        return GuardedCall(E_OUTOFMEMORY, [&] {
            const std::string_view eol = LineEnd();
            const std::string text =
                std::string("0 0 obj").append(eol).append("<<>>").append(eol).append("endobj").append(eol);
            const HRESULT hr = this->SetText(0, text.data(), static_cast<int32_t>(text.size()), nullptr, false);
            this->SetModified(false);
            return hr;
        });
    }

    HRESULT SetText(INT64 offset, const char* text, int32_t length, IMemoryData* owner, bool byReference) override
    {
        const HRESULT hr = Base::SetText(offset, text, length, owner, byReference);
        m_modified = false;
        if (FAILED(hr))
            return hr;
        return CutPieces();
    }

    HRESULT Clear() override
    {
        ResetPieces();
        return Base::Clear();
    }

    UINT GetTextLength() override
    {
        if (!NeedsSerialising())
            return GetDataLength();
        PdfBoundedWriter counter(nullptr, 0);
        Serialise(counter);
        return static_cast<UINT>(counter.Count());
    }

    HRESULT CopyText(char* buffer, UINT size, UINT* written) override
    {
        if (!buffer) {
            if (written)
                *written = GetTextLength();
            return S_OK;
        }
        if (const HRESULT hr = BringStreamIn(); FAILED(hr))
            return hr;
        if (!NeedsSerialising())
            return Base::CopyText(buffer, size, written);
        PdfBoundedWriter writer(buffer, size);
        Serialise(writer);
        if (written)
            *written = static_cast<UINT>(writer.Count());
        return S_OK;
    }

    // Rebuilds the text from the pieces (whether modified or not) into a buffer of the
    // object's own, then cuts that buffer again so that every piece points into it.
    HRESULT WriteText(IMemoryData** out, DWORD flags) override
    {
        if (out)
            *out = nullptr;
        if (const HRESULT hr = BringStreamIn(); FAILED(hr))
            return hr;
        if (flags & PDF_WRITE_AS_IS)
            return Base::WriteText(out, flags);
        ComPtr<IMemoryData> encoded;
        HRESULT hr = this->PrepareStreamForWrite(flags, encoded.Put());
        if (FAILED(hr))
            return hr;
        PdfBoundedWriter counter(nullptr, 0);
        Serialise(counter);
        ComPtr<IMemoryData> buffer;
        NewMemoryData(buffer, nullptr, 0, static_cast<UINT>(counter.Count()));
        if (!buffer)
            return E_OUTOFMEMORY;
        PdfBoundedWriter writer(static_cast<char*>(buffer->GetData()), buffer->GetSize());
        Serialise(writer);
        const bool modified = m_modified;
        const INT64 offset = this->GetOffset();
        const int streamNumber = m_objectStreamNumber;
        const int streamIndex = m_objectStreamIndex;
        const int number = m_objectNumber;
        const char* text = static_cast<const char*>(buffer->GetConstData());
        const int32_t length = static_cast<int32_t>(buffer->GetSize());
        hr = streamNumber >= 0 ? SetObjectText(streamNumber, streamIndex, number, text, length, buffer.Get(), true)
                               : SetText(offset, text, length, buffer.Get(), true);
        if (FAILED(hr))
            return hr;
        this->SetOffset(offset);
        m_modified = modified && !(flags & PDF_WRITE_CLEAR_MODIFIED);
        if (out)
            *out = buffer.Detach();
        return S_OK;
    }

    int32_t GetPartType() override { return PDF_PART_OBJECT; }

    bool IsModified() override { return m_modified || (m_value && m_value->IsModified()); }

    void SetModified(bool modified) override
    {
        m_modified = modified;
        if (!modified && m_value)
            m_value->SetModified(false);
    }

    // --- IPdfObject ---

    HRESULT SetObjectText(int32_t objectStreamNumber, int32_t objectStreamIndex, int32_t objectNumber, const char* text,
                          int32_t length, IMemoryData* owner, bool byReference) override
    {
        const HRESULT hr = Base::SetText(0, text, length, owner, byReference);
        m_modified = false;
        if (FAILED(hr))
            return hr;
        ResetPieces();
        m_objectStreamNumber = objectStreamNumber;
        m_objectStreamIndex = objectStreamIndex;
        m_objectNumber = objectNumber;
        const char* begin = this->GetConstText();
        if (!begin)
            return S_OK;
        int kind = 0;
        const PdfByteRange value = PdfCutValue(begin, this->TextEnd(), &kind);
        return MakeValuePart(begin + value.begin, begin + value.end, kind);
    }

    HRESULT GetStreamData(void* buffer, UINT size, UINT* decodedSize) override
    {
        ComPtr<IMemoryData> decoded;
        const HRESULT hr = Decode(decoded, decodedSize);
        if (FAILED(hr))
            return hr;
        const UINT n = size < decoded->GetSize() ? size : decoded->GetSize();
        if (buffer && n)
            std::memcpy(buffer, decoded->GetConstData(), n);
        return hr;
    }

    HRESULT CopyStreamData(IMemoryData** out, UINT* decodedSize) override
    {
        if (out)
            *out = nullptr;
        ComPtr<IMemoryData> decoded;
        const HRESULT hr = Decode(decoded, decodedSize);
        if (FAILED(hr))
            return hr;
        if (out)
            *out = decoded.Detach();
        return hr;
    }

    INT64 GetIntegerValue(INT64 defaultValue, int32_t* consumed) override
    {
        if (FAILED(BringStreamIn())) {
            if (consumed)
                *consumed = 0;
            return defaultValue;
        }
        return PdfParseStreamInteger(m_stream, m_streamLength, defaultValue, consumed);
    }

    HRESULT SetStreamData(const void* data, int32_t size, const char* keyword) override
    {
        if (!GetDictionary())
            return E_FAIL;
        if (size == -1)
            size = data ? static_cast<int32_t>(std::strlen(static_cast<const char*>(data))) : 0;
        if (size < 0 || (!data && size > 0))
            return E_INVALIDARG;
        ComPtr<IMemoryData> encoded;
        HRESULT hr = EncodeStreamData(data, static_cast<UINT>(size), keyword, encoded.Put());
        if (FAILED(hr))
            return hr;
        if (keyword && *keyword)
            SetKeyword(keyword);
        else if (m_keyword.empty())
            SetKeyword("stream");  // data needs its keyword to be written at all
        m_pendingStream = encoded;
        m_inFile = {};  // the new data replaces what the file held
        m_stream = static_cast<const char*>(encoded->GetConstData());
        m_streamLength = encoded->GetSize();
        m_hasStream = true;
        m_piecesChanged = true;
        hr = WriteText(nullptr, 0);
        m_pendingStream.Reset();
        if (FAILED(hr))
            return hr;
        m_modified = true;
        return S_OK;
    }

    HRESULT SetIntegerValue(INT64 value, int32_t radix, const char* keyword) override
    {
        return GuardedCall(E_OUTOFMEMORY, [&] {
            const std::string text = PdfIntegerText(value, radix);
            if (text.empty())
                return E_INVALIDARG;
            return SetStreamData(text.data(), static_cast<int32_t>(text.size()), keyword);
        });
    }

    HRESULT SetStreamDataFromFile(const char* path, const char* keyword) override
    {
        ComPtr<IMemoryData> bytes;
        if (const HRESULT hr = PdfReadWholeFile(path, bytes); FAILED(hr))
            return hr;
        if (bytes->GetSize() > 0x7FFFFFFF)
            return E_INVALIDARG;
        return SetStreamData(bytes->GetConstData(), static_cast<int32_t>(bytes->GetSize()), keyword);
    }

    HRESULT GetReferenceText(IMemoryData** out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        const std::string text = std::to_string(m_objectNumber) + " " + std::to_string(m_generation) + " R";
        ComPtr<IMemoryData> data;
        NewMemoryData(data, text.data(), static_cast<UINT>(text.size()), static_cast<UINT>(text.size()));
        *out = data.Detach();
        return S_OK;
    }

    UINT GetStreamLength() override { return m_streamLength; }

    HRESULT ReadStreamBytes(void* buffer, UINT size, UINT* read) override
    {
        if (read)
            *read = 0;
        if (const HRESULT hr = BringStreamIn(); FAILED(hr))
            return hr;
        const UINT n = size < m_streamLength ? size : m_streamLength;
        if (read)
            *read = n;
        if (buffer && m_stream && n)
            std::memcpy(buffer, m_stream, n);
        return S_OK;
    }

    HRESULT RelocatePosition(INT64, INT64) override { return S_OK; }
    void ClearRelocations() override {}
    HRESULT ReleaseCachedParts() override { return S_FALSE; }
    IPdfDocument* GetDocument() override { return m_document; }
    const char* GetHeaderKeyword() override { return m_headerKeyword.empty() ? nullptr : m_headerKeyword.c_str(); }
    const char* GetKeyword() override { return m_keyword.empty() ? nullptr : m_keyword.c_str(); }

    void SetKeyword(const char* keyword) override
    {
        try {
            const std::string_view eol = LineEnd();
            m_tail.clear();
            m_keyword.clear();
            if (keyword && *keyword) {
                m_keyword = keyword;
                m_tail.append("end").append(keyword).append(eol);
            }
            m_tail.append("end").append(HeaderKeywordToWrite()).append(eol);
            m_piecesChanged = true;
        } catch (...) {
        }
    }

    const char* GetTailText() override { return m_tail.empty() ? nullptr : m_tail.c_str(); }

    void SetTailText(const char* text) override
    {
        try {
            m_tail = text ? text : "";
            m_piecesChanged = true;
        } catch (...) {
        }
    }

    const char* GetStreamPointer() override { return SUCCEEDED(BringStreamIn()) ? m_stream : nullptr; }
    const char* GetConstStreamPointer() override { return SUCCEEDED(BringStreamIn()) ? m_stream : nullptr; }
    UINT GetStreamSize() override { return m_streamLength; }
    IMemoryData* GetTrailingData() override { return m_trailing.Get(); }

    void SetTrailingData(IMemoryData* data) override
    {
        if (data == m_trailing.Get())
            return;
        m_trailing = ComPtr<IMemoryData>(data);
        m_piecesChanged = true;
    }

    int32_t GetIndex() override { return m_index; }
    int32_t GetObjectNumber() override { return m_objectNumber; }
    void SetObjectNumber(int32_t number) override
    {
        m_objectNumber = number;
        m_piecesChanged = true;
    }
    int32_t GetGeneration() override { return m_generation; }
    void SetGeneration(int32_t generation) override
    {
        m_generation = generation;
        m_piecesChanged = true;
    }
    int32_t GetObjectStreamNumber() override { return m_objectStreamNumber; }
    int32_t GetObjectStreamIndex() override { return m_objectStreamIndex; }
    bool IsInObjectStream() override { return m_objectStreamNumber >= 0; }
    IPdfPartBase* GetValuePart() override { return m_value.Get(); }

    IPdfDictionary* GetDictionary() override
    {
        if (!m_value || m_value->GetPartType() != PDF_PART_DICTIONARY)
            return nullptr;
        return static_cast<IPdfDictionary*>(m_value.Get());
    }

    bool EncodesStreamOnWrite() override { return false; }

    // The whole text: the stream data left in the file is read first (null when that fails).
    const char* GetText() override { return SUCCEEDED(BringStreamIn()) ? Base::GetText() : nullptr; }
    const char* GetConstText() override { return SUCCEEDED(BringStreamIn()) ? Base::GetConstText() : nullptr; }
    UINT GetDataLength() override { return Base::GetDataLength() + (m_inFile.file ? m_inFile.length : 0); }

    // --- stream data left in the source file ---

    // Called on an object just given its text without the stream data, the data of length
    // bytes at offset in file belonging where the text's stream data begins: that text must
    // have cut as an object with an empty "stream" whose data starts there. E_FAIL (and
    // nothing changed) otherwise.
    HRESULT LeaveStreamInFile(std::shared_ptr<const PdfSourceFile> file, INT64 offset, UINT length,
                              size_t dataAt) noexcept
    {
        const char* text = Base::GetConstText();
        if (!file || !text || !m_hasStream || m_keyword != "stream" || m_streamLength != 0 ||
            m_stream != text + dataAt || IsInObjectStream() || NeedsSerialising() ||
            length > 0xFFFFFFFFu - Base::GetDataLength())
            return E_FAIL;
        m_inFile = {std::move(file), offset, length};
        m_inFileAt = dataAt;
        m_stream = nullptr;
        m_streamLength = length;
        return S_OK;
    }

    // Where the stream data lies while it is still in the file; null file once it was read.
    const PdfStreamInFile& StreamInFile() const noexcept { return m_inFile; }

    // The stream data left in the file read in: the text becomes the source's whole text (the
    // value part keeps the buffer it was cut from). S_OK also when nothing was left; the
    // source file's failure otherwise (it was shortened or cannot be read), the object unchanged.
    HRESULT BringStreamIn() noexcept
    {
        if (!m_inFile.file)
            return S_OK;
        const char* text = Base::GetConstText();
        const UINT textLength = Base::GetDataLength();
        ComPtr<IMemoryData> whole;
        NewMemoryData(whole, nullptr, 0, textLength + m_inFile.length);
        if (!whole)
            return E_OUTOFMEMORY;
        char* out = static_cast<char*>(whole->GetData());
        std::memcpy(out, text, m_inFileAt);
        auto* data = reinterpret_cast<BYTE*>(out + m_inFileAt);
        if (const HRESULT hr = m_inFile.file->ReadAt(m_inFile.offset, std::span<BYTE>(data, m_inFile.length));
            FAILED(hr))
            return hr;
        std::memcpy(out + m_inFileAt + m_inFile.length, text + m_inFileAt, textLength - m_inFileAt);
        this->AdoptBuffer(whole);
        m_stream = out + m_inFileAt;
        m_inFile = {};
        return S_OK;
    }

    ~CPdfObjectT() override = default;

    // --- class operations ---

    // /Length follows the stream data, for objects with a "stream" keyword only (an empty
    // stream gets /Length 0); other dictionaries keep their /Length as it is.
    HRESULT PrepareStreamForWrite(DWORD, IMemoryData** encoded) override
    {
        if (encoded)
            *encoded = nullptr;
        IPdfDictionary* dictionary = GetDictionary();
        if (!dictionary || m_keyword != "stream" || IsInObjectStream())
            return S_OK;
        bool usedDefault = true;
        const INT64 current = dictionary->GetInteger("Length", -1, &usedDefault, nullptr, 0);
        if (!usedDefault && current == static_cast<INT64>(m_streamLength))
            return S_OK;
        const HRESULT hr = dictionary->SetInteger("Length", m_streamLength, PDF_SEPARATOR_VALUE);
        return FAILED(hr) ? hr : S_OK;
    }

    HRESULT FillText(IMemoryData* buffer, DWORD, IMemoryData*) override
    {
        if (!buffer)
            return E_INVALIDARG;
        return CopyText(static_cast<char*>(buffer->GetData()), buffer->GetSize(), nullptr);
    }

    // Encodes data by the dictionary's /Filter and rewrites /Filter, /DecodeParms and /Length.
    // *encoded may hold data already in memory data; it receives the bytes to store.
    virtual HRESULT EncodeStreamData(const void* data, UINT size, const char* /*keyword*/, IMemoryData** encoded)
    {
        if (!encoded)
            return E_INVALIDARG;
        ComPtr<IMemoryData> source;
        source.Attach(*encoded);
        *encoded = nullptr;
        if (!source) {
            source = NewMemoryDataByRef(const_cast<void*>(data ? data : ""), size);
            if (!source)
                return E_OUTOFMEMORY;
        }
        IPdfDictionary* dictionary = GetStreamDictionary();
        if (!dictionary)
            return E_FAIL;
        ComPtr<IMemoryData> out;
        const HRESULT hr = PdfEncodeObjectStream(source.Get(), dictionary, m_document, out);
        if (FAILED(hr))
            return hr;
        *encoded = out.Detach();
        return S_OK;
    }

    const char* GetHeaderText() const noexcept { return m_header.c_str(); }
    void SetIndex(int32_t index) noexcept { m_index = index; }
    virtual IPdfDictionary* GetStreamDictionary() { return GetDictionary(); }

protected:
    std::string_view LineEnd() const noexcept { return PdfWriteLineEnd(m_document); }

    // Unchanged objects write their text as given.
    bool NeedsSerialising() noexcept { return IsModified() || m_piecesChanged; }

    std::string_view HeaderKeywordToWrite() const noexcept
    {
        if (!m_headerKeyword.empty())
            return m_headerKeyword;
        return m_objectNumber >= 0 ? std::string_view("obj") : std::string_view();
    }

    template <class Writer>
    void Serialise(Writer& w) noexcept
    {
        if (IsInObjectStream()) {
            PutValue(w);
            return;
        }
        const std::string_view eol = LineEnd();
        if (m_objectNumber >= 0) {
            const std::string numbers = Numbers();
            w.Put(numbers);
            w.Put(HeaderKeywordToWrite());
        } else {
            w.Put(m_header);
        }
        w.Put(eol);
        if (m_value) {
            PutValue(w);
            w.Put(eol);
        }
        if (!m_keyword.empty()) {
            w.Put(m_keyword);
            w.Put("\r\n");
            if (m_streamLength != 0) {
                w.Put(m_stream, m_streamLength);
                w.Put(eol);
            }
        }
        if (!m_tail.empty()) {
            w.Put(m_tail);
        } else if (m_objectNumber >= 0) {
            // The source ended without its closing words: write them.
            if (m_keyword == "stream")
                w.Put(std::string("endstream").append(eol));
            w.Put(std::string("end").append(HeaderKeywordToWrite()).append(eol));
        }
        if (m_trailing)
            w.Put(static_cast<const char*>(m_trailing->GetConstData()), m_trailing->GetSize());
    }

private:
    std::string Numbers() const noexcept
    {
        return GuardedCall(std::string(),
                           [&] { return std::to_string(m_objectNumber) + " " + std::to_string(m_generation) + " "; });
    }

    template <class Writer>
    void PutValue(Writer& w) noexcept
    {
        if (!m_value)
            return;
        if (!w.Cursor()) {
            w.Advance(m_value->GetDataLength());
            return;
        }
        UINT copied = 0;
        m_value->CopyText(w.Cursor(), w.Room(), &copied);
        w.Advance(copied);
    }

    // The decoded stream data; with decodedSize, its size too (0 on failure).
    HRESULT Decode(ComPtr<IMemoryData>& decoded, UINT* decodedSize = nullptr) noexcept
    {
        if (decodedSize)
            *decodedSize = 0;
        if (const HRESULT hr = BringStreamIn(); FAILED(hr))
            return hr;
        const HRESULT hr = PdfDecodeObjectStream(m_stream, m_streamLength, GetStreamDictionary(), m_document, decoded);
        if (SUCCEEDED(hr) && decodedSize)
            *decodedSize = decoded->GetSize();
        return hr;
    }

    void ResetPieces() noexcept
    {
        m_value.Reset();
        m_trailing.Reset();
        m_stream = nullptr;
        m_streamLength = 0;
        m_hasStream = false;
        m_inFile = {};
        m_inFileAt = 0;
        m_header.clear();
        m_headerKeyword.clear();
        m_keyword.clear();
        m_tail.clear();
        m_objectNumber = -1;
        m_generation = 0;
        m_objectStreamNumber = -1;
        m_objectStreamIndex = -1;
        m_piecesChanged = false;
    }

    HRESULT MakeValuePart(const char* begin, const char* end, int kind) noexcept
    {
        if (kind == 0 || begin >= end)
            return S_OK;
        ComPtr<IPdfPartBase> part;
        const HRESULT hr = kind == kPdfValueBare ? NewPdfValueOver(begin, end, this, part.Put())
                                                 : NewPdfSubPart(begin, this, end, part.Put(), nullptr);
        if (FAILED(hr))
            return hr;
        m_value = std::move(part);
        return S_OK;
    }

    HRESULT CutPieces() noexcept
    {
        ResetPieces();
        const char* text = this->GetConstText();
        if (!text)
            return S_OK;
        const char* end = this->TextEnd();
        PdfDocumentResolver resolver(m_document, PdfCutObject(text, end, nullptr).objectNumber);
        const PdfObjectCut cut = PdfCutObject(text, end, &resolver);
        if (!GuardedCall(false, [&] {
                m_header.assign(text + cut.header.begin, cut.header.size());
                m_headerKeyword.assign(text + cut.headerKeyword.begin, cut.headerKeyword.size());
                m_keyword.assign(text + cut.keyword.begin, cut.keyword.size());
                m_tail.assign(text + cut.tail.begin, cut.tail.size());
                return true;
            }))
            return E_OUTOFMEMORY;
        m_objectNumber = cut.objectNumber;
        m_generation = cut.generation;
        if (cut.hasStream) {
            m_hasStream = true;
            m_stream = text + cut.stream.begin;
            m_streamLength = static_cast<UINT>(cut.stream.size());
        }
        if (!cut.trailing.empty()) {
            NewMemoryData(m_trailing, text + cut.trailing.begin, static_cast<UINT>(cut.trailing.size()),
                          static_cast<UINT>(cut.trailing.size()));
            if (!m_trailing)
                return E_OUTOFMEMORY;
        }
        if (cut.hasValue)
            if (const HRESULT hr = MakeValuePart(text + cut.value.begin, text + cut.value.end, cut.valueKind);
                FAILED(hr))
                return hr;
        m_piecesChanged = false;
        return S_OK;
    }

    IPdfDocument* m_document;  // not counted
    ComPtr<IPdfPartBase> m_value;
    const char* m_stream = nullptr;
    UINT m_streamLength = 0;
    bool m_hasStream = false;
    ComPtr<IMemoryData> m_pendingStream;  // new stream bytes until they are written
    PdfStreamInFile m_inFile;  // the stream data while it is left in the file
    size_t m_inFileAt = 0;  // where it belongs in the text
    std::string m_header;
    std::string m_keyword;
    std::string m_tail;
    std::string m_headerKeyword;
    int32_t m_index = -1;
    int32_t m_objectNumber = -1;
    int32_t m_generation = 0;
    ComPtr<IMemoryData> m_trailing;
    int32_t m_objectStreamNumber = -1;
    int32_t m_objectStreamIndex = -1;
    bool m_modified = false;  // the object's own flag (the value part keeps its own)
    bool m_piecesChanged = false;  // a piece was replaced since the text was set
};

// The plain indirect object.
using CPdfObject = CPdfObjectT<IPdfObject>;

// A new, empty plain object of the document (InitEmpty not called).
HRESULT NewPdfObject(IPdfDocument* document, ComPtr<IPdfObject>& out) noexcept;
