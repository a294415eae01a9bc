// What every test on the private display shares: the event loop pumped until a condition holds,
// and captures of the X server's pixels checked for content.
#pragma once

#include <wx/string.h>
#include <wx/window.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace guiscreen {

using namespace std::chrono_literals;

// Runs the event loop (events, pending events, idle time) until done() or the time-out.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
// Runs the event loop for a while.
void PumpFor(std::chrono::milliseconds duration);
// Before a click of the pointer: waits out the toolkit's double-click time since the last click
// made through here (the loop running meanwhile), so that the toolkit takes it for a click of
// its own, as it does a person's.
void AwaitClickApart();
// Refreshes the window and runs the event loop until it has been painted, its children with it:
// the screen then shows what it holds now.
void PumpUntilPainted(wxWindow& window);

// The X server's own pixels of area ("WxH+X+Y"; the whole display when empty), taken by another
// program while this one keeps painting, as folder/<test>-<name>.png. Unless the capture is a
// measurement (of a small area, whose colours the caller judges), it is taken again while it is
// blank or of one colour, and fails the test when it stays so until the hang deadline.
void Capture(const std::filesystem::path& folder, const std::string& name, const std::string& crop,
             bool measurement = false);

std::string Utf8(const wxString& text);

}  // namespace guiscreen
