// A test fixture that writes PDF text into a temporary folder and loads it as a document.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/pdf/pdf_document.h"
#include "support/temp_folder.h"

namespace pdftest {

class PdfFileTest : public testsupport::TempFolderTest {
protected:
    // Writes text as name and loads it, expecting the load's result (S_FALSE for a normal load).
    ComPtr<CPdfDocument> LoadText(const std::string& text, HRESULT expected = S_FALSE, const char* name = "in.pdf")
    {
        testsupport::WriteBytes(P(name), text);
        ComPtr<CPdfDocument> document = NewPdfDocument();
        EXPECT_TRUE(document);
        EXPECT_EQ(document->Load(W(name).c_str(), false, 1), expected) << name;
        return document;
    }

    // The object numbers in the order of GetObjectByIndex.
    static std::vector<int> NumbersByIndex(CPdfDocument* document)
    {
        std::vector<int> numbers;
        for (int32_t i = 0; i < document->GetObjectCount(); ++i) {
            ComPtr<IPdfObject> object;
            EXPECT_TRUE(SUCCEEDED(document->GetObjectByIndex(i, object.Put()))) << i;
            numbers.push_back(object ? object->GetObjectNumber() : -1);
        }
        return numbers;
    }
};

}  // namespace pdftest
