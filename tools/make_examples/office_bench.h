// The inputs of bench/office-bench.sh: a presentation of SLIDES slides and a Word document of
// PICTURES pictures, one photograph each, and the same photographs, byte for byte, as
// stand-alone JPEG files, so that slimming the packages can be set beside slimming their pictures.
#pragma once

#include <cstddef>
#include <string>

namespace examples {

// Writes bench.pptx, bench.docx, and the photographs as slides/slideNN.jpg and
// document/pictureNN.jpg, into folder (which must exist).
bool MakeOfficeBench(size_t slides, size_t pictures, const std::string& folder, std::string& error);

}  // namespace examples
