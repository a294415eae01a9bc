// Fixed-width types of the engine's binary interface, in the Windows ABI's sizes.
#pragma once

#include <cstddef>
#include <cstdint>

static_assert(sizeof(char16_t) == 2, "engine text is UTF-16");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "engine buffers are little-endian UTF-16");

using HRESULT = int32_t;
using BOOL = int32_t;
using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using UINT = uint32_t;
using LONG = int32_t;
using ULONG = uint32_t;
using INT64 = int64_t;
using UINT64 = uint64_t;
using WCHAR = char16_t;

// Macros, guarded as C libraries guard theirs (libjpeg's jmorecfg.h, glib's gmacros.h), so the
// three can be included in any order; each definition gives the same values.
#ifndef FALSE
#define FALSE 0
#endif
#ifndef TRUE
#define TRUE 1
#endif

struct GUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};
static_assert(sizeof(GUID) == 16);

using IID = GUID;
using REFIID = const IID&;

// Identifiers compare as their 16 bytes.
inline bool operator==(const GUID& a, const GUID& b) noexcept { return __builtin_memcmp(&a, &b, sizeof(GUID)) == 0; }

constexpr bool SUCCEEDED(HRESULT hr) noexcept { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) noexcept { return hr < 0; }

// A handle to a message target registered by a receiver; it names no memory.
using HWND = struct MessageTargetHandle*;
