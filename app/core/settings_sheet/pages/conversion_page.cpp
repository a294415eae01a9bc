/*
 * Turns the all-conversions list into checkable rows and the checked rows back into a parameter
 * list. Activation fills two parallel vectors, the visible rows and the records behind them, and
 * ticks a row when the working list holds exactly that pair of types. Applying walks both vectors
 * by the same index, so they must be filled and cleared together.
 */
#include "app/core/settings_sheet/pages/conversion_page.h"

#include "app/core/display_text.h"
#include "app/core/main_view/icon_table.h"
#include "app/core/strings.h"
#include "trimora/util.h"

namespace trimora_app {

namespace {

std::string DescriptionOf(TrimoraDataType type)
{
    const char16_t* text = GetTrimoraUtil()->GetTypeDescription(type);
    return text ? DisplayText(text) : std::string();
}

}  // namespace

std::string_view TargetTypeSettingsPage::TargetColumnTitle() noexcept { return TextOf("target_types_column_source"); }
std::string_view TargetTypeSettingsPage::NewColumnTitle() noexcept { return TextOf("target_types_column_result"); }

void TargetTypeSettingsPage::SetChecked(size_t row, bool checked) noexcept
{
    if (row >= m_rows.size())
        return;
    m_rows[row].checked = checked;
    MarkChanged();
}

void TargetTypeSettingsPage::OnActivate()
{
    m_rows.clear();
    m_records.clear();
    ITrimoraParams* all = Slots().AllConversions();
    ITrimoraParams* working = Slots().Working(SheetList::TrimoraParams);
    const int32_t count = all ? all->GetCount() : 0;
    for (int32_t i = 0; i < count; ++i) {
        ITrimoraParam* param = all->GetItem(i);
        const TrimoraParam* record = param ? param->GetRecord(0) : nullptr;
        if (!record || record->TargetDataType == DataTypeUnsupported)
            continue;
        const TrimoraDataType target = record->TargetDataType;
        const TrimoraDataType stored = record->NewDataType;
        // Only a real result type that differs from the target counts as a change; Any,
        // Unsupported or the target itself shows the "unchanged" text. The search for the tick
        // still uses the stored value as it is.
        const bool changesType = stored != DataTypeUnsupported && stored != DataTypeAny && stored != target;
        const int icon = IconIndexOf(target);
        // The id counts skipped records too: if record 1 of three is skipped, rows 0 and 1 carry
        // ids 0 and 2. The row position, not the id, is the index into m_records.
        m_rows.push_back(Row{
            .id = i,
            .targetText = target == DataTypeAny ? std::string(TextOf("target_types_any")) : DescriptionOf(target),
            .newText = changesType ? DescriptionOf(stored) : std::string(TextOf("target_types_unchanged")),
            .icon = icon >= 0 ? std::optional<int>(icon) : std::nullopt,
            .checked = working && working->FindExact(target, stored),
        });
        m_records.emplace_back(param);
    }
}

void TargetTypeSettingsPage::OnApply()
{
    ComPtr<ITrimoraParams> list;
    if (FAILED(CreateTrimoraParams(list.Put(), nullptr)) || !list)
        return;
    ITrimoraParams* working = Slots().Working(SheetList::TrimoraParams);
    // The carrier of type 0 has no row, so it is taken over here; otherwise the new list would
    // lose the quality the add-in page reads from it.
    if (ITrimoraParam* carrier = working ? working->FindByType(0, false) : nullptr)
        list->Add(carrier);
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (!m_rows[i].checked)
            continue;
        const TrimoraParam* record = m_records[i]->GetRecord(0);
        // The working record keeps its quality and size settings.
        ITrimoraParam* own = working ? working->FindExact(record->TargetDataType, record->NewDataType) : nullptr;
        // A row that was not in the working list before has no record of its own there and brings
        // in the one from the all-conversions list.
        list->Add(own ? own : m_records[i].Get());
    }
    Slots().SetEdited(SheetList::TrimoraParams, list.Get());
    Slots().SetEdited(SheetList::FolderFileTrimoraParams, list.Get());
}

}  // namespace trimora_app
