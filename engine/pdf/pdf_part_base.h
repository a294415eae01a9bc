// CPdfPartBaseT: the part-base implementation shared by every PDF part class. A part holds its
// text as a pointer into a buffer (its owner) and one reference to that buffer; it parses
// nothing itself. Changes replace the text with a buffer of the part's own.
#pragma once

#include <cstring>
#include <string_view>

#include "engine/foundation/memory_data.h"
#include "engine/foundation/unknown_impl.h"
#include "trimora/pdf_part.h"

template <class I>
class CPdfPartBaseT : public CUnknownT<I> {
public:
    CPdfPartBaseT() = default;

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        if (iid == IID_IPdfPartBase) {
            *out = static_cast<IPdfPartBase*>(static_cast<I*>(this));
            this->AddRef();
            return S_OK;
        }
        return CUnknownT<I>::QueryInterface(iid, out);
    }

    // A part that had text is marked modified; a freshly made one stays unmodified.
    HRESULT InitEmpty() override
    {
        const bool hadText = m_text != nullptr;
        this->Clear();
        SetModified(hadText);
        return S_OK;
    }

    HRESULT SetText(INT64 offset, const char* text, int32_t length, IMemoryData* owner, bool byReference) override
    {
        this->Clear();
        return SetTextRange(offset, text, length, owner, byReference);
    }

    HRESULT Clear() override
    {
        m_owner = nullptr;
        m_text = nullptr;
        m_length = 0;
        return S_OK;
    }

    UINT GetTextLength() override { return m_length; }
    UINT GetLength() override { return this->GetTextLength(); }

    // A null buffer only reports the length.
    HRESULT CopyText(char* buffer, UINT size, UINT* copied) override
    {
        const UINT n = buffer ? (m_length < size ? m_length : size) : m_length;
        if (buffer && n)
            std::memcpy(buffer, m_text, n);
        if (copied)
            *copied = n;
        return S_OK;
    }

    HRESULT GetTextData(IMemoryData** out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        const UINT size = this->GetTextLength();
        ComPtr<IMemoryData> data;
        NewMemoryData(data, nullptr, 0, size);
        if (!data)
            return E_OUTOFMEMORY;
        const HRESULT hr = this->CopyText(static_cast<char*>(data->GetData()), size, nullptr);
        if (FAILED(hr))
            return hr;
        *out = data.Detach();
        return hr;
    }

    HRESULT WriteText(IMemoryData** out, DWORD flags) override
    {
        if (out)
            *out = nullptr;
        if (flags & PDF_WRITE_AS_IS)
            return HandOutText(out);

        ComPtr<IMemoryData> encoded;
        HRESULT hr = PrepareStreamForWrite(flags, encoded.Put());
        if (FAILED(hr))
            return hr;
        ComPtr<IMemoryData> buffer;
        NewMemoryData(buffer, nullptr, 0, this->GetTextLength());
        if (!buffer)
            return E_OUTOFMEMORY;
        hr = FillText(buffer.Get(), flags, encoded.Get());
        if (FAILED(hr))
            return hr;
        AdoptBuffer(buffer);
        if (flags & PDF_WRITE_CLEAR_MODIFIED)
            m_modified = false;
        if (out)
            *out = buffer.Detach();
        return S_OK;
    }

    INT64 GetOffset() override { return m_offset; }
    void SetOffset(INT64 offset) override { m_offset = offset; }
    const char* GetText() override { return m_text; }
    const char* GetConstText() override { return m_text; }
    UINT GetDataLength() override { return m_length; }
    bool IsModified() override { return m_modified; }
    void SetModified(bool modified) override { m_modified = modified; }
    int32_t GetReservedValue() override { return -1; }
    void SetReservedValue(int32_t) override {}
    IMemoryData* GetOwner() override { return m_owner.Get(); }

    ~CPdfPartBaseT() override = default;

    // Runs before the text is rebuilt; may hand back an extra buffer for FillText.
    virtual HRESULT PrepareStreamForWrite(DWORD /*flags*/, IMemoryData** encoded)
    {
        if (encoded)
            *encoded = nullptr;
        return S_OK;
    }

    // Fills buffer (GetTextLength bytes) with the serialised text: here the current text.
    virtual HRESULT FillText(IMemoryData* buffer, DWORD /*flags*/, IMemoryData* /*encoded*/)
    {
        if (!buffer)
            return E_INVALIDARG;
        return this->CopyText(static_cast<char*>(buffer->GetData()), buffer->GetSize(), nullptr);
    }

protected:
    std::string_view TextView() const noexcept
    {
        return m_text ? std::string_view(m_text, m_length) : std::string_view();
    }
    const char* TextEnd() const noexcept { return m_text ? m_text + m_length : nullptr; }

    // The template's SetText without the Clear through the interface (classes that check the
    // text first call it after their own Clear).
    HRESULT SetTextRange(INT64 offset, const char* text, int32_t length, IMemoryData* owner, bool byReference)
    {
        if (length == -1)
            length = text ? static_cast<int32_t>(std::strlen(text)) : 0;
        if (length < 0 || (!text && length > 0))
            return E_INVALIDARG;
        if (byReference) {
            m_owner = owner;
            m_text = text;
        } else {
            ComPtr<IMemoryData> copy;
            NewMemoryData(copy, text, static_cast<UINT>(length), static_cast<UINT>(length));
            if (!copy)
                return E_OUTOFMEMORY;
            m_owner = std::move(copy);
            m_text = static_cast<const char*>(m_owner->GetConstData());
        }
        m_length = static_cast<UINT>(length);
        m_offset = offset;
        m_modified = false;
        return S_OK;
    }

    // The buffer becomes the owner and the whole of it the text.
    void AdoptBuffer(const ComPtr<IMemoryData>& buffer) noexcept
    {
        m_owner = buffer;
        m_text = static_cast<const char*>(buffer->GetConstData());
        m_length = buffer->GetSize();
    }

    // A splice result: the part's own text from now on, and modified.
    void TakeSplice(const ComPtr<IMemoryData>& buffer) noexcept
    {
        AdoptBuffer(buffer);
        m_modified = true;
    }

    // An empty text of the class's own ("[]", "<<>>"): modified unless the part had no text.
    HRESULT SetEmptyText(std::string_view empty)
    {
        const bool hadText = m_text != nullptr;
        this->Clear();
        const HRESULT hr = SetTextRange(0, empty.data(), static_cast<int32_t>(empty.size()), nullptr, false);
        if (SUCCEEDED(hr))
            m_modified = hadText;
        return hr;
    }

private:
    // The owner itself only when the text is exactly the owner's bytes; otherwise a copy.
    HRESULT HandOutText(IMemoryData** out)
    {
        if (!out)
            return S_OK;
        if (m_owner && m_text == m_owner->GetConstData() && m_length == m_owner->GetSize())
            return m_owner.CopyTo(out);
        ComPtr<IMemoryData> copy;
        NewMemoryData(copy, m_text, m_length, m_length);
        if (!copy)
            return E_OUTOFMEMORY;
        *out = copy.Detach();
        return S_OK;
    }

    ComPtr<IMemoryData> m_owner;
    const char* m_text = nullptr;
    UINT m_length = 0;
    INT64 m_offset = 0;
    bool m_modified = false;
};
