/*
 * Holds the geometry and text keys of the settings pages as compile-time tables: one control array
 * per page, and a table of layouts that point into those arrays. LayoutOf picks a layout by the
 * numeric value of its SheetPage, so the order of that table has to follow the enum. Callers get a
 * reference to static data, which stays valid for the whole run.
 */
#include "app/core/settings_sheet/page_layouts.h"

#include <array>

namespace trimora_app {

namespace {

using namespace page_ids;
using K = ControlKind;
constexpr int32_t S = kStaticControlId;

// A check box and the edit on its row share a centre line: the prefix box at y 62 with height 10
// and its edit at y 60 with height 14 both centre on 67. Move the two together.
constexpr auto kFileNameControls = std::to_array<PageControl>({
    {K::Label, S, "file_names_intro", {7, 7, 199, 8}},
    {K::CheckBox, kReplaceOriginal, "file_names_replace_original", {18, 24, 122, 10}},
    {K::CheckBox, kAllowOverwrite, "file_names_allow_overwrite", {167, 24, 118, 10}},
    {K::Label, S, "file_names_affix_intro", {18, 45, 195, 8}},
    {K::CheckBox, kUsePrefix, "file_names_prefix", {34, 62, 104, 10}},
    {K::Edit, kPrefix, "", {145, 60, 65, 14}},
    {K::CheckBox, kUseSuffix, "file_names_suffix", {34, 76, 89, 10}},
    {K::Edit, kSuffix, "", {145, 74, 65, 14}},
    {K::Label, S, "file_names_move_intro", {18, 98, 144, 8}},
    {K::FolderEdit, kOriginalFolder, "", {165, 94, 165, 14}},
    {K::CheckBox, kDeleteOriginal, "file_names_delete_original", {165, 112, 75, 10}},
    {K::CheckBox, kRecycleOriginal, "file_names_recycle_original", {247, 112, 62, 10}},
    {K::Label, S, "file_names_output_folder_intro", {18, 129, 126, 8}},
    {K::FolderEdit, kOutputFolder, "", {165, 127, 165, 14}},
});

constexpr auto kTargetTypeControls = std::to_array<PageControl>({
    {K::Label, S, "target_types_intro", {7, 7, 146, 8}},
    {K::Label, S, "target_types_hint", {20, 19, 204, 8}},
    {K::CheckList, kConversionList, "", {7, 33, 302, 124}},
});

constexpr auto kImageControls = std::to_array<PageControl>({
    {K::Label, S, "images_intro", {7, 7, 194, 8}},
    {K::CheckBox, kResize, "images_resize", {7, 28, 86, 10}},
    {K::CheckBox, kKeepAspect, "images_keep_aspect", {19, 45, 83, 10}},
    {K::Label, S, "images_size_preset", {19, 75, 36, 8}},
    {K::DropDownList, kSizePreset, "", {62, 73, 120, 30}},
    {K::CheckBox, kEnterSize, "images_enter_size", {35, 93, 70, 10}},
    {K::Label, S, "images_width", {110, 94, 9, 8}},
    {K::NumberEdit, kWidth, "", {122, 92, 40, 14}},
    {K::Label, S, "images_height", {170, 94, 14, 8}},
    {K::NumberEdit, kHeight, "", {187, 92, 40, 14}},
});

constexpr auto kAddinControls = std::to_array<PageControl>({
    {K::CheckBox, kUseAddin, "addin_use", {21, 22, 99, 10}},
    {K::Label, S, "addin_description", {32, 37, 256, 23}},
    {K::Label, S, "addin_quality", {21, 89, 40, 8}},
    {K::DropDownList, kAddinQuality, "", {69, 87, 56, 30}},
    {K::Label, S, "addin_versions", {21, 126, 212, 8}},
});

// Rows stand in SheetPage order because LayoutOf uses the enum value as the index: Images is 2 and
// finds the row of dialog 316. A page inserted in the enum needs its row at the same position, as
// the lookup has no range check.
constexpr std::array<PageLayout, 4> kLayouts{{
    {SheetPage::FileNames, 314, "page_file_names", 337, 165, kFileNameControls},
    {SheetPage::TargetTypes, 317, "page_target_types", 316, 183, kTargetTypeControls},
    {SheetPage::Images, 316, "page_images", 316, 163, kImageControls},
    {SheetPage::Addin, 325, "page_addin", 316, 183, kAddinControls},
}};

}  // namespace

const PageLayout& LayoutOf(SheetPage page) noexcept { return kLayouts[static_cast<size_t>(page)]; }

}  // namespace trimora_app
