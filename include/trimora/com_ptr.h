// ComPtr, the holder of one interface reference, and HandOut for out-pointers.
#pragma once

#include <cstddef>
#include <utility>

#include "trimora/unknown.h"

// Stores the pointer with one new reference through an out-pointer.
template <class I>
HRESULT HandOut(I* object, I** out) noexcept
{
    if (!out)
        return E_INVALIDARG;
    *out = object;
    if (object)
        object->AddRef();
    return S_OK;
}

// Holder of one interface reference. Assignment takes the new reference before it drops the
// old one, and does nothing when both are the same.
template <class I>
class ComPtr {
public:
    ComPtr() noexcept = default;
    ComPtr(std::nullptr_t) noexcept {}
    explicit ComPtr(I* p) noexcept : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr()
    {
        if (m_p)
            m_p->Release();
    }

    ComPtr& operator=(const ComPtr& other) noexcept
    {
        Assign(other.m_p);
        return *this;
    }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            I* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old)
                old->Release();
        }
        return *this;
    }
    ComPtr& operator=(I* p) noexcept
    {
        Assign(p);
        return *this;
    }
    ComPtr& operator=(std::nullptr_t) noexcept
    {
        Reset();
        return *this;
    }

    // Takes over a reference that the caller already owns.
    static ComPtr Adopt(I* p) noexcept
    {
        ComPtr h;
        h.m_p = p;
        return h;
    }
    void Attach(I* p) noexcept
    {
        I* old = std::exchange(m_p, p);
        if (old)
            old->Release();
    }
    [[nodiscard]] I* Detach() noexcept { return std::exchange(m_p, nullptr); }
    void Reset() noexcept { Attach(nullptr); }

    // For out-pointers: drops the held reference and hands out the slot.
    I** Put() noexcept
    {
        Reset();
        return &m_p;
    }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

    I* Get() const noexcept { return m_p; }
    I* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // Hands out the held pointer with a new reference.
    HRESULT CopyTo(I** out) const noexcept { return HandOut(m_p, out); }

    template <class J>
    HRESULT As(ComPtr<J>& other) const noexcept
    {
        if (!m_p) {
            other.Reset();
            return E_INVALIDARG;
        }
        return m_p->QueryInterface(IidOf<J>(), other.PutVoid());
    }

private:
    void Assign(I* p) noexcept
    {
        if (p == m_p)
            return;
        if (p)
            p->AddRef();
        I* old = std::exchange(m_p, p);
        if (old)
            old->Release();
    }

    I* m_p = nullptr;
};
