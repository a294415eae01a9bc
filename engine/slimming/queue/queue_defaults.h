// The parameter list a queue hands out when asked for a default it does not hold (the default
// rule pairs are in default_name_changes.h). Made on request, never stored; NULL when it cannot
// be made.
#pragma once

#include "trimora/com_ptr.h"
#include "trimora/param.h"

// One image record (the category, ParamFlagTargetSize) for images inside documents.
ComPtr<ITrimoraParams> NewDefaultDocumentParams() noexcept;
