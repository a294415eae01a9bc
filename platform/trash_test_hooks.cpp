/*
 * Keeps one replaceable look-up function behind a mutex; a reader gets its own copy and calls it
 * after the lock is released.
 */
#include "platform/trash_test_hooks.h"

#include <mutex>
#include <utility>

namespace plat {
namespace {

std::mutex g_lookupMutex;
MountPointLookup g_lookup;

}  // namespace

void SetMountPointLookupForTests(MountPointLookup lookup)
{
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    g_lookup = std::move(lookup);
}

MountPointLookup MountPointLookupForTests()
{
    std::lock_guard<std::mutex> lock(g_lookupMutex);
    return g_lookup;
}

}  // namespace plat
