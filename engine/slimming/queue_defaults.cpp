#include "engine/slimming/queue_defaults.h"

ComPtr<ITrimoraParams> NewDefaultDocumentParams() noexcept
{
    TrimoraParamForImage record;
    InitImageParamRecord(&record);
    record.Flags = ParamFlagTargetSize;
    ComPtr<ITrimoraParam> param;
    if (FAILED(CreateTrimoraParam(param.Put(), &record)))
        return nullptr;
    ComPtr<ITrimoraParams> list;
    if (FAILED(CreateTrimoraParams(list.Put(), param.Get())))
        return nullptr;
    return list;
}

// Interim: the naming rules are not in this tree yet, so no default pair can be made;
// callers see "none".
ComPtr<ITrimoraFileNameChanges> NewDefaultRecyclePair() noexcept { return nullptr; }
ComPtr<ITrimoraFileNameChanges> NewDefaultDeletePair() noexcept { return nullptr; }
ComPtr<ITrimoraFileNameChanges> NewDefaultFolderPair() noexcept { return nullptr; }
