// The engine as a program outside it uses it: public headers and the shared library only.
#include "trimora/exports.h"

#include <gtest/gtest.h>

#include "trimora/com_ptr.h"
#include "trimora/result_codes.h"

TEST(PublicSurface, CreatorsAnswerThroughTheSharedLibrary)
{
    EXPECT_EQ(CreatePdfDocument(nullptr), E_INVALIDARG);

    ComPtr<IPdfDocument> document;
    ASSERT_EQ(CreatePdfDocument(document.Put()), S_OK);
    ComPtr<IMemoryData> asBuffer;
    EXPECT_EQ(document->QueryInterface(IID_IMemoryData, asBuffer.PutVoid()), E_NOTIMPL);
    EXPECT_FALSE(asBuffer);

    ITrimoraUtil* util = GetTrimoraUtil();
    ASSERT_NE(util, nullptr);
    EXPECT_EQ(util->GetFileType(u"/tmp/report.pdf", false), DataTypePdf);
}
