// A presentation (.pptx) with the parts PowerPoint needs: the presentation, its properties, one
// slide master with one "Title Only" layout and a theme, and a slide per picture, each with a
// title placeholder and the picture fitted into a 9 x 6 inch box under it on a 16:9 slide. The
// pictures are ppt/media/imageN.jpeg, stored (JPEG data does not deflate).
#pragma once

#include <span>
#include <string>

#include "tools/make_examples/picture.h"

namespace examples {

struct Slide {
    std::string title;
    const Picture* picture = nullptr;
};

// The package's bytes into pptx; false with a reason in error.
bool BuildPresentation(std::string_view title, std::span<const Slide> slides, std::string& pptx, std::string& error);

}  // namespace examples
