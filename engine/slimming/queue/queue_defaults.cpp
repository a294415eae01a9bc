/*
 * Wraps an initialised image record in a parameter object and that in a new list, giving NULL at
 * the first failed step.
 */
#include "engine/slimming/queue/queue_defaults.h"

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
