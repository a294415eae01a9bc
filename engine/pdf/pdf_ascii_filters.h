// The two text filters: ASCII85Decode (base-85 groups) and ASCIIHexDecode (hexadecimal pairs).
#pragma once

#include <span>

#include "engine/foundation/unknown_impl.h"
#include "trimora/memory_data.h"

// Decodes base-85 text up to its end marker "~" (normally "~>"); nothing after it is read.
// "!" to "u" are digits, "z" at a group's start gives four zero bytes (inside a group it ends
// the group as if its missing digits were "!"), every other byte is skipped. A last group of k
// digits (2 to 4) is padded with "u" and gives k - 1 bytes; a lone last digit gives nothing.
// A group worth more than 32 bits keeps its low 32 bits. maxOutput 0 means no limit beyond the
// buffer's range. S_OK, or E_FAIL (output beyond maxOutput) / E_OUTOFMEMORY with a null out.
HRESULT PdfAscii85Decode(std::span<const BYTE> text, ComPtr<IMemoryPartData>& out, UINT maxOutput = 0) noexcept;

// Decodes hexadecimal pairs up to ">" (or the end): 0-9, a-f and A-F are digits and every
// other byte is skipped; an odd last digit is the high half of a last byte. Results as above.
HRESULT PdfAsciiHexDecode(std::span<const BYTE> text, ComPtr<IMemoryPartData>& out, UINT maxOutput = 0) noexcept;
