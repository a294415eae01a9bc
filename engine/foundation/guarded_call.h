// Runs an operation so that no exception leaves it: std::bad_alloc becomes E_OUTOFMEMORY, any
// other exception E_FAIL.
#pragma once

#include <new>

#include "trimora/result_codes.h"

template <class F>
HRESULT GuardedCall(F&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}
