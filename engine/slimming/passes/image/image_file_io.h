// Reading a stand-alone image file whole, and putting an encoded result at its destination
// without ever truncating that destination in place.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "trimora/result_codes.h"

// No decoder accepts a larger file: 2^28 pixels of 32 bits with their headers stay below it.
inline constexpr int64_t kMostImageFileBytes = int64_t{1} << 31;

// The whole file: E_FAIL when it is missing, not a regular file, empty, larger than any image
// the decoders accept, or cannot be read completely.
HRESULT ReadImageFile(std::u16string_view path, std::vector<uint8_t>& bytes);

// Writes bytes once, to a temporary file beside destination, and renames that over destination
// with the permission bits of modeSource; the destination is untouched unless all of it worked.
// File errors as ResultOfFsError maps them (E_FILENAME_EXCED_RANGE for a name too long for the
// file system, E_ACCESSDENIED for a refused access), TRIMORA_E_FILE_WRITE for any other failure.
HRESULT WriteImageResult(std::u16string_view destination, std::u16string_view modeSource,
                         std::span<const uint8_t> bytes);

// Writes bytes into scratch, an empty temporary file of the caller's, in place and unflushed:
// whoever keeps the result flushes it before it replaces anything. TRIMORA_E_FILE_WRITE when
// not all of it could be written.
HRESULT WriteScratchResult(std::u16string_view scratch, std::span<const uint8_t> bytes);
