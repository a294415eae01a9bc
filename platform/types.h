// The ABI's basic types, for the platform layer: they are declared with the public interface.
#pragma once

#include "trimora/types.h"
