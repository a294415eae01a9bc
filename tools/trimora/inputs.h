// The paths of the command line: each one checked and queued, or refused with a message that
// names it.
#pragma once

#include <string>

#include "tools/trimora/options.h"
#include "trimora/com_ptr.h"
#include "trimora/queue.h"

namespace trimora_cli {

struct InputEntry {
    std::string given;     // as on the command line, for the report
    std::string absolute;  // the file-system path the engine is given
    TrimoraDataType type = DataTypeUnsupported;
    INT64 size = -1;              // of a refused file, when known
    ComPtr<ITrimoraItem> item;    // set when queued
    std::string refusal;          // set when refused
};

// Checks the path and adds it to the queue, whose settings are complete by now. outputFolder is
// the absolute --output-dir (empty in the other modes).
InputEntry QueueInput(ITrimoraQueue* queue, const std::string& given, NamingMode mode, const std::string& outputFolder);

}  // namespace trimora_cli
