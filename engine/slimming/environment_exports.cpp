// The exported getter of the environment object.
#include "engine/slimming/trimora_environment.h"

TRIMORA_API ITrimoraEnvironment* GetTrimoraEnvironment() { return &TheTrimoraEnvironment(); }
