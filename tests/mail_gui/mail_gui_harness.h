// What the dialog's desktop tests share: the event loop pumped until a condition holds, a
// dialog found among the shown windows, clicks made through the display, and screenshots kept
// in the build tree.
#pragma once

#include <gtest/gtest.h>

#include <wx/dialog.h>
#include <wx/toplevel.h>
#include <wx/window.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace mailguitest {

using namespace std::chrono_literals;

// Runs the event loop (events, pending events, idle time) until done() or the time-out.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = 60s);
void PumpFor(std::chrono::milliseconds duration);

// The top-level window of type Window shown on the screen, waiting for it a while; null if none.
template <class Window>
Window* WaitForShown(std::chrono::milliseconds timeout = 20s)
{
    Window* found = nullptr;
    PumpUntil(
        [&found] {
            for (wxWindow* window : wxTopLevelWindows)
                if (auto* typed = dynamic_cast<Window*>(window); typed && typed->IsShownOnScreen())
                    found = typed;
            return found != nullptr;
        },
        timeout);
    return found;
}

// Clicks of the pointer in the middle of the window, as the user makes them, one right after
// the other; they are handled when the event loop runs next.
void Click(wxWindow& window, int clicks = 1);
// A click at a point of the screen.
void ClickAt(wxPoint screen);

// xdotool with the arguments, through the display's XTest as a user's devices; the events are
// handled when the event loop runs next. Skips nothing: a missing xdotool fails the test.
inline constexpr const char* kXdotool = "/usr/bin/xdotool";
void Xdotool(const std::vector<std::string>& arguments);
// A click of the pointer at a point of the screen, through xdotool.
void XClickAt(wxPoint screen);

// The window's screen area as a PNG in the build tree; fails the test when the capture is blank
// or of one colour.
void Screenshot(wxWindow& window, const std::string& name);

std::string Utf8(const wxString& text);

// The tooltip a list shows where the pointer is (its rows are drawn by a child window).
std::string ListTooltip(wxWindow& list);

// The add-in's dialog among the shown windows, found by its caption (the module's classes are its
// own, so a test knows it only as a dialog), waiting for it a while; null if none.
inline constexpr const char* kAddinDialogCaption = "PDFトリモラ - 添付ファイル処理";
wxDialog* ShownAddinDialog();
// The text of the dialog's status line.
std::string AddinStatusLine(wxDialog& dialog);

}  // namespace mailguitest
