// CUnknownT: the reference-counted base of every engine object, and ComPtr, the holder of
// interface references.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "trimora/unknown.h"

// Reference count 1 at birth (owned by whoever asked for the object); the last Release
// destroys the object through the virtual destructor declared after I's operations.
template <class I>
class CUnknownT : public I {
public:
    CUnknownT() = default;
    CUnknownT(const CUnknownT&) = delete;
    CUnknownT& operator=(const CUnknownT&) = delete;

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        if (iid == IID_IUnknown || iid == IidOf<I>()) {
            *out = static_cast<I*>(this);
            AddRef();
            return S_OK;
        }
        return E_NOTIMPL;
    }

    ULONG AddRef() override { return static_cast<ULONG>(m_refCount.fetch_add(1, std::memory_order_relaxed) + 1); }

    ULONG Release() override
    {
        const int32_t left = m_refCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return static_cast<ULONG>(left);
    }

    virtual ~CUnknownT() = default;

protected:
    int32_t RefCount() const noexcept { return m_refCount.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_refCount{1};
};

// The only place where engine objects are allocated: a failed allocation gives nullptr.
template <class T, class... Args>
T* NewObject(Args&&... args) noexcept
{
    return new (std::nothrow) T(std::forward<Args>(args)...);
}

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
    explicit ComPtr(I* p) noexcept : m_p(p) { if (m_p) m_p->AddRef(); }
    ComPtr(const ComPtr& other) noexcept : ComPtr(other.m_p) {}
    ComPtr(ComPtr&& other) noexcept : m_p(std::exchange(other.m_p, nullptr)) {}
    ~ComPtr() { if (m_p) m_p->Release(); }

    ComPtr& operator=(const ComPtr& other) noexcept { Assign(other.m_p); return *this; }
    ComPtr& operator=(ComPtr&& other) noexcept
    {
        if (this != &other) {
            I* old = std::exchange(m_p, std::exchange(other.m_p, nullptr));
            if (old) old->Release();
        }
        return *this;
    }
    ComPtr& operator=(I* p) noexcept { Assign(p); return *this; }
    ComPtr& operator=(std::nullptr_t) noexcept { Reset(); return *this; }

    // Takes over a reference that the caller already owns.
    static ComPtr Adopt(I* p) noexcept { ComPtr h; h.m_p = p; return h; }
    void Attach(I* p) noexcept { I* old = std::exchange(m_p, p); if (old) old->Release(); }
    [[nodiscard]] I* Detach() noexcept { return std::exchange(m_p, nullptr); }
    void Reset() noexcept { Attach(nullptr); }

    // For out-pointers: drops the held reference and hands out the slot.
    I** Put() noexcept { Reset(); return &m_p; }
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }

    I* Get() const noexcept { return m_p; }
    I* operator->() const noexcept { return m_p; }
    explicit operator bool() const noexcept { return m_p != nullptr; }

    // Hands out the held pointer with a new reference.
    HRESULT CopyTo(I** out) const noexcept { return HandOut(m_p, out); }

    template <class J>
    HRESULT As(ComPtr<J>& other) const noexcept
    {
        if (!m_p) { other.Reset(); return E_INVALIDARG; }
        return m_p->QueryInterface(IidOf<J>(), other.PutVoid());
    }

private:
    void Assign(I* p) noexcept
    {
        if (p == m_p) return;
        if (p) p->AddRef();
        I* old = std::exchange(m_p, p);
        if (old) old->Release();
    }

    I* m_p = nullptr;
};

// Base of objects whose bytes follow them in the same heap block; they are made only by
// NewObjectWithTail and freed by the object base's Release.
class TailAllocated {
public:
    static void operator delete(void* p) noexcept { std::free(p); }
    static void* operator new(size_t) = delete;

    static constexpr size_t kTailAlignment = 16;
};

template <class T>
constexpr size_t TailOffset() noexcept
{
    return (sizeof(T) + TailAllocated::kTailAlignment - 1) & ~(TailAllocated::kTailAlignment - 1);
}

// One allocation of T followed by tailBytes; the tail starts at TailOffset<T>() and is
// 16-byte aligned. nullptr when the size overflows or memory is exhausted.
template <class T, class... Args>
T* NewObjectWithTail(size_t tailBytes, Args&&... args) noexcept
{
    constexpr size_t header = TailOffset<T>();
    if (tailBytes > SIZE_MAX - header)
        return nullptr;
    void* block = std::aligned_alloc(TailAllocated::kTailAlignment,
                                     (header + tailBytes + TailAllocated::kTailAlignment - 1) &
                                         ~(TailAllocated::kTailAlignment - 1));
    if (!block)
        return nullptr;
    return ::new (block) T(static_cast<BYTE*>(block) + header, std::forward<Args>(args)...);
}
