/*
 * Builds the default settings from one table and can put them on a queue. Each table row becomes
 * one parameter, which is passed to the lists named by its mask; two name pairs are then made from
 * one shared couple of rules. The build gives all or nothing, and the queue is touched only after
 * it has succeeded. The list of all conversions goes to the caller, not to the queue.
 */
#include "engine/slimming/settings/default_settings.h"

#include "engine/slimming/naming/file_name_change.h"
#include "engine/slimming/naming/file_name_change_pair.h"
#include "engine/slimming/params/param.h"
#include "engine/slimming/params/param_list.h"

namespace {

// Goes into every record, whatever its kind.
constexpr int32_t kDefaultMinRate = 5;

// Single bits, so that a row can be in several lists: InFile | InAll is 3, and 3 & InDocument is
// 0, which keeps that row out of the document list.
enum ListMask : unsigned { InFile = 1, InAll = 2, InDocument = 4 };

// Decides which record structure MakeParam fills.
enum class Kind { Plain, Image, Document };

struct DefaultRecord {
    Kind kind;
    TrimoraDataType target;
    TrimoraDataType newType;  // 0: the record's own type (stored so by the parameter)
    DWORD quality;
    unsigned lists;
};

// In list order: each list holds its records in the order they appear here.
constexpr DefaultRecord kDefaultRecords[] = {
    {Kind::Plain, 0, 0, DefaultSettingsQuality, InFile},  // the quality carrier
    {Kind::Image, DataTypeJpeg, 0, 0, InFile | InAll},
    {Kind::Image, DataTypeBmp, DataTypeJpeg, 0, InDocument},
    {Kind::Image, DataTypeBmp, DataTypePng, 0, InFile | InAll},
    {Kind::Image, DataTypePng, DataTypeJpeg, 0, InFile | InAll},
    {Kind::Image, DataTypePng, 0, 0, InFile | InAll},
    {Kind::Image, DataTypeImageCategory, 0, 0, InDocument},
    {Kind::Document, DataTypePdf, 0, 0, InFile | InAll},
    {Kind::Plain, DataTypeZip, 0, 0, InFile | InAll},
    {Kind::Document, DataTypeDocx, 0, 0, InFile | InAll},
    {Kind::Document, DataTypeXlsx, 0, 0, InFile | InAll},
    {Kind::Document, DataTypePptx, 0, 0, InFile | InAll},
};

// Fills the shared prefix; the kind's extra fields stay 0.
void FillCommon(TrimoraParam& record, const DefaultRecord& entry)
{
    record.TargetDataType = entry.target;
    record.NewDataType = entry.newType;
    record.TrimoraMinRate = kDefaultMinRate;
    record.NewQuality = entry.quality;
}

HRESULT MakeParam(const DefaultRecord& entry, ComPtr<ITrimoraParam>& out) noexcept
{
    switch (entry.kind) {
    case Kind::Image: {
        TrimoraParamForImage record;
        InitImageParamRecord(&record);
        FillCommon(record, entry);
        return NewTrimoraParam(&record, out);
    }
    case Kind::Document: {
        TrimoraParamForDocument record;
        InitDocumentParamRecord(&record);
        FillCommon(record, entry);
        return NewTrimoraParam(&record, out);
    }
    case Kind::Plain: break;
    }
    // Without an Init call for this kind, the record is zeroed and gets its size and class name by
    // hand.
    TrimoraParam record{};
    record.cbSize = sizeof(TrimoraParam);
    record.ClassName = TrimoraParam_ClassName;
    FillCommon(record, entry);
    return NewTrimoraParam(&record, out);
}

HRESULT AddIf(bool wanted, ITrimoraParams* list, ITrimoraParam* param) noexcept
{
    // An unwanted list counts as success, so the caller can test all three results in one
    // condition.
    return wanted ? list->Add(param) : S_OK;
}

// The twelve rows give ten file parameters, nine conversions (the same ones without the quality
// carrier) and two document parameters. A BMP thus becomes a PNG as a file but a JPEG inside a
// document.
HRESULT BuildLists(DefaultSettings& out) noexcept
{
    if (FAILED(NewTrimoraParams(nullptr, out.fileParams)) || FAILED(NewTrimoraParams(nullptr, out.allConversions)) ||
        FAILED(NewTrimoraParams(nullptr, out.documentParams)))
        return E_OUTOFMEMORY;
    for (const DefaultRecord& entry : kDefaultRecords) {
        ComPtr<ITrimoraParam> param;
        if (const HRESULT hr = MakeParam(entry, param); FAILED(hr))
            return hr;
        if (FAILED(AddIf(entry.lists & InFile, out.fileParams.Get(), param.Get())) ||
            FAILED(AddIf(entry.lists & InAll, out.allConversions.Get(), param.Get())) ||
            FAILED(AddIf(entry.lists & InDocument, out.documentParams.Get(), param.Get())))
            return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT BuildPairs(DefaultSettings& out) noexcept
{
    // The original keeps its name and place; the output takes the new type's extension beside
    // it, replacing an existing file.
    const ComPtr<ITrimoraFileNameChange> original = NewDefaultFileNameChange(0);
    FileNameChangeFields outputFields;
    outputFields.isOverwrite = true;
    outputFields.newExtNameType = 1;
    const ComPtr<ITrimoraFileNameChange> output = NewFileNameChange(std::move(outputFields));
    // The makers report failure by a null pointer only, so it is turned into a result code here.
    if (!original || !output)
        return E_OUTOFMEMORY;
    // Files and folders each get their own pair, built on the same two rules.
    out.fileNameChanges = NewFileNameChanges(original.Get(), output.Get());
    out.folderNameChanges = NewFileNameChanges(original.Get(), output.Get());
    return out.fileNameChanges && out.folderNameChanges ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

HRESULT BuildDefaultSettings(DefaultSettings& out) noexcept
{
    out = DefaultSettings{};
    HRESULT hr = BuildLists(out);
    if (SUCCEEDED(hr))
        hr = BuildPairs(out);
    // A failure at a later row leaves the lists partly filled, so they are dropped and the caller
    // sees no half-built settings.
    if (FAILED(hr))
        out = DefaultSettings{};
    return hr;
}

HRESULT ApplyDefaultSettings(ITrimoraQueue* queue, ITrimoraParams** allConversions) noexcept
{
    // Cleared before anything can fail, so that the caller finds null after an error and not an
    // old pointer.
    if (allConversions)
        *allConversions = nullptr;
    DefaultSettings defaults;
    if (const HRESULT hr = BuildDefaultSettings(defaults); FAILED(hr))
        return hr;
    // Without a queue, only the list of conversions is handed out. With one, the slots for files
    // inside folders and the archive name pairs keep what they had.
    if (queue) {
        queue->SetTrimoraParams(defaults.fileParams.Get());
        queue->SetDocumentTrimoraParams(defaults.documentParams.Get());
        queue->SetFileNameChanges(defaults.fileNameChanges.Get());
        queue->SetFolderNameChanges(defaults.folderNameChanges.Get());
    }
    // Detach gives the reference to the caller, who must release it; when no pointer was passed,
    // the list goes with the local settings.
    if (allConversions)
        *allConversions = defaults.allConversions.Detach();
    return S_OK;
}
