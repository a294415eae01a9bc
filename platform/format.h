// One printf-style formatter for narrow and UTF-16 format strings, free of any locale.
//
// Directives: flags - 0 + space #, width and precision (also *), lengths h l ll z I64 I32
// (l follows the Linux ABI), conversions d i u x X c s f e g p %. In a narrow format "%s" takes
// char*, in a UTF-16 format char16_t*; "%hs" is always narrow and "%ls" always UTF-16. A NULL
// string prints "(null)". %n is refused.
#pragma once

#include <cstdarg>
#include <cstddef>

namespace plat {

// Formats into buffer (count units) and always terminates it when count > 0, cutting the text
// to count - 1 units. Returns the length of the whole formatted text without its terminator,
// or -1 when the format cannot be applied. buffer may be NULL when count is 0.
int FormatV(char* buffer, size_t count, const char* format, va_list args) noexcept;
int FormatV(char16_t* buffer, size_t count, const char16_t* format, va_list args) noexcept;

int Format(char* buffer, size_t count, const char* format, ...) noexcept __attribute__((format(printf, 3, 4)));
int Format(char16_t* buffer, size_t count, const char16_t* format, ...) noexcept;

}  // namespace plat
