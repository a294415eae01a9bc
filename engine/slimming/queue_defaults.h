// The settings a queue hands out when asked for a default it does not hold. They are made
// on request and never stored in the queue. NULL when they cannot be made.
#pragma once

#include "trimora/com_ptr.h"
#include "trimora/file_name_change.h"
#include "trimora/param.h"

// One image record (the category, ParamFlagTargetSize) for images inside documents.
ComPtr<ITrimoraParams> NewDefaultDocumentParams() noexcept;
// Files inside folders: the original is recycled; the output rule is the default one.
ComPtr<ITrimoraFileNameChanges> NewDefaultRecyclePair() noexcept;
// Files inside archives: the original is deleted; the output rule is the default one.
ComPtr<ITrimoraFileNameChanges> NewDefaultDeletePair() noexcept;
// Two default rules.
ComPtr<ITrimoraFileNameChanges> NewDefaultFolderPair() noexcept;
