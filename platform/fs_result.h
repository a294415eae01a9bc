// The result code of a file error: the one mapping, for the engine and for the mail client.
#pragma once

#include "platform/fs.h"
#include "trimora/result_codes.h"

namespace plat {

// S_OK, E_ACCESSDENIED, E_FILENAME_EXCED_RANGE for a name too long for the file system,
// TRIMORA_E_NO_OVERWRITE for a target that is there and was not replaced,
// TRIMORA_E_ORIGINAL_CHANGED for a file that is no longer the one that was read; otherFailure
// (E_FAIL unless the caller names its own, as a writer's TRIMORA_E_FILE_WRITE or a reader's
// E_INVALIDARG for a path that names no readable file) for a missing path, another file system
// and the rest.
HRESULT ResultOfFsError(FsError error, HRESULT otherFailure = E_FAIL) noexcept;
// The same for an errno value.
HRESULT ResultOfErrno(int error, HRESULT otherFailure = E_FAIL) noexcept;
// The same for the errno of a write, where a file system without room (ENOSPC, EDQUOT) is said
// as a storage says it, STG_E_MEDIUMFULL, so that the caller can tell the user why.
HRESULT ResultOfWriteErrno(int error, HRESULT otherFailure = E_FAIL) noexcept;

}  // namespace plat
