// The paths of the command line: each one checked and queued, or refused with a message that
// names it.
#pragma once

#include <string>

#include "tools/trimora/options.h"
#include "tools/trimora/paths.h"
#include "trimora/com_ptr.h"
#include "trimora/queue.h"

namespace trimora_cli {

struct InputEntry {
    std::string given;  // as on the command line, for the report
    std::string absolute;  // the file-system path the engine is given (with --in-place, links resolved)
    bool inPlace = false;
    TrimoraDataType type = DataTypeUnsupported;
    INT64 size = -1;  // of a refused file, when known
    ComPtr<ITrimoraItem> item;  // set when queued
    std::string refusal;  // set when refused
};

// How the command's paths are queued.
struct QueueRules {
    NamingMode mode = NamingMode::BesideOriginal;
    bool overwrite = false;
    bool recursive = false;  // folders with their whole tree
    std::string outputFolder;  // the absolute --output-dir (empty in the other modes)
    const FileIdentitySet* inputs = nullptr;  // every path of the command line
};

// Checks the path and adds it to the queue, whose settings are complete by now.
InputEntry QueueInput(ITrimoraQueue* queue, const std::string& given, const QueueRules& rules);

}  // namespace trimora_cli
