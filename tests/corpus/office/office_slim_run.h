// One corpus package slimmed as the only item of a queue with the environment's default
// settings, its output written into a folder of the test's own.
#pragma once

#include <string>
#include <vector>

#include "trimora/result_codes.h"

namespace officecorpus {

struct SlimRun {
    bool created = false;  // the queue made an Office document item for the path
    DWORD status = 0;
    HRESULT code = S_OK;
    INT64 inputSize = -1;
    INT64 outputSize = -1;
    std::string output;  // the output's path
    std::vector<std::string> slimmedPictures;  // what the pictures that ended Done were written as
};

SlimRun SlimAsQueueItem(const std::string& path, const std::string& outputFolder);

// "Done", "AlreadySlimmed", ... or the number.
std::string StatusName(DWORD status);
// "0x800412C0".
std::string HexCode(HRESULT code);

}  // namespace officecorpus
