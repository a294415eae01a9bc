// Whether a PDF document carries a digital signature, which any rewrite would break.
#pragma once

#include "trimora/pdf_document.h"

// True when the catalog's /AcroForm has /SigFlags with bit 1 set, or when a signature
// dictionary (one with /ByteRange) is reachable from its fields or from the catalog's /Perms.
// The field tree is walked to a bounded depth and size, each object once.
bool IsSignedPdf(IPdfDocument* document);
