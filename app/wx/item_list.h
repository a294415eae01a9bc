// One of the main view's two lists: a virtual report list over a queue, row n showing item n.
#pragma once

#include <wx/listctrl.h>

#include <vector>

#include "app/core/main_view/shown_paths.h"
#include "app/core/main_view/view_sink.h"
#include "trimora/com_ptr.h"
#include "trimora/queue.h"

namespace trimora_app {

class ItemList final : public wxListCtrl {
public:
    ItemList(wxWindow* parent, wxWindowID id, ListId kind);

    ListId Kind() const noexcept { return m_kind; }
    // The queue the rows show (not owned); the row count follows it. shownPaths (not owned) says
    // where the report's items are.
    void ShowQueue(ITrimoraQueue* queue, const ShownPaths* shownPaths = nullptr);
    void SyncRowCount();
    // The row's item; null past the end.
    ComPtr<ITrimoraItem> ItemAt(long row) const;
    std::vector<int32_t> SelectedRows() const;
    // The focused row, else the first selected one; -1 when neither.
    long MarkedRow() const;
    void SelectAll();
    void RedrawRowOf(ITrimoraItem* item);

private:
    std::u16string ShownPathOf(ITrimoraItem& item) const;
    wxString OnGetItemText(long row, long column) const override;
    int OnGetItemColumnImage(long row, long column) const override;
    int OnGetItemImage(long row) const override { return OnGetItemColumnImage(row, 0); }

    ListId m_kind;
    ITrimoraQueue* m_queue = nullptr;
    const ShownPaths* m_shownPaths = nullptr;
};

}  // namespace trimora_app
