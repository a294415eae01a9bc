// Runs an interface operation or export so that no exception leaves it.
//   GuardedCall(body)              std::bad_alloc becomes E_OUTOFMEMORY, any other exception E_FAIL.
//   GuardedCall(onFailure, body)   any exception becomes onFailure, of the body's own result type:
//                                  E_OUTOFMEMORY for a creator, TRIMORA_E_FILE_WRITE for a writer,
//                                  nullptr, -1 or false for an operation that answers no HRESULT.
#pragma once

#include <new>
#include <type_traits>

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

template <class F, class R = std::invoke_result_t<F&>>
R GuardedCall(std::type_identity_t<R> onFailure, F&& body) noexcept
{
    static_assert(std::is_nothrow_move_constructible_v<R>, "the failure value must be handed back without a throw");
    try {
        return body();
    } catch (...) {
        return onFailure;
    }
}
