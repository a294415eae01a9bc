// The example report: a three-page A4 PDF with large images, as word processors export them.
#pragma once

#include <string>

namespace examples {

// Page 1: a full-width DCTDecode photograph under a heading. Page 2: a FlateDecode RGB chart.
// Page 3: a second photograph, a FlateDecode diagram and paragraphs in Helvetica.
// False with a reason in error when an image cannot be made.
bool BuildReport(std::string& pdf, std::string& error);

}  // namespace examples
