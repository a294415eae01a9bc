// The five looks of the ribbon (ids 215-219) as colour schemes, and the profile value that
// keeps the chosen one.
#pragma once

#include <wx/ribbon/bar.h>

#include <cstdint>

namespace trimora_app {

inline constexpr int32_t kDefaultLook = 215;

// One of 215-219; any other id becomes the default look.
int32_t KnownLook(int32_t look) noexcept;
void ApplyLook(wxRibbonBar& ribbon, int32_t look);

// "ApplicationLook" in the profile file (the default look when missing or unreadable).
int32_t LoadApplicationLook();
void SaveApplicationLook(int32_t look);

}  // namespace trimora_app
