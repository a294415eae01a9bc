/*
 * Builds both addresses from macros that the build must define, or compilation stops at the checks
 * below.
 */
#include "app/core/about/web_links.h"

#include "app/core/percent_encoding.h"

#ifndef TRIMORA_PRODUCT_PAGE_URL
#error "TRIMORA_PRODUCT_PAGE_URL comes from the build configuration"
#endif
#ifndef TRIMORA_UPDATE_PAGE_URL
#error "TRIMORA_UPDATE_PAGE_URL comes from the build configuration"
#endif

namespace trimora_app {

std::string ProductPageAddress() { return TRIMORA_PRODUCT_PAGE_URL; }

// No separator is added, so the configured address has to end where the version belongs.
std::string UpdatePageAddress(std::string_view version) { return TRIMORA_UPDATE_PAGE_URL + PercentEncode(version); }

}  // namespace trimora_app
