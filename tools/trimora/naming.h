// The names of the results: the rule pairs trimora hands to the queue for each naming mode.
#pragma once

#include <string>

#include "tools/trimora/options.h"
#include "trimora/com_ptr.h"
#include "trimora/file_name_change.h"
#include "trimora/queue.h"

namespace trimora_cli {

inline constexpr char16_t kResultSuffix[] = u".trimmed";

// Sets the mode's rule pair on the queue's file slot and folder slot, as two pair objects over
// the same two rules, replacing whatever a settings file put there. The original's rule never
// changes anything; the output rule is the mode's. outputFolder is absolute and used by
// NamingMode::OutputFolder only, whose rule never replaces an existing file.
HRESULT InstallNaming(ITrimoraQueue* queue, NamingMode mode, const std::u16string& outputFolder);

}  // namespace trimora_cli
