// The names of the results: the rule pairs trimora hands to the queue for each naming mode.
#pragma once

#include <string>

#include "tools/trimora/options.h"
#include "trimora/com_ptr.h"
#include "trimora/file_name_change.h"
#include "trimora/queue.h"

namespace trimora_cli {

inline constexpr char16_t kResultSuffix[] = u".trimmed";

// Sets every rule pair of the queue, replacing whatever a settings file put there:
// - files and archives given directly, and the files of folders: the mode's pair. Its output
//   rule replaces an existing file only with overwrite (never in NamingMode::InPlace, whose rule
//   replaces the original alone). Its original's rule changes nothing, except in
//   NamingMode::InPlace: there it deletes the original, which the engine does only once a result
//   under another name (a new type's) is in place, and never when the result is the original;
// - folders given directly: the folder itself is the output (its files' results go beside them),
//   or in NamingMode::OutputFolder the folder of its name in outputFolder, below which its tree
//   is mirrored; a folder itself is never renamed, moved or removed;
// - sub-folders: kept as they are;
// - the files of an archive, slimmed inside its private work folder before it is packed again:
//   the result takes the new type's name and the unpacked original is removed.
// outputFolder is absolute and used by NamingMode::OutputFolder only.
HRESULT InstallNaming(ITrimoraQueue* queue, NamingMode mode, bool overwrite, const std::u16string& outputFolder);

// Puts a record first in the queue's file list that makes a folder's output a folder (the
// layout InstallNaming describes), in place of any folder record a settings file brought.
HRESULT InstallFolderRecord(ITrimoraQueue* queue);

// An in-place pair whose result always takes the original's own name and whose original's rule
// changes nothing: for items that must keep their name (and so their type).
ComPtr<ITrimoraFileNameChanges> KeepNamePair();

}  // namespace trimora_cli
