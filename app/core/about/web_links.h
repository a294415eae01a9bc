// The two web pages the program opens in the browser: the product page and the update check
// page. Their addresses are set when the program is built (TRIMORA_PRODUCT_PAGE_URL and
// TRIMORA_UPDATE_PAGE_URL).
#pragma once

#include <string>
#include <string_view>

namespace trimora_app {

std::string ProductPageAddress();
// The update check page with the installed version appended, percent-encoded as UTF-8 so that
// no version ("不明", "1.0 beta", "a&b#c") can break the address.
std::string UpdatePageAddress(std::string_view version);

}  // namespace trimora_app
