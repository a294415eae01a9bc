/*
 * Edits the resize settings of the image records in the working parameter list. Activation shows
 * the first image record found; applying writes the same flags and size into each image record of
 * a new list and passes the other entries through. Records come in kinds of different length, told
 * apart by cbSize, so they are widened into the largest kind for reading and editing. The size has
 * two sources, typed sides and a preset, and typed sides win, which is why the edit methods switch
 * the enter-size box on and off.
 */
#include "app/core/settings_sheet/pages/image_page.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <optional>

#include "app/core/app_context.h"
#include "app/core/display_text.h"
#include "app/core/strings.h"

namespace trimora_app {

namespace {

// Both extended kinds hold the size as fields 11 and 12, at the same places; a plain record
// has none.
constexpr size_t kSizedRecordEnd = sizeof(TrimoraParamForDocument);

// Any record kind as the largest one, the fields past its own size 0.
TrimoraParamForImage FullCopy(const TrimoraParam& record) noexcept
{
    TrimoraParamForImage copy;
    // Clearing first makes the size fields of a plain record read as 0, which the page takes as no
    // size.
    std::memset(static_cast<void*>(&copy), 0, sizeof copy);
    // Reading stops at the record's own cbSize, since a shorter kind has no memory behind the
    // later fields; the upper limit keeps a larger cbSize from overrunning the copy.
    std::memcpy(static_cast<void*>(&copy), &record, std::min<size_t>(record.cbSize, sizeof copy));
    return copy;
}

// Parses one side, ignoring spaces around it: " 640 " gives 640. An empty or blank text, a value
// out of range and trailing characters as in "64x" give no value, the last because parsing must
// reach the end of the text. Zero is accepted.
std::optional<int32_t> SideOf(std::string_view text) noexcept
{
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);
    int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > ImageSettingsPage::kMaxSide)
        return std::nullopt;
    return value;
}

const TrimoraParam* ImageRecordOf(ITrimoraParams* list) noexcept
{
    ITrimoraParam* param = list ? list->FindByType(DataTypeImageCategory, true) : nullptr;
    return param ? param->GetRecord(DataTypeImageCategory) : nullptr;
}

}  // namespace

std::string_view ImageSettingsPage::OutOfRangeMessage() noexcept { return TextOf("images_size_out_of_range"); }

// Both sides must parse even while the enter-size box is off, so a bad entry there still holds the
// user on the page.
bool ImageSettingsPage::IsValid() const { return SideOf(m_controls.width) && SideOf(m_controls.height); }

void ImageSettingsPage::ClickResize(bool checked) noexcept
{
    m_controls.resize = checked;
    MarkChanged();
}

void ImageSettingsPage::ClickKeepAspect(bool checked) noexcept
{
    m_controls.keepAspect = checked;
    MarkChanged();
}

void ImageSettingsPage::ClickEnterSize(bool checked) noexcept
{
    m_controls.enterSize = checked;
    MarkChanged();
}

void ImageSettingsPage::TypeWidth(std::string_view text)
{
    m_controls.width = text;
    m_controls.resize = true;
    m_controls.enterSize = true;
    MarkChanged();
}

void ImageSettingsPage::TypeHeight(std::string_view text)
{
    m_controls.height = text;
    m_controls.resize = true;
    m_controls.enterSize = true;
    MarkChanged();
}

void ImageSettingsPage::ChoosePreset(size_t index) noexcept
{
    if (index >= m_controls.presets.size())
        return;
    m_controls.preset = index;
    m_controls.resize = true;
    // Entry 0 is the custom size and leaves the box alone. For a real preset the box must go off,
    // because Adjust would otherwise take the typed sides instead.
    if (index > 0)
        m_controls.enterSize = false;
    MarkChanged();
}

void ImageSettingsPage::OnActivate()
{
    m_controls = Controls{};
    // The custom entry comes first, so preset n of the table is entry n + 1 of the list; the code
    // that reads or sets the selection allows for this shift.
    m_controls.presets.emplace_back(TextOf("images_custom_size"));
    for (const SizePreset& p : kSizePresets)
        m_controls.presets.push_back(WithNumber(WithNumber(TextOf("images_preset_format"), p.width), p.height));
    const TrimoraParam* record = ImageRecordOf(Slots().Working(SheetList::TrimoraParams));
    if (!record)
        return;
    const TrimoraParamForImage full = FullCopy(*record);
    const DWORD width = full.NewWidth;
    const DWORD height = full.NewHeight;
    const auto preset = std::find_if(kSizePresets.begin(), kSizePresets.end(), [&](const SizePreset& p) {
        return static_cast<DWORD>(p.width) == width && static_cast<DWORD>(p.height) == height;
    });
    if (preset != kSizePresets.end())
        m_controls.preset = static_cast<size_t>(preset - kSizePresets.begin()) + 1;
    m_controls.resize = (record->Flags & ParamFlagTargetSize) != 0;
    // The engine's flag has the opposite sense: exact size set means the aspect ratio is not kept.
    m_controls.keepAspect = (record->Flags & ParamFlagExactSize) == 0;
    // A size with a zero side is not shown, and the texts keep their defaults. A size that matches
    // a preset is shown both as the selection and as typed sides.
    if (width > 0 && height > 0) {
        m_controls.enterSize = true;
        m_controls.width = std::to_string(width);
        m_controls.height = std::to_string(height);
    }
}

void ImageSettingsPage::Adjust(TrimoraParamForImage& record) const noexcept
{
    record.Flags = m_controls.resize ? record.Flags | ParamFlagTargetSize : record.Flags & ~ParamFlagTargetSize;
    record.Flags = m_controls.keepAspect ? record.Flags & ~ParamFlagExactSize : record.Flags | ParamFlagExactSize;
    // A plain record ends before the size fields. It takes the two flags above, but writing a size
    // would fall outside its cbSize.
    if (record.cbSize < kSizedRecordEnd)
        return;
    const int32_t width = SideOf(m_controls.width).value_or(0);
    const int32_t height = SideOf(m_controls.height).value_or(0);
    // With the box on and sides 800 and 600 the record gets 800 by 600. With 800 and 0 the typed
    // size is passed over for the selected preset, and with the custom entry selected the record
    // keeps the size it had.
    if (m_controls.enterSize && width != 0 && height != 0) {
        record.NewWidth = static_cast<DWORD>(width);
        record.NewHeight = static_cast<DWORD>(height);
    } else if (m_controls.preset > 0 && m_controls.preset <= kSizePresets.size()) {
        record.NewWidth = static_cast<DWORD>(kSizePresets[m_controls.preset - 1].width);
        record.NewHeight = static_cast<DWORD>(kSizePresets[m_controls.preset - 1].height);
    }
}

void ImageSettingsPage::OnApply()
{
    // Also makes a repeated apply harmless to the parked list: Apply clears the changed mark, so
    // the second call during OK stops here.
    if (!IsChanged())
        return;
    ComPtr<ITrimoraParams> list;
    if (FAILED(CreateTrimoraParams(list.Put(), nullptr)) || !list)
        return;
    ITrimoraParams* working = Slots().Working(SheetList::TrimoraParams);
    // Without an image record the settings would have nowhere to go, so a new one is initialised,
    // adjusted and put ahead of the working entries.
    if (!ImageRecordOf(working)) {
        TrimoraParamForImage record;
        InitImageParamRecord(&record);
        Adjust(record);
        list->AddNew(&record, nullptr);
    }
    const int32_t count = working ? working->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        ITrimoraParam* param = working->GetItem(i);
        const TrimoraParam* record = param ? param->GetRecord(DataTypeImageCategory) : nullptr;
        // Entries without an image record go into the new list untouched and in their old order,
        // because the new list stands in for the whole working list.
        if (!record) {
            if (param)
                list->Add(param);
            continue;
        }
        // The engine takes cbSize bytes of the copy, so the record keeps its kind.
        TrimoraParamForImage copy = FullCopy(*record);
        Adjust(copy);
        list->AddNew(&copy, nullptr);
    }
    Slots().SetEdited(SheetList::TrimoraParams, list.Get());
}

}  // namespace trimora_app
