// The check a repacked archive passes before it is put in place of anything: it opens, and
// every entry of its directory reads back whole, with its declared size and CRC-32, read by
// minizip, and its end record is followed by exactly the comment it states (minizip is shown the
// archive without a comment too long for its search of the end record).
#pragma once

#include <string_view>

#include "platform/types.h"

// S_OK, or E_FAIL naming nothing more: the archive is not to be used.
HRESULT CheckZipArchive(std::u16string_view path) noexcept;
