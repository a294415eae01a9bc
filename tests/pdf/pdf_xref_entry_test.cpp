#include <gtest/gtest.h>

#include "engine/pdf/pdf_xref_entry.h"

TEST(XRefEntry, Builds) { EXPECT_TRUE(NewPdfXRefEntry()); }
