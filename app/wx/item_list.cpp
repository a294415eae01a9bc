/*
 * Shows a queue it does not own as a virtual list, with text and icons worked out on demand.
 * ShowQueue sets the source and SyncRowCount copies its size into the control, which then asks
 * OnGetItemText and OnGetItemColumnImage for the cells it draws; both fetch the item afresh
 * through ItemAt. No row text is kept here, so a changed item needs only a repaint, while a queue
 * that grew or shrank needs SyncRowCount.
 */
#include "app/wx/item_list.h"

#include <array>

#include "app/core/main_view/list_texts.h"
#include "app/core/strings.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

namespace {

struct Column {
    std::string_view key;
    wxListColumnFormat align;
    int width;
};

// The position in this table is the column number OnGetItemText receives, so its cells array must
// keep the same order. The two lists differ: the rate is column 3 here but column 2 in the report.
constexpr std::array<Column, 6> kTargetColumns{{
    {"column_file_name", wxLIST_FORMAT_LEFT, 150},
    {"column_folder", wxLIST_FORMAT_LEFT, 200},
    {"column_state", wxLIST_FORMAT_LEFT, 100},
    {"column_rate", wxLIST_FORMAT_RIGHT, 60},
    {"column_file_size", wxLIST_FORMAT_RIGHT, 80},
    {"column_kind", wxLIST_FORMAT_LEFT, 100},
}};
constexpr std::array<Column, 5> kReportColumns{{
    {"column_file_name", wxLIST_FORMAT_LEFT, 150},
    {"column_folder", wxLIST_FORMAT_LEFT, 200},
    {"column_rate", wxLIST_FORMAT_RIGHT, 60},
    {"column_original_size", wxLIST_FORMAT_RIGHT, 100},
    {"column_output_size", wxLIST_FORMAT_RIGHT, 100},
}};

}  // namespace

ItemList::ItemList(wxWindow* parent, wxWindowID id, ListId kind)
    : wxListCtrl(parent, id, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL), m_kind(kind)
{
    auto insert = [this](const auto& columns) {
        long index = 0;
        for (const Column& column : columns)
            InsertColumn(index++, WxText(TextOf(column.key)), column.align, column.width);
    };
    if (kind == ListId::Targets)
        insert(kTargetColumns);
    else
        insert(kReportColumns);
}

void ItemList::ShowQueue(ITrimoraQueue* queue, const ShownPaths* shownPaths)
{
    m_queue = queue;
    m_shownPaths = shownPaths;
    SyncRowCount();
}

void ItemList::SyncRowCount()
{
    const long count = m_queue ? static_cast<long>(m_queue->GetCount()) : 0;
    if (count != GetItemCount())
        SetItemCount(count);
    // Repaints even when the count is unchanged, because the same number of rows may now stand for
    // other items.
    Refresh();
}

ComPtr<ITrimoraItem> ItemList::ItemAt(long row) const
{
    if (!m_queue || row < 0)
        return {};
    return ComPtr<ITrimoraItem>(m_queue->GetItem(static_cast<int32_t>(row)));
}

std::vector<int32_t> ItemList::SelectedRows() const
{
    std::vector<int32_t> rows;
    // The search begins after the row it is given, so -1 starts at row 0 and the rows come out in
    // ascending order.
    for (long row = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); row != -1;
         row = GetNextItem(row, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        rows.push_back(static_cast<int32_t>(row));
    return rows;
}

long ItemList::MarkedRow() const
{
    const long focused = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    // Focus and selection are separate states: with row 2 focused but not selected, and rows 5 and
    // 7 selected, the result is 5.
    if (focused != -1 && GetItemState(focused, wxLIST_STATE_SELECTED) != 0)
        return focused;
    return GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void ItemList::SelectAll()
{
    for (long row = 0; row < GetItemCount(); ++row)
        SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void ItemList::RedrawRowOf(ITrimoraItem* item)
{
    if (!m_queue || !item || !IsShownOnScreen())
        return;
    const int32_t row = m_queue->Find(item, 0);
    // The queue may have grown since the last SyncRowCount, so a found row can still lie beyond
    // the rows the control knows.
    if (row >= 0 && row < GetItemCount())
        RefreshItem(row);
}

std::u16string ItemList::ShownPathOf(ITrimoraItem& item) const
{
    return m_shownPaths ? m_shownPaths->Of(item) : std::u16string();
}

wxString ItemList::OnGetItemText(long row, long column) const
{
    ComPtr<ITrimoraItem> item = ItemAt(row);
    if (!item)
        return {};
    if (m_kind == ListId::Targets) {
        const TargetRowTexts texts = TargetRowOf(*item.Get());
        const std::array<const std::string*, 6> cells{&texts.fileName, &texts.folder, &texts.state,
                                                      &texts.rate,     &texts.size,   &texts.kind};
        return column >= 0 && column < 6 ? WxText(*cells[static_cast<size_t>(column)]) : wxString();
    }
    const ReportRowTexts texts = ReportRowOf(*item.Get(), ShownPathOf(*item.Get()));
    const std::array<const std::string*, 5> cells{&texts.fileName, &texts.folder, &texts.rate, &texts.originalSize,
                                                  &texts.outputSize};
    return column >= 0 && column < 5 ? WxText(*cells[static_cast<size_t>(column)]) : wxString();
}

int ItemList::OnGetItemColumnImage(long row, long column) const
{
    // Only the first column carries an icon; -1 tells the control to draw none.
    if (column != 0)
        return -1;
    ComPtr<ITrimoraItem> item = ItemAt(row);
    if (!item)
        return -1;
    const std::optional<int> icon = m_kind == ListId::Targets ? TargetRowOf(*item.Get()).icon
                                                              : ReportRowOf(*item.Get(), ShownPathOf(*item.Get())).icon;
    return icon.value_or(-1);
}

}  // namespace trimora_app
