/*
 * Sends libjpeg's fatal errors back to the setjmp of the running step and translates them to a
 * Status, with InstallErrorManager called first to set the fields the rest relies on.
 */
#include "platform/imaging/jpeg_error.h"

#include <jerror.h>

namespace img::jpeg {

namespace {

// libjpeg's default would print and call exit(); this one returns to the setjmp.
[[noreturn]] void ExitToCaller(j_common_ptr cinfo)
{
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    std::longjmp(manager->jump, 1);
}

void DiscardMessage(j_common_ptr) {}

}  // namespace

jpeg_error_mgr* InstallErrorManager(ErrorManager& manager) noexcept
{
    jpeg_std_error(&manager.base);
    manager.base.error_exit = ExitToCaller;
    manager.base.output_message = DiscardMessage;
    // Cleared so that StatusOfError doesn't report a status left from earlier use.
    manager.raised = Status::Ok;
    return &manager.base;
}

void RaiseError(j_common_ptr cinfo, Status status) noexcept
{
    auto* manager = reinterpret_cast<ErrorManager*>(cinfo->err);
    manager->raised = status;
    std::longjmp(manager->jump, 1);
}

Status StatusOfError(const ErrorManager& manager) noexcept
{
    // A status from our own callback wins, since RaiseError sets no libjpeg message code.
    if (manager.raised != Status::Ok)
        return manager.raised;
    switch (manager.base.msg_code) {
    case JERR_BAD_PRECISION:
    case JERR_SOF_UNSUPPORTED:
    case JERR_NOT_COMPILED: return Status::Unsupported;
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE: return Status::OutOfMemory;
    case JERR_IMAGE_TOO_BIG: return Status::TooLarge;
    case JERR_NO_SOI:
    case JERR_INPUT_EMPTY: return Status::UnknownFormat;
    // Codes not listed count as damaged data.
    default: return Status::Corrupt;
    }
}

}  // namespace img::jpeg
