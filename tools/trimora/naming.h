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
// the same two rules, replacing whatever a settings file put there. The output rule is the
// mode's; it replaces an existing file only with overwrite (never in NamingMode::InPlace, whose
// rule replaces the original alone). The original's rule changes nothing, except in
// NamingMode::InPlace: there it deletes the original, which the engine does only once a result
// under another name (a new type's) is in place, and never when the result is the original.
// outputFolder is absolute and used by NamingMode::OutputFolder only.
HRESULT InstallNaming(ITrimoraQueue* queue, NamingMode mode, bool overwrite, const std::u16string& outputFolder);

// An in-place pair whose result always takes the original's own name and whose original's rule
// changes nothing: for items that must keep their name (and so their type).
ComPtr<ITrimoraFileNameChanges> KeepNamePair();

}  // namespace trimora_cli
