#include "platform/com/class_factory.h"

#include "platform/com/object_base.h"

namespace plat::com {

namespace {

// The factory of one class: it holds the module lock while it lives.
class ClassFactory final : public IClassFactory, public ObjectBase {
public:
    ClassFactory(InstanceCreator create, ModuleLock& lock) noexcept : m_create(create), m_lock(lock) { m_lock.Lock(); }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        return plat::com::QueryOneInterface<IClassFactory>(this, iid, out);
    }
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }

    HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return m_create(iid, out);
    }
    // As a module's server lock: it is the module's, not this factory's, so it outlives the
    // factory until a LockServer(FALSE) through any factory of the module undoes it.
    HRESULT LockServer(BOOL lock) override
    {
        if (lock)
            m_lock.Lock();
        else
            m_lock.Unlock();
        return S_OK;
    }

private:
    ~ClassFactory() override { m_lock.Unlock(); }

    InstanceCreator m_create;
    ModuleLock& m_lock;
};

}  // namespace

HRESULT GetClassObject(REFCLSID requested, REFCLSID served, InstanceCreator create, ModuleLock& lock, REFIID iid,
                       void** out) noexcept
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!(requested == served))
        return CLASS_E_CLASSNOTAVAILABLE;
    if (!create)
        return E_INVALIDARG;
    if (!(iid == IID_IUnknown || iid == IID_IClassFactory))
        return E_NOINTERFACE;
    ComPtr<IClassFactory> factory = MakeObject<ClassFactory, IClassFactory>(create, lock);
    if (!factory)
        return E_OUTOFMEMORY;
    return factory->QueryInterface(iid, out);
}

}  // namespace plat::com
