// A Word document (.docx) as Office writes one: the main document with its styles, every
// picture an inline DrawingML picture in a paragraph of its own, and the pictures as
// word/media/imageN.jpeg, stored (JPEG data does not deflate).
#pragma once

#include <string>
#include <vector>

#include "tools/make_examples/picture.h"

namespace examples {

struct WordSection {
    std::string heading;  // none when empty
    std::vector<std::string> paragraphs;  // plain text
    const Picture* picture = nullptr;  // shown after the paragraphs, centred, with the caption under it
    std::string caption;
};

struct WordDocument {
    std::string title;
    std::vector<WordSection> sections;
    double pictureWidthInches = 6;  // the displayed width; the height follows the picture's aspect
};

// The package's bytes into docx; false with a reason in error.
bool BuildWordDocument(const WordDocument& document, std::string& docx, std::string& error);

}  // namespace examples
