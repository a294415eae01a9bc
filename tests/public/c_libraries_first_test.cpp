// libjpeg and glib define TRUE and FALSE as macros of their own; included before the engine's
// headers, all three must still compile and agree.
// libjpeg needs <cstdio> before it.
// clang-format off
#include <cstdio>
#include <jpeglib.h>
#include <glib.h>
// clang-format on

#include "trimora/exports.h"

#include <gtest/gtest.h>

#include "trimora/com_ptr.h"

TEST(PublicHeadersAfterCLibraries, TruthValuesAgreeAndExportsTakeThem)
{
    EXPECT_EQ(TRUE, 1);
    EXPECT_EQ(FALSE, 0);
    const boolean jpegTrue = TRUE;
    const gboolean glibTrue = TRUE;
    EXPECT_EQ(jpegTrue, glibTrue);

    ComPtr<IMemoryPartData> part;
    const char bytes[] = "abc";
    ASSERT_EQ(CreateMemoryPartData(part.Put(), 3, bytes, 3, 4, TRUE), S_OK);
    ASSERT_EQ(part->GetCapacity(), 7u);
    const auto* buffer = static_cast<const char*>(part->GetConstBuffer());
    EXPECT_EQ(std::string_view(buffer, 3), "abc");
    EXPECT_EQ(buffer[6], '\0');
}
