// The one case rule of the engine's "ignoring case" comparisons of UTF-16 text.
#pragma once

namespace plat {

// Simple upper-casing of one UTF-16 unit from the C.UTF-8 tables, held in a locale object of
// our own (the process locale is never touched). ASCII folds directly; surrogates and units
// whose upper case lies outside the BMP stay as they are; without the locale data only A-Z fold.
char16_t UpperCaseUnit(char16_t unit) noexcept;

}  // namespace plat
