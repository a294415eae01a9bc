// The parts of a presentation that do not depend on its slides: the theme, the slide master and
// its one "Title Only" layout, and the presentation properties.
#pragma once

#include <string>
#include <string_view>

namespace examples {

std::string ThemeXml();
// The master: a title placeholder at the top, the colour map, the layout as its rId1.
std::string SlideMasterXml();
std::string SlideLayoutXml();
std::string PresentationPropertiesXml();

// The non-visual and group properties a shape tree (p:spTree) starts with.
std::string ShapeTreeStart();
// The title placeholder, shape 2, with the given shape properties (p:spPr) and text.
std::string TitlePlaceholder(std::string_view shapeProperties, std::string_view text);

// The namespace declarations of a PresentationML root element: a, r and p.
std::string PresentationNamespaces();

}  // namespace examples
