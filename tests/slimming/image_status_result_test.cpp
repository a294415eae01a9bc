// The result codes of image statuses: a cancelled operation is E_ABORT and memory E_OUTOFMEMORY
// whatever code the caller gives to refused data.
#include "engine/slimming/image_status_result.h"

#include <gtest/gtest.h>

namespace {

struct StatusRow {
    img::Status status;
    HRESULT byDefault;
    HRESULT forWriteCheck;  // the result check passes TRIMORA_E_FILE_WRITE for refused data
};

TEST(ImageStatusResult, EveryStatusHasOneCode)
{
    const StatusRow rows[] = {
        {.status = img::Status::Ok, .byDefault = S_OK, .forWriteCheck = S_OK},
        {.status = img::Status::Cancelled, .byDefault = E_ABORT, .forWriteCheck = E_ABORT},
        {.status = img::Status::OutOfMemory, .byDefault = E_OUTOFMEMORY, .forWriteCheck = E_OUTOFMEMORY},
        {.status = img::Status::InvalidArgument, .byDefault = E_FAIL, .forWriteCheck = TRIMORA_E_FILE_WRITE},
        {.status = img::Status::UnknownFormat, .byDefault = E_FAIL, .forWriteCheck = TRIMORA_E_FILE_WRITE},
        {.status = img::Status::Corrupt, .byDefault = E_FAIL, .forWriteCheck = TRIMORA_E_FILE_WRITE},
        {.status = img::Status::TooLarge, .byDefault = E_FAIL, .forWriteCheck = TRIMORA_E_FILE_WRITE},
        {.status = img::Status::Unsupported, .byDefault = E_FAIL, .forWriteCheck = TRIMORA_E_FILE_WRITE},
        {.status = img::Status::Failed, .byDefault = E_FAIL, .forWriteCheck = TRIMORA_E_FILE_WRITE},
    };
    for (const StatusRow& row : rows) {
        EXPECT_EQ(ResultOfImageStatus(row.status), row.byDefault) << img::StatusText(row.status);
        EXPECT_EQ(ResultOfImageStatus(row.status, TRIMORA_E_FILE_WRITE), row.forWriteCheck)
            << img::StatusText(row.status);
    }
}

}  // namespace
