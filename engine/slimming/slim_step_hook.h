// The slimming engine's side of the test seam for the slimming step.
#pragma once

#include "engine/slimming/slim_step.h"

// A copy of the installed step (empty when none), so that a step replaced meanwhile stays
// alive for the call in progress. May throw std::bad_alloc.
SlimStep CurrentSlimStep();
