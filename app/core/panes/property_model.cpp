#include "app/core/panes/property_model.h"

#include <array>
#include <cstdio>
#include <utility>

#include "app/core/display_text.h"
#include "app/core/main_view/list_texts.h"
#include "app/core/panes/property_groups.h"
#include "app/core/strings.h"
#include "trimora/program_support.h"
#include "trimora/util.h"

namespace trimora_app {

namespace {

// The type the item names its output by before a run has chosen one: a PDF stays a PDF, any
// other type becomes what the parameter makes of it.
TrimoraDataType NamingType(ITrimoraItem& item, ITrimoraParam& param)
{
    const TrimoraDataType type = item.GetDataType();
    return IsPdfDataType(type) ? type : param.GetNewDataType(type);
}

struct ComputedNames {
    std::u16string originalNew;
    std::u16string output;
};

// The names the rules give the item now, computed as the item computes its own: from its
// original name, into its output folder when it has one.
ComputedNames ComputeNames(ITrimoraItem& item, ITrimoraParam& param, ITrimoraFileNameChanges& pair)
{
    const std::u16string source = item.GetOriginalFileName();
    const std::u16string folder = item.GetOutputPath();
    if (source.empty())
        return {};
    ComPtr<IMemoryData> originalNew;
    ComPtr<IMemoryData> output;
    pair.MakeNames(source.c_str(), 0, folder.empty() ? nullptr : folder.c_str(), originalNew.Put(), output.Put(),
                   NamingType(item, param), false);
    ComputedNames names;
    trimora::TextOfName(originalNew.Get(), names.originalNew);
    trimora::TextOfName(output.Get(), names.output);
    return names;
}

// Only a ready item's output can still be chosen: a folder with the folder browser, anything
// else with a save dialog. Otherwise the name is shown read-only.
PropertyRow OutputRow(DWORD status, TrimoraDataType outputType, std::string name)
{
    if (status != StatusReady)
        return TextRow("prop_output_file", std::move(name), false);
    if (IsFolderDataType(outputType)) {
        PropertyRow row = TextRow("prop_output_folder", std::move(name), true);
        row.kind = PropertyKind::Folder;
        row.browse.emplace();
        row.browse->folderEditBox = true;
        row.browse->title = std::string(TextOf("prop_output_folder_title"));
        return row;
    }
    PropertyRow row = TextRow("prop_output_file", std::move(name), true);
    row.kind = PropertyKind::SaveFile;
    row.browse.emplace();
    row.browse->saveDialog = true;
    row.browse->overwritePrompt = true;
    return row;
}

PropertyGroup StateGroup(ITrimoraItem& item, DWORD status)
{
    PropertyGroup group = NamedGroup("prop_group_state");
    group.rows = {
        NumberRow("prop_status", status, false),
        TextRow("prop_result_code", ResultCodeText(item.GetResultCode()), false),
    };
    return group;
}

}  // namespace

std::string ResultCodeText(HRESULT result)
{
    std::array<char, 16> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%x", static_cast<unsigned>(static_cast<uint32_t>(result)));
    return buffer.data();
}

ItemProperties BuildItemProperties(ITrimoraItem& item)
{
    std::u16string output = item.GetOutputFileName();
    ComPtr<ITrimoraParam> param;
    ComPtr<ITrimoraFileNameChanges> pair;
    item.GetEffectiveSettings(param.Put(), pair.Put(), false);
    ComputedNames names;
    if (param && pair)
        names = ComputeNames(item, *param.Get(), *pair.Get());
    if (output.empty())
        output = names.output;

    // One reading of the status for both groups: the worker may change it meanwhile.
    const DWORD status = item.GetStatus();
    const TrimoraDataType type = item.GetDataType();
    PropertyGroup file = NamedGroup("prop_group_file");
    file.rows.push_back(TextRow("prop_data_type", TextOrEmpty(GetTrimoraUtil()->GetTypeDescription(type)), false));
    file.rows.push_back(TextRow("prop_file_name", DisplayText(item.GetOriginalFileName()), false));
    if (!names.originalNew.empty())
        file.rows.push_back(TextRow("prop_original_new_name", DisplayText(names.originalNew), false));
    file.rows.push_back(
        TextRow("prop_file_size", FormatFileSizeText(item.GetOriginalFileSize(), texts::kNoValue), false));
    // Without a parameter the item's own type says what its output is.
    const TrimoraDataType outputType = param ? param->GetNewDataType(type) : type;
    file.rows.push_back(OutputRow(status, outputType, DisplayText(output)));
    // An already slim file keeps no output: the size it holds is that of a refused candidate.
    const int64_t outputSize = status == StatusAlreadySlimmed ? -1 : item.GetOutputFileSize();
    file.rows.push_back(TextRow("prop_output_size", FormatFileSizeText(outputSize, texts::kNoValue), false));

    ItemProperties properties;
    properties.groups.push_back(StateGroup(item, status));
    properties.groups.push_back(std::move(file));
    if (param)
        if (const TrimoraParam* record = param->GetRecord(0))
            properties.groups.push_back(MakeParamGroup(*record));
    if (pair)
        properties.groups.push_back(MakeNameChangesGroup(*pair.Get()));
    return properties;
}

}  // namespace trimora_app
