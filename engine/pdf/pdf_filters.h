// Stream filters and predictors: the Flate and text decoders, predictors and filter chains.
#pragma once

#include "engine/pdf/pdf_ascii_filters.h"
#include "engine/pdf/pdf_decode_limits.h"
#include "engine/pdf/pdf_filter_chain.h"
#include "engine/pdf/pdf_flate.h"
#include "engine/pdf/pdf_predictors.h"
