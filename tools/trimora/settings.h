// The queue's settings for one run: the environment's defaults or a settings file, then the
// command's overrides, then the command's naming (which always replaces the file's pairs).
#pragma once

#include <string>

#include "tools/trimora/options.h"
#include "trimora/queue.h"

namespace trimora_cli {

// Empty on success, else why the settings could not be made (nothing has been processed).
// outputFolder is the absolute --output-dir, empty in the other modes.
std::string PrepareSettings(ITrimoraQueue* queue, const CommandOptions& options, const std::string& outputFolder);

// Every image record of the queue's file list gets the target box; the list is replaced by a new
// one holding copies of those records and the other parameters as they are.
HRESULT ApplyMaxSize(ITrimoraQueue* queue, const MaxSize& size);

}  // namespace trimora_cli
