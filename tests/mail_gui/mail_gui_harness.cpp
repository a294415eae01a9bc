/*
 * Drives windows on the display for the desktop tests and reads back what they show. Input goes
 * out through wxUIActionSimulator or xdotool, and the event loop is then pumped so that the
 * windows can react to it. The finders return null or an empty string when nothing matches, so
 * callers check the result.
 */
#include "mail_gui/mail_gui_harness.h"

#include <wx/app.h>
#include <wx/stattext.h>
#include <wx/uiaction.h>

#include <filesystem>

#include "corpus/support/tool_run.h"
#include "gui/screen_session.h"

namespace mailguitest {

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    return guiscreen::PumpUntil(done, timeout);
}

void PumpFor(std::chrono::milliseconds duration) { guiscreen::PumpFor(duration); }

void Click(wxWindow& window, int clicks)
{
    wxUIActionSimulator pointer;
    pointer.MouseMove(window.GetScreenRect().GetPosition() + window.GetSize() / 2);
    // The move is handled before the button goes down. Nothing is pumped between the clicks, so a
    // second one is already waiting when the first is handled.
    PumpFor(50ms);
    for (int i = 0; i < clicks; ++i)
        pointer.MouseClick();
}

void ClickAt(wxPoint screen)
{
    wxUIActionSimulator pointer;
    pointer.MouseMove(screen);
    PumpFor(50ms);
    pointer.MouseClick();
}

void Xdotool(const std::vector<std::string>& arguments)
{
    std::vector<std::string> argv{kXdotool};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const corpus::ToolRun run = corpus::RunTool(argv, std::chrono::seconds(30));
    // A fatal failure here ends only this function; the calling test runs on unless it checks for
    // itself.
    ASSERT_TRUE(run.ExitedWith(0)) << run.Describe();
    PumpFor(200ms);
}

void XClickAt(wxPoint screen)
{
    // With --sync the click waits until the pointer has arrived.
    Xdotool({"mousemove", "--sync", std::to_string(screen.x), std::to_string(screen.y), "click", "1"});
}

void Screenshot(wxWindow& window, const std::string& name)
{
    PumpFor(300ms);
    const wxRect area = window.GetScreenRect();
    ASSERT_GT(area.width, 0);
    ASSERT_GT(area.height, 0);
    guiscreen::Capture(TRIMORA_MAIL_GUI_ARTIFACTS, name,
                       std::to_string(area.width) + "x" + std::to_string(area.height) + "+" + std::to_string(area.x) +
                           "+" + std::to_string(area.y));
}

std::string Utf8(const wxString& text) { return guiscreen::Utf8(text); }

wxDialog* ShownAddinDialog()
{
    wxDialog* found = nullptr;
    // Polls for up to PumpUntil's default of 60 s. If several dialogs match, the last in
    // wxTopLevelWindows is returned.
    PumpUntil([&found] {
        for (wxWindow* window : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxDialog*>(window);
                dialog && dialog->IsShownOnScreen() && Utf8(dialog->GetTitle()) == kAddinDialogCaption)
                found = dialog;
        return found != nullptr;
    });
    return found;
}

std::string ListTooltip(wxWindow& list)
{
    for (wxWindow* part : list.GetChildren())
        if (!part->GetToolTipText().empty())
            return Utf8(part->GetToolTipText());
    return {};
}

std::string AddinStatusLine(wxDialog& dialog)
{
    constexpr int kStatusLineId = 204;
    auto* line = dynamic_cast<wxStaticText*>(dialog.FindWindow(kStatusLineId));
    return line ? Utf8(line->GetLabel()) : std::string();
}

}  // namespace mailguitest
