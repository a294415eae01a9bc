// The step that slims one file, replaceable by tests so that per-file processing can be
// exercised with files whose result the test decides.
#pragma once

#include <functional>

#include "trimora/data_types.h"
#include "trimora/param.h"

using SlimStep = std::function<HRESULT(const char16_t* source, const char16_t* destination, const TrimoraParam* record,
                                       TrimoraDataType* newType, const CancelFlag* cancel)>;

// Installs a step used by ITrimoraUtil::SlimFile in place of the image and PDF passes; an empty
// function restores them. Returns the one it replaces. Not for production code.
// newType is NULL when the step stands for the PDF pass, which decides no output type.
SlimStep SetSlimStepForTests(SlimStep step);
