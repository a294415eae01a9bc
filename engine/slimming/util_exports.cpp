// The exported getter of the utility object.
#include "engine/slimming/trimora_util.h"

TRIMORA_API ITrimoraUtil* GetTrimoraUtil() { return &TheTrimoraUtil(); }
