// One quality applied to parameter lists: records whose output is an image or a PDF become new
// copies carrying the quality; records producing folders, archives or Office documents are
// shared unchanged, because the quality means nothing to them.
#include <algorithm>
#include <cstring>

#include "engine/foundation/guarded_call.h"
#include "engine/slimming/params/param.h"
#include "engine/slimming/params/param_list.h"
#include "trimora/environment.h"
#include "trimora/result_codes.h"

namespace {

constexpr int32_t kHighestQuality = 100;

bool KeepsQualityOut(ITrimoraParam* param) { return (param->GetNewDataType(0) & DataTypeContainerCategory) != 0; }

// A copy of param's record with NewQuality = quality, appended to list.
HRESULT AppendRequalified(ITrimoraParams* list, ITrimoraParam* param, int32_t quality)
{
    const TrimoraParam* record = param->GetRecord(0);
    if (!record)
        return E_FAIL;
    TrimoraParamRecordStorage copy;
    std::memset(static_cast<void*>(&copy), 0, sizeof(copy));
    std::memcpy(static_cast<void*>(&copy), record, std::min<size_t>(record->cbSize, sizeof(copy)));
    copy.base.NewQuality = static_cast<DWORD>(quality);
    return list->AddNew(&copy.base, nullptr);
}

// out receives the new list only when at least one record was copied; copied counts them.
HRESULT Requalify(ITrimoraParams* source, int32_t quality, ComPtr<ITrimoraParams>& out, int32_t& copied) noexcept
{
    out.Reset();
    copied = 0;
    ComPtr<ITrimoraParams> list;
    if (const HRESULT hr = NewTrimoraParams(nullptr, list); FAILED(hr))
        return hr;
    const int32_t count = source->GetCount();
    for (int32_t i = 0; i < count; ++i) {
        ComPtr<ITrimoraParam> param(source->GetItem(i));
        if (!param)
            continue;
        HRESULT hr = S_OK;
        if (KeepsQualityOut(param.Get())) {
            hr = list->Add(param.Get());
        } else {
            hr = AppendRequalified(list.Get(), param.Get(), quality);
            ++copied;
        }
        if (FAILED(hr)) {
            copied = 0;
            return hr;
        }
    }
    if (copied > 0)
        out = std::move(list);
    return S_OK;
}

// The file list with its quality carrier replaced by a new last one holding quality.
HRESULT RequalifyFileList(ITrimoraParams* source, int32_t quality, ComPtr<ITrimoraParams>& out) noexcept
{
    int32_t copied = 0;
    if (source) {
        if (const HRESULT hr = Requalify(source, quality, out, copied); FAILED(hr))
            return hr;
    }
    if (!out) {
        if (const HRESULT hr = NewTrimoraParams(nullptr, out); FAILED(hr))
            return hr;
        out->AddFrom(source, 0);
    }
    if (ITrimoraParam* carrier = out->FindByType(0, false))
        out->Remove(carrier, 0);
    TrimoraParam record{};
    record.cbSize = sizeof(TrimoraParam);
    record.ClassName = TrimoraParam_ClassName;
    record.NewQuality = static_cast<DWORD>(quality);
    const HRESULT hr = out->AddNew(&record, nullptr);
    if (FAILED(hr))
        out.Reset();
    return hr;
}

// Replaces a list through set when re-qualifying it gives a new one.
template <class Set>
HRESULT ReplaceRequalified(ITrimoraParams* source, int32_t quality, Set set) noexcept
{
    if (!source)
        return S_OK;
    ComPtr<ITrimoraParams> list;
    int32_t copied = 0;
    if (const HRESULT hr = Requalify(source, quality, list, copied); FAILED(hr))
        return hr;
    if (list)
        set(list.Get());
    return S_OK;
}

HRESULT ApplyQuality(ITrimoraQueue* queue, int32_t quality) noexcept
{
    ComPtr<ITrimoraParams> fileParams;
    queue->GetFileParams(fileParams.Put(), nullptr, nullptr);
    ComPtr<ITrimoraParams> newFileParams;
    if (const HRESULT hr = RequalifyFileList(fileParams.Get(), quality, newFileParams); FAILED(hr))
        return hr;
    queue->SetTrimoraParams(newFileParams.Get());

    ComPtr<ITrimoraParams> folderFileParams;
    queue->GetFolderFileParams(folderFileParams.Put(), nullptr, nullptr, true);
    if (const HRESULT hr = ReplaceRequalified(folderFileParams.Get(), quality,
                                              [&](ITrimoraParams* list) { queue->SetFolderFileTrimoraParams(list); });
        FAILED(hr))
        return hr;

    ComPtr<ITrimoraParams> documentParams;
    queue->GetDocumentParams(documentParams.Put(), true);
    return ReplaceRequalified(documentParams.Get(), quality,
                              [&](ITrimoraParams* list) { queue->SetDocumentTrimoraParams(list); });
}

}  // namespace

TRIMORA_API int32_t RequalifyTrimoraParams(ITrimoraParams* source, int32_t quality, ITrimoraParams** out)
{
    if (out)
        *out = nullptr;
    if (!source)
        return -1;
    return GuardedCall(0, [&]() -> int32_t {
        ComPtr<ITrimoraParams> list;
        int32_t copied = 0;
        if (FAILED(Requalify(source, quality, list, copied)))
            return 0;
        if (out)
            *out = list.Detach();
        return copied;
    });
}

TRIMORA_API HRESULT ApplyTrimoraQuality(ITrimoraQueue* queue, int32_t quality)
{
    if (!queue || quality < 0 || quality > kHighestQuality)
        return E_INVALIDARG;
    return GuardedCall([&] { return ApplyQuality(queue, quality); });
}
