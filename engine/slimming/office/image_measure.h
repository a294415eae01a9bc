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
    int64_t Area() const noexcept { return Measured() ? width * height : -1; }
};

// For every relationship Id that a picture of the part shows, the largest size it is shown at:
// DrawingML pictures in pictureNamespace (none when it is empty), their extent widened by the
// crop of their source rectangle and scaled by the groups around them; and VML shapes, their
// style's width and height in in, cm, mm, pt, pc or px. A use whose size cannot be told (an
// unknown unit, a group without its child extent, a crop that leaves nothing) is not measured.
// The larger area wins; DrawingML wins a tie.
std::unordered_map<std::string, DisplaySize> MeasureImageUses(xmlDoc* doc, std::string_view pictureNamespace, int dpi);

// A VML length in pixels at dpi; -1 for an unknown unit or no number.
double VmlLengthInPixels(std::string_view text, int dpi) noexcept;
