/*
 * Draws the strip's bitmaps in memory and collects them in a wxImageList. The document and folder
 * functions each start from a canvas filled with the mask colour, paint over it and release it
 * from their DC before returning it. The order of the Add calls alone fixes the indexes: the
 * blank, the table's nine documents, the folder.
 */
#include "wxsupport/list_images.h"

#include <wx/bitmap.h>
#include <wx/dcmemory.h>

#include <array>

namespace wxsupport {

namespace {

// Drawn on green, which the list treats as transparent.
const wxColour kMask(0, 255, 0);

struct DocumentLook {
    const char* label;
    wxColour colour;
};

// Indexes 1-9: a page with a coloured band and the type's short name.
const std::array<DocumentLook, 9> kDocuments{{
    {"PDF", wxColour(200, 30, 30)},
    {"DOC", wxColour(40, 90, 180)},
    {"XLS", wxColour(30, 130, 60)},
    {"PPT", wxColour(210, 90, 30)},
    {"ZIP", wxColour(120, 90, 40)},
    {"JPG", wxColour(120, 60, 160)},
    {"BMP", wxColour(70, 110, 130)},
    {"GIF", wxColour(160, 50, 120)},
    {"PNG", wxColour(20, 140, 150)},
}};

// The bitmap is still selected into dc on return, so the caller can draw at once but must deselect
// it before the bitmap is used elsewhere.
wxBitmap BlankImage(wxMemoryDC& dc)
{
    wxBitmap bitmap(kListImageWidth, kListImageHeight, 24);
    dc.SelectObject(bitmap);
    dc.SetBackground(wxBrush(kMask));
    dc.Clear();
    return bitmap;
}

wxBitmap DocumentImage(const DocumentLook& look)
{
    wxMemoryDC dc;
    wxBitmap bitmap = BlankImage(dc);
    dc.SetPen(wxPen(wxColour(90, 90, 90)));
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(7, 1, 16, 22);
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(wxBrush(look.colour));
    dc.DrawRectangle(1, 12, 28, 10);
    wxFont font(wxFontInfo(6).Bold());
    dc.SetFont(font);
    dc.SetTextForeground(*wxWHITE);
    const wxSize extent = dc.GetTextExtent(look.label);
    // Centred in the image's width and in the band, which starts at y 12 and is 10 high: a label
    // 18 wide starts at x 6.
    dc.DrawText(look.label, (kListImageWidth - extent.x) / 2, 12 + (10 - extent.y) / 2);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

wxBitmap FolderImage()
{
    wxMemoryDC dc;
    wxBitmap bitmap = BlankImage(dc);
    dc.SetPen(wxPen(wxColour(170, 130, 30)));
    dc.SetBrush(wxBrush(wxColour(240, 200, 80)));
    dc.DrawRectangle(3, 4, 11, 5);
    dc.DrawRectangle(3, 7, 24, 15);
    dc.SelectObject(wxNullBitmap);
    return bitmap;
}

}  // namespace

std::unique_ptr<wxImageList> CreateListImages()
{
    auto images = std::make_unique<wxImageList>(kListImageWidth, kListImageHeight, true, kListImageCount);
    {
        // The blank takes index 0, so that kDocuments[0] lands on 1, as ListImageOf expects.
        wxMemoryDC dc;
        wxBitmap unused = BlankImage(dc);
        dc.SelectObject(wxNullBitmap);
        images->Add(unused, kMask);
    }
    for (const DocumentLook& look : kDocuments)
        images->Add(DocumentImage(look), kMask);
    images->Add(FolderImage(), kMask);
    return images;
}

}  // namespace wxsupport
