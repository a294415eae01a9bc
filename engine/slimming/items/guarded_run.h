// One processing run of an item, kept from letting an exception out: Run is made from args and
// executed; after an exception it abandons itself (the item fails and its end is still
// announced), and when it could not even be made the item just fails.
#pragma once

#include <optional>
#include <utility>

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/items/item_state.h"

// Run has HRESULT Execute() and HRESULT Abandon(HRESULT) noexcept.
template <class Run, class... Args>
HRESULT ExecuteGuarded(ItemState& state, Args&&... args) noexcept
{
    std::optional<Run> run;
    bool executed = false;
    const HRESULT hr = GuardedCall([&] {
        run.emplace(std::forward<Args>(args)...);
        const HRESULT result = run->Execute();
        executed = true;
        return result;
    });
    if (executed)
        return hr;
    if (run)
        return run->Abandon(hr);
    state.Finish(StatusFailed, hr);
    return hr;
}
