/*
 * A queue whose worker outlives its send is parked here with one module lock, and each unload
 * question first gives back the locks of the workers that have left. Both sides share one list
 * under its own mutex, separate from the module lock's count. The registration calls open the
 * user's registry file and turn exceptions into HRESULTs.
 */
#include "mailaddin/module_entry.h"

#include <memory>
#include <mutex>
#include <vector>

#include "mailaddin/addin_identity.h"
#include "mailaddin/addin_registration.h"
#include "platform/registry.h"

namespace trimora_mail {

plat::com::ModuleLock& AddinModuleLock() noexcept
{
    static plat::com::ModuleLock lock;
    return lock;
}

namespace {

// The queues whose worker was still busy when their send ended; each holds one module lock.
struct WorkingQueues {
    std::mutex lock;
    std::vector<ComPtr<ITrimoraQueue>> queues;
};

WorkingQueues& StillWorking() noexcept
{
    static WorkingQueues working;
    return working;
}

}  // namespace

void KeepModuleWhileWorking(ITrimoraQueue* queue) noexcept
try {
    if (!queue)
        return;
    WorkingQueues& working = StillWorking();
    const std::lock_guard guard(working.lock);
    // The queue is added before the lock is taken: when emplace_back throws, no lock has been
    // counted, so parked queues and locks stay one to one.
    working.queues.emplace_back(queue);
    AddinModuleLock().Lock();
} catch (...) {
}

HRESULT CanUnloadAddin() noexcept
{
    WorkingQueues& working = StillWorking();
    {
        const std::lock_guard guard(working.lock);
        // A stop already asked for: without waiting, it only tells whether the worker has left.
        const size_t before = working.queues.size();
        std::erase_if(working.queues,
                      [](const ComPtr<ITrimoraQueue>& queue) { return queue->Stop(0, false) != E_PENDING; });
        // One unlock for each queue just erased: with 3 parked before and 1 left, the loop runs
        // twice.
        for (size_t left = working.queues.size(); left < before; ++left)
            AddinModuleLock().Unlock();
    }
    return AddinModuleLock().CanUnloadNow();
}

HRESULT GetAddinClassObject(REFCLSID clsid, REFIID iid, void** out, plat::com::InstanceCreator create) noexcept
{
    return plat::com::GetClassObject(clsid, CLSID_Connect, create, AddinModuleLock(), iid, out);
}

HRESULT RegisterAddinServer() noexcept
try {
    const std::unique_ptr<plat::IRegistry> registry = plat::NewFileRegistry();
    if (!registry)
        return E_OUTOFMEMORY;
    return RegisterAddin(*registry, AddinModulePath());
} catch (...) {
    // An exception must not leave a noexcept function, where it would end the process, so it
    // becomes a plain failure.
    return E_FAIL;
}

HRESULT UnregisterAddinServer() noexcept
try {
    const std::unique_ptr<plat::IRegistry> registry = plat::NewFileRegistry();
    if (!registry)
        return E_OUTOFMEMORY;
    return UnregisterAddin(*registry, AddinModulePath());
} catch (...) {
    return E_FAIL;
}

}  // namespace trimora_mail
