/*
 * Sorts imaging statuses into success, cancellation, memory shortage and the caller's refusal
 * code.
 */
#include "engine/slimming/image_status_result.h"

HRESULT ResultOfImageStatus(img::Status status, HRESULT refused) noexcept
{
    // Without a default label, compilers can warn about an unhandled new status.
    switch (status) {
    case img::Status::Ok: return S_OK;
    case img::Status::Cancelled: return E_ABORT;
    case img::Status::OutOfMemory: return E_OUTOFMEMORY;
    case img::Status::InvalidArgument:
    case img::Status::UnknownFormat:
    case img::Status::Corrupt:
    case img::Status::TooLarge:
    case img::Status::Unsupported:
    case img::Status::Failed: break;
    }
    return refused;
}
