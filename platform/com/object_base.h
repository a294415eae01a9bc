// The reference count of an object that implements interfaces derived from IUnknown: the only
// place where such an object is deleted. A derived class answers QueryInterface itself and
// forwards AddRef and Release here.
#pragma once

#include <atomic>
#include <new>
#include <utility>

#include "platform/com/com_results.h"
#include "trimora/com_ptr.h"

namespace plat::com {

class ObjectBase {
public:
    ObjectBase(const ObjectBase&) = delete;
    ObjectBase& operator=(const ObjectBase&) = delete;

protected:
    ObjectBase() noexcept = default;
    virtual ~ObjectBase() = default;

    ULONG AddRefObject() noexcept { return m_references.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG ReleaseObject() noexcept
    {
        const ULONG left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> m_references{0};
};

// Creates an object of a class derived from ObjectBase and interface I, held by one reference;
// null when out of memory.
template <class Object, class I = Object, class... Args>
ComPtr<I> MakeObject(Args&&... args)
{
    Object* object = new (std::nothrow) Object(std::forward<Args>(args)...);
    return ComPtr<I>(static_cast<I*>(object));
}

// QueryInterface of an object that implements one interface I: I or IUnknown, as self.
template <class I>
HRESULT QueryOneInterface(I* self, REFIID iid, void** out) noexcept
{
    if (!out)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IidOf<I>()) {
        *out = self;
        self->AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// An object with an identity and nothing more: it answers IUnknown only.
class PlainObject final : public IUnknown, public ObjectBase {
public:
    HRESULT QueryInterface(REFIID iid, void** out) override { return QueryOneInterface<IUnknown>(this, iid, out); }
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }
};

}  // namespace plat::com
