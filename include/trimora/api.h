// Marks the engine library's exported entry points: the C creators and the C++ program support.
#pragma once

#define TRIMORA_API extern "C" __attribute__((visibility("default")))
#define TRIMORA_CXX_API __attribute__((visibility("default")))
