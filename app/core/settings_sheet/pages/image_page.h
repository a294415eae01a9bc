// The image page: whether stand-alone images are resized, keeping their proportions or not, to
// a size typed in or chosen from the presets. It edits the first image record of the working
// parameter list for single files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/settings_sheet/page_model.h"

namespace trimora_app {

class ImageSettingsPage final : public PageModel {
public:
    static constexpr int32_t kMaxSide = 10000;

    struct Controls {
        bool resize = false;
        bool keepAspect = true;
        std::vector<std::string> presets{};  // "(カスタム指定)", then "%d * %d" for each size preset
        size_t preset = 0;  // 0: custom
        bool enterSize = false;
        std::string width = "0";
        std::string height = "0";
    };

    using PageModel::PageModel;
    SheetPage Page() const noexcept override { return SheetPage::Images; }
    const Controls& Shown() const noexcept { return m_controls; }
    // Width and height are whole numbers from 0 to kMaxSide.
    bool IsValid() const override;
    // The text the toolkit shows when the page refuses to be left.
    static std::string_view OutOfRangeMessage() noexcept;

    // User edits; each one changes the page.
    void ClickResize(bool checked) noexcept;
    void ClickKeepAspect(bool checked) noexcept;
    void ClickEnterSize(bool checked) noexcept;
    void TypeWidth(std::string_view text);
    void TypeHeight(std::string_view text);
    void ChoosePreset(size_t index) noexcept;  // ignored outside the list

private:
    void OnActivate() override;
    void OnApply() override;
    void Adjust(TrimoraParamForImage& record) const noexcept;

    Controls m_controls;
};

}  // namespace trimora_app
