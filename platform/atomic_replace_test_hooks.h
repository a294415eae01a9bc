// Test hooks of the atomic replacement: a call at each step of placing a result over a file
// whose identity is checked, where a test stands in for a writer that saves meanwhile, and a
// switch that answers the exchange as a file system without it does. Production code never
// sets them.
#pragma once

#include <functional>
#include <string>

namespace plat {

enum class PlacingStep {
    BeforeRename,  // the target was found as expected; the result is about to take its name
    AfterExchange,  // the result holds the target's name, the original the result's old one
};

// Called with the step and the target (file-system bytes); an empty function removes it.
using PlacingHook = std::function<void(PlacingStep step, const std::string& target)>;
void SetPlacingHookForTests(PlacingHook hook);
void RunPlacingHook(PlacingStep step, const std::string& target) noexcept;

// While set, renameat2's exchange fails with EINVAL, as on a file system that has none.
void SetExchangeRefusedForTests(bool refused) noexcept;
bool ExchangeRefusedForTests() noexcept;

}  // namespace plat
