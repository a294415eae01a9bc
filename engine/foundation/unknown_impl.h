// CUnknownT: the reference-counted base of every engine object, and the allocation helpers.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <utility>

#include "trimora/com_ptr.h"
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
    void* block =
        std::aligned_alloc(TailAllocated::kTailAlignment, (header + tailBytes + TailAllocated::kTailAlignment - 1) &
                                                              ~(TailAllocated::kTailAlignment - 1));
    if (!block)
        return nullptr;
    return ::new (block) T(static_cast<BYTE*>(block) + header, std::forward<Args>(args)...);
}
