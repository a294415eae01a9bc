// How large the pictures of one part are shown, per relationship Id, in pixels at a resolution:
// one pass over the part, never an expression built from file data.
#pragma once

#include <libxml/tree.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

struct DisplaySize {
    int64_t width = -1;
    int64_t height = -1;

    bool Measured() const noexcept { return width > 0 && height > 0; }
    // -1 when not measured; a product beyond 64 bits counts as the largest area.
    int64_t Area() const noexcept;
};

// No page, slide or sheet drawing that Office lays out comes near this many inches; a picture
// shown larger is not measured (it keeps its own size).
inline constexpr double kLargestShownInches = 1000;

// For every relationship Id the part uses, the largest size it is shown at; not measured (-1)
// when any use of the Id in the part is no picture whose size can be told. Measured are
// DrawingML pictures in pictureNamespace (none when it is empty), their extent widened by the
// crop of their source rectangle and scaled by the groups around them; and VML shapes, their
// style's width and height in in, cm, mm, pt, pc or px. Not measured: a use whose size cannot
// be told (an unknown unit, a group without its child extent, a crop that leaves nothing, a
// negative extent or one beyond kLargestShownInches), and any other element or attribute that
// names the Id (the blip of a shape's or a background's fill, an r:embed, r:id or o:relid
// anywhere else). A use shown smaller than a pixel needs nothing and counts for nothing. The
// larger area wins; DrawingML wins a tie.
std::unordered_map<std::string, DisplaySize> MeasureImageUses(xmlDoc* doc, std::string_view pictureNamespace, int dpi);

// A VML length in pixels at dpi; -1 for an unknown unit or no number.
double VmlLengthInPixels(std::string_view text, int dpi) noexcept;
