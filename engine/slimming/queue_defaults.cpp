#include "engine/slimming/queue_defaults.h"

// Interim: the parameter and naming objects are not in this tree yet, so no default can be
// made; callers see "none".
ComPtr<ITrimoraParams> NewDefaultDocumentParams() noexcept { return nullptr; }
ComPtr<ITrimoraFileNameChanges> NewDefaultRecyclePair() noexcept { return nullptr; }
ComPtr<ITrimoraFileNameChanges> NewDefaultDeletePair() noexcept { return nullptr; }
ComPtr<ITrimoraFileNameChanges> NewDefaultFolderPair() noexcept { return nullptr; }
