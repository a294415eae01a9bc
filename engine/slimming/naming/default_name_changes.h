// The rule pairs a queue uses when its settings name none.
#pragma once

#include "trimora/com_ptr.h"
#include "trimora/file_name_change.h"

// Each returns a new pair (one reference), none when memory runs out.

// Files found in folders: the original goes to the trash, the output rule is the default.
ComPtr<ITrimoraFileNameChanges> MakeDefaultFolderFileNameChanges() noexcept;
// Files extracted from archives: the original (a temporary copy) is deleted.
ComPtr<ITrimoraFileNameChanges> MakeDefaultArchivedFileNameChanges() noexcept;
// Folders themselves: two default rules.
ComPtr<ITrimoraFileNameChanges> MakeDefaultFolderNameChanges() noexcept;
// Pictures inside an unpacked Office package: the output takes the new type's extension beside
// the original, which stays for the document item to remove once nothing refers to it.
ComPtr<ITrimoraFileNameChanges> MakePackageImageNameChanges() noexcept;
