/*
 * Tests the entry point that hands out COM class factories, and the factory itself, with a small
 * probe object. GetClassObject compares the requested class with the served one and returns a
 * factory, whose CreateInstance calls CreateProbe. Factories, probes and server locks all count on
 * the one g_lock, which decides whether the module may be unloaded. The lock and the creation
 * counter are shared by all tests, so each test must give back what it took and compare g_created
 * only with an earlier reading.
 */
#include "platform/com/class_factory.h"

#include <gtest/gtest.h>

#include "platform/com/object_base.h"

namespace {

using plat::com::ModuleLock;

constexpr CLSID kServed = {0x7B2F92E0, 0x7653, 0x4070, {0xBC, 0x00, 0xDD, 0x33, 0x66, 0xA7, 0xA0, 0x0B}};
// Differs from kServed in the last byte only, so a comparison that stops short would take the two
// for the same class.
constexpr CLSID kOther = {0x7B2F92E0, 0x7653, 0x4070, {0xBC, 0x00, 0xDD, 0x33, 0x66, 0xA7, 0xA0, 0x0C}};

ModuleLock g_lock;
int g_created = 0;

// An object of the module: it holds the module lock while it lives, as the add-in's do.
class Probe final : public IUnknown, public plat::com::ObjectBase {
public:
    Probe() noexcept { g_lock.Lock(); }
    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // The out pointer is checked first and cleared next, so a refused interface leaves null
        // behind and no stale pointer.
        if (!out)
            return E_POINTER;
        *out = nullptr;
        if (!(iid == IID_IUnknown))
            return E_NOINTERFACE;
        *out = static_cast<IUnknown*>(this);
        // This reference belongs to the caller, who has to release it.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return AddRefObject(); }
    ULONG Release() override { return ReleaseObject(); }

private:
    // Private, so a probe can only end through its reference count, which keeps the module count
    // in step with its life.
    ~Probe() override { g_lock.Unlock(); }
};

HRESULT CreateProbe(REFIID iid, void** out)
{
    // Counted before anything can fail, so the tests can tell whether the factory reached its
    // creator at all.
    ++g_created;
    ComPtr<IUnknown> probe = plat::com::MakeObject<Probe, IUnknown>();
    if (!probe)
        return E_OUTOFMEMORY;
    // On success the query adds the caller's reference. The local one ends on return, so a probe
    // whose interface was refused is destroyed here.
    return probe->QueryInterface(iid, out);
}

ComPtr<IClassFactory> Factory()
{
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(plat::com::GetClassObject(kServed, kServed, CreateProbe, g_lock, IID_IClassFactory, factory.PutVoid()),
              S_OK);
    return factory;
}

TEST(ClassFactory, ServesOnlyItsClassAndItsInterfaces)
{
    // Starts as a non-null address, so the null checked below proves that the failing call cleared
    // it.
    void* out = &g_lock;
    EXPECT_EQ(plat::com::GetClassObject(kOther, kServed, CreateProbe, g_lock, IID_IClassFactory, &out),
              CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(out, nullptr);
    out = &g_lock;
    EXPECT_EQ(plat::com::GetClassObject(kServed, kServed, CreateProbe, g_lock, IID_IMemoryData, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(plat::com::GetClassObject(kServed, kServed, CreateProbe, g_lock, IID_IClassFactory, nullptr), E_POINTER);

    ComPtr<IUnknown> unknown;
    ASSERT_EQ(plat::com::GetClassObject(kServed, kServed, CreateProbe, g_lock, IID_IUnknown, unknown.PutVoid()), S_OK);
    ComPtr<IClassFactory> factory;
    EXPECT_EQ(unknown.As(factory), S_OK);
    ComPtr<IUnknown> again;
    ASSERT_EQ(factory->QueryInterface(IID_IUnknown, again.PutVoid()), S_OK);
    // COM identity: asking any interface of an object for IUnknown must always give the same
    // pointer.
    EXPECT_EQ(again.Get(), unknown.Get());
    EXPECT_EQ(factory->QueryInterface(IID_IMemoryData, again.PutVoid()), E_NOINTERFACE);
    EXPECT_FALSE(again);
    unknown.Reset();
    factory.Reset();
    again.Reset();
    // With all three pointers released, a count other than 0 would mean a leaked reference.
    EXPECT_EQ(g_lock.Count(), 0);
}

TEST(ClassFactory, FactoryObjectsAndServerLocksHoldTheModule)
{
    ASSERT_EQ(g_lock.CanUnloadNow(), S_OK);
    ComPtr<IClassFactory> factory = Factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(g_lock.Count(), 1);
    EXPECT_EQ(g_lock.CanUnloadNow(), S_FALSE);

    const int createdBefore = g_created;
    ComPtr<IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.PutVoid()), S_OK);
    EXPECT_EQ(g_created, createdBefore + 1);
    // One for the factory and one for the probe; the server lock then makes it three.
    EXPECT_EQ(g_lock.Count(), 2);

    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    EXPECT_EQ(g_lock.Count(), 3);
    // A server lock is the module's: it outlives the factory that took it.
    factory.Reset();
    object.Reset();
    // Of the three, the factory and the probe are gone and the server lock is left.
    EXPECT_EQ(g_lock.Count(), 1);
    EXPECT_EQ(g_lock.CanUnloadNow(), S_FALSE);
    factory = Factory();
    // A different factory may give the lock back: its own reference raised the count to 2, this
    // call lowers it to 1, and the reset brings it to 0.
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    factory.Reset();
    EXPECT_EQ(g_lock.Count(), 0);
    EXPECT_EQ(g_lock.CanUnloadNow(), S_OK);
}

TEST(ClassFactory, CreateInstanceRefusesAggregationAndUnknownInterfaces)
{
    ComPtr<IClassFactory> factory = Factory();
    const int createdBefore = g_created;
    void* out = &g_lock;
    // Any non-null outer object will do. The request is refused before the creator runs, as the
    // unchanged g_created shows.
    EXPECT_EQ(factory->CreateInstance(factory.Get(), IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(g_created, createdBefore);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, nullptr), E_POINTER);
    // The creator's answer is passed on, and a refused object does not stay alive.
    out = &g_lock;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IMemoryData, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // Only the factory is still counted.
    EXPECT_EQ(g_lock.Count(), 1);
    factory.Reset();
    EXPECT_EQ(g_lock.Count(), 0);
}

}  // namespace
