// Marks the engine library's exported C entry points.
#pragma once

#define TRIMORA_API extern "C" __attribute__((visibility("default")))
