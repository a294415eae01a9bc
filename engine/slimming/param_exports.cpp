// The exported creators of parameters and parameter lists, and the record kinds' class names.
#include "engine/slimming/trimora_param.h"
#include "engine/slimming/trimora_params.h"

// The address matters as well as the text: InitTrimoraParamRecord picks the kind by pointer alone,
// so a caller's own copy of a name gives the plain kind.
TRIMORA_API const char16_t* const TrimoraParam_ClassName = u"TrimoraParam";
TRIMORA_API const char16_t* const TrimoraParamForImage_ClassName = u"TrimoraParamForImage";
TRIMORA_API const char16_t* const TrimoraParamForDocument_ClassName = u"TrimoraParamForDocument";

// A failure writes NULL to *out; only a NULL out leaves nothing written.
TRIMORA_API HRESULT CreateTrimoraParam(ITrimoraParam** out, const TrimoraParam* record)
{
    if (!out)
        return E_INVALIDARG;
    ComPtr<ITrimoraParam> param;
    const HRESULT hr = NewTrimoraParam(record, param);
    *out = param.Detach();
    return hr;
}

// A NULL first gives an empty list.
TRIMORA_API HRESULT CreateTrimoraParams(ITrimoraParams** out, ITrimoraParam* first)
{
    if (!out)
        return E_INVALIDARG;
    ComPtr<ITrimoraParams> params;
    const HRESULT hr = NewTrimoraParams(first, params);
    *out = params.Detach();
    return hr;
}
