/*
 * Paints the dialog's icon in code on a small bitmap, makes the background transparent and
 * converts the result.
 */
#include "mailaddin/dialog/dialog_icon.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

namespace trimora_mail {

wxIcon DrawDialogIcon()
{
    wxBitmap bitmap(kDialogIconSize, kDialogIconSize, 24);
    {
        wxMemoryDC dc(bitmap);
        // Must stay a colour that no pen or brush below uses, because each pixel of it becomes
        // transparent.
        const wxColour mask(0, 255, 0);
        dc.SetBackground(wxBrush(mask));
        dc.Clear();
        // The letter.
        dc.SetPen(wxPen(wxColour(60, 90, 150), 2));
        dc.SetBrush(wxBrush(wxColour(250, 250, 245)));
        dc.DrawRectangle(2, 9, 28, 20);
        const wxPoint flap[] = {{3, 10}, {16, 21}, {29, 10}};
        dc.DrawLines(3, flap);
        // The clip across its corner.
        dc.SetPen(wxPen(wxColour(200, 40, 40), 2));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRoundedRectangle(20, 2, 7, 16, 3);
        dc.DrawLine(23, 6, 23, 14);
        // The bitmap is released from the DC before the mask is built from its pixels.
        dc.SelectObject(wxNullBitmap);
        bitmap.SetMask(new wxMask(bitmap, mask));  // the bitmap owns its mask
    }
    wxIcon icon;
    icon.CopyFromBitmap(bitmap);
    return icon;
}

}  // namespace trimora_mail
