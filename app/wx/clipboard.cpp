/*
 * Puts paths on the clipboard in three formats at once and reads them back from the first format
 * that yields data. Copying encodes the paths into one composite object; pasting hands the
 * received bytes to PathsOfPayload together with their format. ClipboardWatcher is separate from
 * both: it keeps a flag that its event handler updates after Refresh has asked.
 */
#include "app/wx/clipboard.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/time.h>

#include <memory>

#include "app/core/display_text.h"
#include "app/core/main_view/payload_codecs.h"
#include "app/wx/payload_formats.h"
#include "app/wx/wx_text.h"

namespace trimora_app {

namespace {

std::unique_ptr<wxCustomDataObject> CustomPayload(const wxDataFormat& format, const std::string& bytes)
{
    auto object = std::make_unique<wxCustomDataObject>(format);
    object->SetData(bytes.size(), bytes.data());
    return object;
}

std::string PlainText(std::span<const std::u16string> paths)
{
    std::string text;
    for (const std::u16string& path : paths) {
        if (!text.empty())
            text += '\n';
        text += DisplayText(path);
    }
    return text;
}

// No value means the format is not offered or could not be fetched, and the caller tries the next
// one. An empty list is a result and ends the search.
std::optional<std::vector<std::u16string>> ReadFormat(wxClipboard& clipboard, const wxDataFormat& format)
{
    if (!clipboard.IsSupported(format))
        return std::nullopt;
    if (format == wxDF_UNICODETEXT || format == wxDF_TEXT) {
        wxTextDataObject text;
        if (!clipboard.GetData(text))
            return std::nullopt;
        // Kept while its bytes are read (see the drop target).
        const wxString pasted = text.GetText();
        const wxScopedCharBuffer utf8 = pasted.utf8_str();
        return PathsOfPayload(format, std::string_view(utf8.data(), utf8.length()));
    }
    wxCustomDataObject custom(format);
    if (!clipboard.GetData(custom))
        return std::nullopt;
    return PathsOfPayload(format, std::string_view(static_cast<const char*>(custom.GetData()), custom.GetSize()));
}

}  // namespace

bool CopyPathsToClipboard(std::span<const std::u16string> paths)
{
    // Holds the clipboard open until the function returns, on the early returns too;
    // wxTheClipboard must be open for SetData and GetData.
    wxClipboardLocker locker;
    if (!locker)
        return false;
    auto composite = std::make_unique<wxDataObjectComposite>();
    // The true marks the URI list as the preferred format of the composite.
    composite->Add(CustomPayload(UriListFormat(), EncodeUriList(paths)).release(), true);
    composite->Add(CustomPayload(GnomeCopiedFilesFormat(), EncodeGnomeCopiedFiles(paths)).release());
    composite->Add(new wxTextDataObject(WxText(PlainText(paths))));
    if (!wxTheClipboard->SetData(composite.release()))  // the clipboard owns the data
        return false;
    wxTheClipboard->Flush();
    return true;
}

std::vector<std::u16string> PastePathsFromClipboard()
{
    wxClipboardLocker locker;
    if (!locker)
        return {};
    // The file lists come before plain text, because a program that copies files may offer their
    // names as text as well.
    for (const wxDataFormat& format : {UriListFormat(), GnomeCopiedFilesFormat(), wxDataFormat(wxDF_UNICODETEXT)}) {
        if (std::optional<std::vector<std::u16string>> paths = ReadFormat(*wxTheClipboard, format))
            return std::move(*paths);
    }
    return {};
}

ClipboardWatcher::ClipboardWatcher()
{
    Bind(wxEVT_CLIPBOARD_CHANGED, [this](wxClipboardEvent& event) {
        // An answer of either kind ends the wait, so the next Refresh may ask at once.
        m_asking = false;
        m_hasPaths = event.SupportsFormat(UriListFormat()) || event.SupportsFormat(GnomeCopiedFilesFormat()) ||
                     event.SupportsFormat(wxDataFormat(wxDF_UNICODETEXT)) ||
                     event.SupportsFormat(wxDataFormat(wxDF_TEXT));
    });
}

void ClipboardWatcher::Refresh()
{
    const long long now = wxGetLocalTimeMillis().GetValue();
    // One question at a time, for at most two seconds: asked at 10000, a call at 11500 returns
    // here, and one at 12000 asks again.
    if (m_asking && now - m_askedAtMs < 2000)
        return;
    m_askedAtMs = now;
    // False when the request could not be started; then no answer is awaited and the next call
    // tries again.
    m_asking = wxTheClipboard->IsSupportedAsync(this);
}

}  // namespace trimora_app
