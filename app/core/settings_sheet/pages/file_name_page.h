// The simple file-name page: where the output goes and how it is named, and what becomes of the
// original, for the working file rule pair.
#pragma once

#include <string>
#include <string_view>

#include "app/core/settings_sheet/page_model.h"

namespace trimora_app {

class FileNameSimpleSettingsPage final : public PageModel {
public:
    struct Controls {
        bool replaceOriginal = false;  // display only: the output has no name change
        bool allowOverwrite = false;
        bool usePrefix = false;
        std::u16string prefix{};
        bool useSuffix = false;
        std::u16string suffix{};
        std::u16string originalFolder{};
        bool deleteOriginal = false;
        bool recycleOriginal = false;
        std::u16string outputFolder{};
    };

    using PageModel::PageModel;
    SheetPage Page() const noexcept override { return SheetPage::FileNames; }
    const Controls& Shown() const noexcept { return m_controls; }

    // User edits.
    void ClickReplaceOriginal(bool checked) noexcept { m_controls.replaceOriginal = checked; }
    void ClickAllowOverwrite(bool checked) noexcept;
    void ClickUsePrefix(bool checked) noexcept;
    void ClickUseSuffix(bool checked) noexcept;
    void ClickDeleteOriginal(bool checked) noexcept;
    void ClickRecycleOriginal(bool checked) noexcept;
    void TypePrefix(std::u16string_view text);
    void TypeSuffix(std::u16string_view text);
    void TypeOriginalFolder(std::u16string_view text);
    void TypeOutputFolder(std::u16string_view text);

private:
    void OnActivate() override;
    void OnApply() override;

    Controls m_controls;
};

}  // namespace trimora_app
