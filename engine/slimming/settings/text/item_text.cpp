// The key=value text form of an item, the same for every kind.
#include "engine/slimming/items/item_template.h"

// The item's own values come first, then its two held objects, each as a nested text on one line.
// Only the text and held lines can fail; the number lines return nothing.
HRESULT WriteItemText(ITrimoraItem& item, KeyValueWriter& writer, DWORD flags)
{
    if (const HRESULT hr = writer.Text("ClassName", u"TrimoraItem"); FAILED(hr))
        return hr;
    writer.Hex("Status", item.GetStatus());
    writer.Hex("ResultCode", static_cast<DWORD>(item.GetResultCode()));
    HRESULT hr = writer.Text("OriginalFileName", item.GetOriginalFileName());
    if (SUCCEEDED(hr))
        hr = writer.Text("OriginalNewFileName", item.GetOriginalNewFileName());
    if (SUCCEEDED(hr))
        hr = writer.Text("OutputFileName", item.GetOutputFileName());
    // This check must come before the held lines, because the next assignment to hr would hide a
    // failed file name.
    if (FAILED(hr))
        return hr;
    writer.Size("OriginalFileSize", item.GetOriginalFileSize());
    writer.Size("OutputFileSize", item.GetOutputFileSize());
    hr = writer.Held("TrimoraParam", item.GetParam().Get(), flags);
    return FAILED(hr) ? hr : writer.Held("FileNameChanges", item.GetFileNameChanges().Get(), flags);
}
