// The example Office documents: proposal.docx, a Word document of a few paragraphs with three
// large photographs shown six inches wide, and slides.pptx, four slides each with a title and a
// large photograph. The presentation shows the document's photographs and one more, so that the
// pictures are drawn once.
#pragma once

#include <string>

namespace examples {

bool MakeOfficeExamples(const std::string& folder, std::string& error);

}  // namespace examples
