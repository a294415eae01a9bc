// Number and boolean parsers that report how much they consumed and fall back to a default.
// They never fail, skip no white space and ignore the locale. Lengths of -1 (kWholeText) read
// up to the terminator; reading always stops at a zero. consumed may be NULL.
#pragma once

#include "platform/types.h"

// An optional leading "-", then decimal digits; 64-bit, overflow wraps. Nothing consumed gives
// defaultValue (0 for the wide form); a lone "-" consumes 1 and gives 0.
INT64 ParseInt64(const char* text, UINT length, INT64 defaultValue, UINT* consumed) noexcept;
INT64 ParseInt64W(const char16_t* text, UINT length, UINT* consumed) noexcept;
// An optional "-", then digits of radix: 0-9, and with a radix other than 10 the letters a-z
// and A-Z as 10-35, as long as they lie below the radix. defaultValue when neither a sign nor a
// digit was read, or when nothing follows the sign; a "-" followed by a non-digit gives 0.
INT64 ParseInt64A(const char* text, UINT length, INT64 defaultValue, int radix) noexcept;
// An optional "0x" prefix (lower-case x; skipped when length is -1 or above 2), then
// hexadecimal digits. "0x" alone gives 0 with consumed 2.
INT64 ParseHex(const char* text, UINT length, INT64 defaultValue, UINT* consumed) noexcept;
// An optional leading "-", digits and at most one "."; no exponent. "-" alone gives -0.0.
double ParseDouble(const char* text, UINT length, UINT* consumed, double defaultValue) noexcept;

// True for a non-empty beginning of "true", "yes" or "on" (ignoring ASCII case), false for one
// of "false", "no", "off" (narrow form only); otherwise a decimal number, non-zero meaning true;
// otherwise the default (false for the wide form). NULL or empty text gives the default.
bool ParseBoolA(const char* text, UINT length, bool defaultValue) noexcept;
bool ParseBoolW(const char16_t* text, UINT length) noexcept;
