/*
 * Supplies the about box as constant data that is built on the first call and then handed out by
 * reference, and fills the version into its format text.
 */
#include "app/core/about/about_box.h"

#include <array>

#include "app/core/display_text.h"
#include "app/core/strings.h"

namespace trimora_app {

const AboutDialog& AboutDialogLayout()
{
    // Static because the dialog below holds only a span over this array, which has to outlive the
    // call.
    static const std::array<AboutControl, 4> kControls{{
        {kAboutNoControlId, AboutControlKind::Icon, {}, {14, 14, 18, 21}},
        {kAboutProductLabel, AboutControlKind::Label, TextOf("about_product"), {48, 14, 114, 8}},
        {kAboutVersionLabel, AboutControlKind::Label, TextOf("about_version_initial"), {61, 27, 98, 8}},
        {kAboutOkButton, AboutControlKind::DefaultButton, TextOf("about_ok"), {63, 60, 50, 14}},
    }};
    static const AboutDialog kDialog{TextOf("about_caption"), 178, 81, 9, kControls};
    return kDialog;
}

std::string AboutVersionLine(std::string_view version)
{
    return ReplaceFirst(TextOf("about_version_format"), "%s", version);
}

}  // namespace trimora_app
