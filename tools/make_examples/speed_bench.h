// The inputs of bench/speed-bench.sh: an 81-megapixel photograph as JPEG, PNG and BMP files, in
// PDF files (JPEG and Flate data, drawn at its own size and at half of it) and in a Word
// document that shows it at half its size, a PDF of sixteen
// photographs, a 352-page PDF of text alone, and a folder of small JPEG files that the default
// settings cannot make smaller.
#pragma once

#include <string>

namespace examples {

// Writes photo-9000.jpg, photo-9000.png, photo-9000.bmp, photo-own.pdf, photo-half.pdf,
// flate-own.pdf, flate-half.pdf, photo-half.docx, photos-16.pdf, text-352.pdf and
// slim/slimNNNN.jpg (2,000 of them) into folder (which must exist).
bool MakeSpeedBench(const std::string& folder, std::string& error);

}  // namespace examples
