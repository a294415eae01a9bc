/*
 * Turns a look id into the ribbon's art and colours, and keeps the chosen id in a profile file.
 * Ids from callers and from the file pass through LookOf, so an unknown one falls back to the
 * first table entry. ApplyLook changes only the ribbon; keeping the choice takes a separate call
 * to SaveApplicationLook.
 */
#include "app/wx/looks.h"

#include <wx/fileconf.h>
#include <wx/ribbon/art.h>

#include <array>
#include <memory>

#include "app/core/main_frame/command_ids.h"
#include "app/wx/app_paths.h"

namespace trimora_app {

namespace {

struct Look {
    int32_t id;
    wxColour primary;
    wxColour secondary;
    wxColour tertiary;
    bool flat;  // the plainer art of the newer look
    // Holds for entries that leave it out; the black look sets a darker grey, 95 instead of 150.
    wxColour disabledLabel = wxColour(150, 150, 150);
};

const std::array<Look, 5> kLooks{{
    {ID_VIEW_APPLOOK_OFF_2007_BLUE, wxColour(194, 216, 241), wxColour(255, 223, 114), wxColour(0, 0, 0), false},
    {ID_VIEW_APPLOOK_OFF_2007_BLACK, wxColour(140, 140, 140), wxColour(255, 196, 80), wxColour(0, 0, 0), false,
     wxColour(95, 95, 95)},
    {ID_VIEW_APPLOOK_OFF_2007_SILVER, wxColour(208, 212, 221), wxColour(255, 210, 110), wxColour(0, 0, 0), false},
    {ID_VIEW_APPLOOK_OFF_2007_AQUA, wxColour(160, 210, 215), wxColour(250, 220, 120), wxColour(0, 0, 0), false},
    {ID_VIEW_APPLOOK_WINDOWS_7, wxColour(218, 229, 243), wxColour(122, 172, 228), wxColour(0, 0, 0), true},
}};

const Look& LookOf(int32_t id)
{
    for (const Look& look : kLooks)
        if (look.id == id)
            return look;
    // The first entry doubles as the fallback, so reordering the table changes what an unknown id
    // becomes.
    return kLooks.front();
}

constexpr const char* kProfileKey = "ApplicationLook";

std::unique_ptr<wxFileConfig> OpenProfile()
{
    const std::string path = ProfilePath();
    if (path.empty())
        return nullptr;
    return std::make_unique<wxFileConfig>("PdfTrimora", "Norvane", wxString::FromUTF8(path), wxString(),
                                          wxCONFIG_USE_LOCAL_FILE);
}

}  // namespace

int32_t KnownLook(int32_t look) noexcept { return LookOf(look).id; }

void ApplyLook(wxRibbonBar& ribbon, int32_t look)
{
    const Look& chosen = LookOf(look);
    std::unique_ptr<wxRibbonArtProvider> art;
    if (chosen.flat)
        art = std::make_unique<wxRibbonAUIArtProvider>();
    else
        art = std::make_unique<wxRibbonMSWArtProvider>();
    // Comes before the disabled label's colour is set, since a scheme sets the art's colours anew
    // and would overwrite it.
    art->SetColourScheme(chosen.primary, chosen.secondary, chosen.tertiary);
    // The scheme gives disabled labels the colour of enabled ones.
    art->SetColour(wxRIBBON_ART_BUTTON_BAR_LABEL_DISABLED_COLOUR, chosen.disabledLabel);
    ribbon.SetArtProvider(art.release());  // the ribbon owns its art
    // New art can measure the ribbon's parts differently, so the layout is worked out again before
    // the repaint.
    ribbon.Realize();
    ribbon.Refresh();
}

int32_t LoadApplicationLook()
{
    const std::unique_ptr<wxFileConfig> profile = OpenProfile();
    if (!profile)
        return kDefaultLook;
    return KnownLook(static_cast<int32_t>(profile->ReadLong(kProfileKey, kDefaultLook)));
}

void SaveApplicationLook(int32_t look)
{
    if (!EnsureSettingsFolder())
        return;
    const std::unique_ptr<wxFileConfig> profile = OpenProfile();
    if (!profile)
        return;
    // An unknown id is stored as the fallback look's id, not as it was given.
    profile->Write(kProfileKey, static_cast<long>(KnownLook(look)));
    profile->Flush();
}

}  // namespace trimora_app
