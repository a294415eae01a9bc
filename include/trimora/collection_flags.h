// Flags of the engine's collections; they share one word with the items' comparison bits.
#pragma once

#include "trimora/types.h"

inline constexpr DWORD COLLECTION_FIND_COMPARE = 0x00010000;
inline constexpr DWORD COLLECTION_INSERT_NO_DUPLICATE = 0x02000000;
inline constexpr DWORD COLLECTION_INSERT_REPLACE = 0x08000000;
