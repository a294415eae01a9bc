/*
 * Turns file errors into result codes through one switch: errno values are first mapped to
 * FsError, and write errors are checked for a full disk before that.
 */
#include "platform/fs_result.h"

#include <cerrno>

namespace plat {

HRESULT ResultOfFsError(FsError error, HRESULT otherFailure) noexcept
{
    switch (error) {
    case FsError::Ok: return S_OK;
    case FsError::AccessDenied: return E_ACCESSDENIED;
    case FsError::TooLong: return E_FILENAME_EXCED_RANGE;
    case FsError::Exists: return TRIMORA_E_NO_OVERWRITE;
    case FsError::Changed: return TRIMORA_E_ORIGINAL_CHANGED;
    // These leave the switch for the caller's own code, as would a value outside the enumeration.
    case FsError::NotFound:
    case FsError::CrossDevice:
    case FsError::Other: break;
    }
    return otherFailure;
}

HRESULT ResultOfErrno(int error, HRESULT otherFailure) noexcept
{
    return ResultOfFsError(FsErrorFromErrno(error), otherFailure);
}

HRESULT ResultOfWriteErrno(int error, HRESULT otherFailure) noexcept
{
    return error == ENOSPC || error == EDQUOT ? STG_E_MEDIUMFULL : ResultOfErrno(error, otherFailure);
}

}  // namespace plat
