// The check a repacked archive passes before it is put in place of anything: it opens, and
// every entry of its directory reads back whole, with its declared size and CRC-32.
#pragma once

#include <string_view>

#include "platform/types.h"

// S_OK, or E_FAIL naming nothing more: the archive is not to be used.
HRESULT CheckZipArchive(std::u16string_view path) noexcept;
