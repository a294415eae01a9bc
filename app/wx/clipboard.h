// Paths on the system clipboard: copied as text/uri-list, GNOME's copied-files list and plain
// text, so file managers and editors can paste them; read back from any of the three.
#pragma once

#include <wx/event.h>

#include <span>
#include <string>
#include <vector>

namespace trimora_app {

// Sets the paths and flushes them so they stay after the program ends; false on failure.
bool CopyPathsToClipboard(std::span<const std::u16string> paths);
// The paths the clipboard holds, in the first format it offers of the three.
std::vector<std::u16string> PastePathsFromClipboard();

// Keeps a flag of whether the clipboard offers one of the formats, asking the clipboard
// asynchronously so that no update of the window waits for another program.
class ClipboardWatcher final : public wxEvtHandler {
public:
    ClipboardWatcher();
    bool HasPaths() const noexcept { return m_hasPaths; }
    // Asks again; the answer arrives later as an event.
    void Refresh();

private:
    bool m_hasPaths = false;
    bool m_asking = false;
    long long m_askedAtMs = 0;  // an answer that never comes does not block the next question
};

}  // namespace trimora_app
