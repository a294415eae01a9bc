/*
 * Builds the settings of a queue in layers, each step working on what the earlier ones left:
 * defaults, settings file, quality, image size, then output names and folder layout.
 * PrepareSettings runs the steps in that order and stops at the first failure with a message. The
 * queue then keeps the layers already applied, so its settings are incomplete.
 */
#include "tools/trimora/settings.h"

#include <cstdio>
#include <cstring>

#include "tools/trimora/naming.h"
#include "tools/trimora/paths.h"
#include "tools/trimora/text.h"
#include "trimora/environment.h"
#include "trimora/result_codes.h"

namespace trimora_cli {

namespace {

// The quality used when the file list has no quality carrier.
constexpr int32_t kDefaultQuality = 35;

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(hr));
    return text;
}

// The quality carrier's quality (the record for type 0 exactly), else the default.
int32_t CurrentQuality(ITrimoraQueue* queue)
{
    // Holds the list while the plain pointers obtained from it are in use; the quality is copied
    // out before the list is released. A null at any step leads to the default.
    ComPtr<ITrimoraParams> list;
    queue->GetFileParams(list.Put(), nullptr, nullptr);
    ITrimoraParam* carrier = list ? list->FindByType(0, false) : nullptr;
    const TrimoraParam* record = carrier ? carrier->GetRecord(0) : nullptr;
    return record ? static_cast<int32_t>(record->NewQuality) : kDefaultQuality;
}

// The file is opened by its absolute path, but messages name it as the user gave it. Empty means
// success.
std::string LoadSettingsFile(ITrimoraQueue* queue, const std::string& file)
{
    const std::string absolute = MakeAbsolute(file);
    const HRESULT hr = LoadTrimoraQueueSettings(queue, FromFsBytes(absolute).c_str());
    if (SUCCEEDED(hr))
        return {};
    if (hr == TRIMORA_E_NOT_FOUND)
        return "settings file " + file + " holds no queue settings";
    return "cannot load settings file " + file + " (it is missing, unreadable or not a settings file; " + Hex(hr) + ")";
}

}  // namespace

HRESULT ApplyMaxSize(ITrimoraQueue* queue, const MaxSize& size)
{
    ComPtr<ITrimoraParams> list;
    queue->GetFileParams(list.Put(), nullptr, nullptr);
    // S_FALSE passes a FAILED test, so a queue without a file list is no error and PrepareSettings
    // goes on.
    if (!list)
        return S_FALSE;
    ComPtr<ITrimoraParams> resized;
    if (const HRESULT hr = CreateTrimoraParams(resized.Put(), nullptr); FAILED(hr))
        return hr;
    for (int32_t i = 0; i < list->GetCount(); ++i) {
        ITrimoraParam* param = list->GetItem(i);
        const TrimoraParam* record = param ? param->GetRecord(0) : nullptr;
        // A parameter without a record is left out of the new list.
        if (!record)
            continue;
        HRESULT hr = S_OK;
        // The record's own size tells its kind. It must match exactly, because the copy below
        // reads a whole TrimoraParamForImage from it.
        if (record->cbSize == sizeof(TrimoraParamForImage)) {  // the image kind
            TrimoraParamForImage copy;
            std::memcpy(static_cast<void*>(&copy), record, sizeof copy);
            copy.Flags |= ParamFlagTargetSize;
            copy.NewWidth = size.width;
            copy.NewHeight = size.height;
            hr = resized->AddNew(&copy, nullptr);
        } else {
            hr = resized->Add(param);
        }
        if (FAILED(hr))
            return hr;
    }
    // Handed over only once each parameter has been added, so a failure in the loop leaves the
    // queue with its former list.
    queue->SetTrimoraParams(resized.Get());
    return S_OK;
}

std::string PrepareSettings(ITrimoraQueue* queue, const CommandOptions& options, const std::string& outputFolder)
{
    ITrimoraEnvironment* environment = GetTrimoraEnvironment();
    if (!environment)
        return "the engine has no environment";
    // The defaults first: a settings file replaces only the slots it holds.
    if (const HRESULT hr = environment->CreateDefaultSettings(queue, nullptr); FAILED(hr))
        return "cannot make the default settings (" + Hex(hr) + ")";
    if (!options.settingsFile.empty()) {
        if (std::string error = LoadSettingsFile(queue, options.settingsFile); !error.empty())
            return error;
    }
    // Without a settings file every record carries the current quality, as at a first start.
    const int32_t quality = options.quality ? *options.quality : CurrentQuality(queue);
    // An explicit quality wins over everything, and 0 counts as given because the option is tested
    // for presence. With a settings file and no --quality the step is skipped, so the records keep
    // the qualities the file gave them, even if they differ.
    if (options.quality || options.settingsFile.empty()) {
        if (const HRESULT hr = ApplyTrimoraQuality(queue, quality); FAILED(hr))
            return "cannot apply quality " + std::to_string(quality) + " (" + Hex(hr) + ")";
    }
    // Comes after the quality, so the image records copied here already carry it.
    if (options.maxSize) {
        if (const HRESULT hr = ApplyMaxSize(queue, *options.maxSize); FAILED(hr))
            return "cannot apply the maximum size (" + Hex(hr) + ")";
    }
    // Must follow the loading of the settings file, or the names stored there would take the place
    // of the command's.
    if (const HRESULT hr = InstallNaming(queue, options.naming, options.overwrite, FromFsBytes(outputFolder));
        FAILED(hr))
        return "cannot set the output names (" + Hex(hr) + ")";
    if (const HRESULT hr = InstallFolderRecord(queue); FAILED(hr))
        return "cannot set the folder layout (" + Hex(hr) + ")";
    return {};
}

}  // namespace trimora_cli
