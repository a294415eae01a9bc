// The target-type page: one checkable row per conversion the sheet offers; the checked rows make
// the working parameter list for single files and for files inside folders.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/settings_sheet/page_model.h"

namespace trimora_app {

class TargetTypeSettingsPage final : public PageModel {
public:
    struct Row {
        int32_t id;  // the record's index in the all-conversions list
        std::string targetText;  // "変換対象のデータ種別"
        std::string newText;  // "変換後のデータ種別"
        std::optional<int> icon;  // index in the program's image strip
        bool checked;
    };
    static constexpr int kColumnWidth = 200;  // pixels, both columns
    static std::string_view TargetColumnTitle() noexcept;
    static std::string_view NewColumnTitle() noexcept;

    using PageModel::PageModel;
    SheetPage Page() const noexcept override { return SheetPage::TargetTypes; }
    const std::vector<Row>& Rows() const noexcept { return m_rows; }

    // User edit: the check of one row (ignored outside the list).
    void SetChecked(size_t row, bool checked) noexcept;

private:
    void OnActivate() override;
    void OnApply() override;

    std::vector<Row> m_rows;
    std::vector<ComPtr<ITrimoraParam>> m_records;  // the all-conversions record of each row
};

}  // namespace trimora_app
