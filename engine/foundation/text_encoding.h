// Text conversions between UTF-8, UTF-16 and code page 932, each into a new part buffer.
//
// Every result holds one reference for the caller and is null on failure. The converted bytes
// form the part (offset 0) and a zero tail follows them: two bytes after UTF-16, one after
// narrow text. Conversions are strict: ill-formed input is refused, never guessed at.
#pragma once

#include <iconv.h>

#include <bit>
#include <string>
#include <string_view>
#include <utility>

#include "engine/foundation/memory_data.h"

// The iconv names of the encodings. Wide text is char16_t in host byte order.
inline constexpr const char* kUtf8Encoding = "UTF-8";
inline constexpr const char* kCp932Encoding = "CP932";
inline constexpr const char* kWideEncoding = std::endian::native == std::endian::little ? "UTF-16LE" : "UTF-16BE";

// Owns one iconv descriptor; an empty handle holds none.
class IconvHandle {
public:
    IconvHandle() noexcept = default;
    explicit IconvHandle(iconv_t descriptor) noexcept : m_descriptor(descriptor) {}
    IconvHandle(IconvHandle&& other) noexcept : m_descriptor(std::exchange(other.m_descriptor, None())) {}
    IconvHandle& operator=(IconvHandle&& other) noexcept
    {
        if (this != &other) {
            Close();
            m_descriptor = std::exchange(other.m_descriptor, None());
        }
        return *this;
    }
    IconvHandle(const IconvHandle&) = delete;
    IconvHandle& operator=(const IconvHandle&) = delete;
    ~IconvHandle() { Close(); }

    iconv_t Get() const noexcept { return m_descriptor; }
    explicit operator bool() const noexcept { return m_descriptor != None(); }
    void Close() noexcept;

    // What iconv_open returns on failure.
    static iconv_t None() noexcept { return reinterpret_cast<iconv_t>(static_cast<intptr_t>(-1)); }

private:
    iconv_t m_descriptor = None();
};

// Opens a descriptor converting from `from` into `to`; empty when iconv knows neither.
IconvHandle OpenIconv(const char* to, const char* from) noexcept;
// Closes the descriptor when one is held; nothing otherwise.
void CloseIconvHandle(IconvHandle& handle) noexcept;

// Converts inputLength bytes through an open descriptor: the part holds the bytes produced and
// zeroTail zero bytes follow it. Null for a null input, a length of -1, input the descriptor
// rejects (invalid or incomplete), a size that does not fit 32 bits, or no memory.
ComPtr<IMemoryPartData> IconvConvertData(iconv_t descriptor, const void* input, UINT inputLength,
                                         UINT zeroTail) noexcept;

// UTF-8 (length in bytes; -1: up to its zero) to wide text.
ComPtr<IMemoryPartData> Utf8ToWideDataN(const char* text, UINT length) noexcept;
ComPtr<IMemoryPartData> Utf8ToWideData(const char* text) noexcept;
// Zero-terminated code page 932 text to UTF-8, decoded as Cp932ToWide does.
ComPtr<IMemoryPartData> Cp932ToUtf8Data(const char* text) noexcept;
// Zero-terminated wide text to UTF-8; null for an unpaired surrogate.
ComPtr<IMemoryPartData> WideToUtf8Data(const char16_t* text) noexcept;

// The engine's narrow text is UTF-8. Both convert through WideToAnsiData / AnsiToWideData and
// never hand out the source's own bytes in the other shape: an unpaired surrogate becomes '?',
// an undecodable byte becomes U+FFFD. Null only for a null text or no memory.
ComPtr<IMemoryPartData> WideTextToAnsiData(const char16_t* text) noexcept;
ComPtr<IMemoryPartData> AnsiTextToWideData(const char* text, UINT length) noexcept;

// Strict code page 932, as Windows defines the table. Decoding refuses bytes that name no
// character (and a lead byte without its trail); the single bytes 0x80, 0xA0 and 0xFD-0xFF,
// which iconv lacks, decode to U+0080 and U+F8F0-U+F8F3 as on Windows. Encoding refuses a
// text when any character does not decode back to itself, so best-fit mappings such as
// U+00A5 -> 0x5C (a backslash) never happen. On failure out is empty.
bool Cp932ToWide(std::string_view bytes, std::u16string& out) noexcept;
bool WideToCp932(std::u16string_view text, std::string& out) noexcept;
