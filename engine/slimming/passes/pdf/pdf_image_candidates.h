// Which image XObjects the PDF image pass may re-encode as RGB JPEG.
#pragma once

#include "trimora/pdf_document.h"
#include "trimora/pdf_object.h"

// True for an image whose samples the pass can turn into an RGB JPEG without changing what
// the page shows: a /Subtype /Image stream with a /Filter, no /SMask, 8 bits per component, a
// non-zero size, an RGB colour space (for JPEG data: DeviceRGB or an RGB ICC profile), the
// default /Decode, no colour-key /Mask and no /ColorTransform 0. The decoding that follows
// refuses what only the data can show (gray or CMYK samples, short data, other filters).
bool IsSlimmableImage(IPdfDocument* document, IPdfObject* object);
