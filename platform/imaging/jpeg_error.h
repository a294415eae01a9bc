// The libjpeg error manager of the imaging layer: fatal errors longjmp back to the C-style
// function that set the jump, messages go nowhere, and the error code maps onto a Status.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "platform/imaging/raster.h"

namespace img::jpeg {

// The first member is libjpeg's own manager, so a j_common_ptr's err can be cast back to it.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    // A status chosen by our own callbacks before they raise an error (the scan cap);
    // Ok when libjpeg raised it.
    Status raised = Status::Ok;
};

// Fills the manager and returns libjpeg's view of it, for cinfo.err.
jpeg_error_mgr* InstallErrorManager(ErrorManager& manager) noexcept;

// Raises a fatal error with the given status from one of our callbacks.
[[noreturn]] void RaiseError(j_common_ptr cinfo, Status status) noexcept;

// The status of the error that ended a libjpeg call.
Status StatusOfError(const ErrorManager& manager) noexcept;

}  // namespace img::jpeg
