// Why an image file could not be slimmed, in words a person reads: what the decoder's status
// means for this file, with what its header says (a JPEG's sample precision, the pixel count
// beyond the cap).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/imaging/raster.h"

std::string ImageFailureReason(std::span<const uint8_t> file, img::Status status);

// Notes ImageFailureReason for the item that runs this work (nothing for Ok, a cancel or a
// shortage of memory, whose codes say it all).
void NoteImageFailure(std::span<const uint8_t> file, img::Status status) noexcept;
