// Loads every file of the qpdf corpora through the document: Load must end with a result code
// (no crash, no hang), and in a file that loads every object by index must be fetchable or
// refused with a failure code. Objects are fetched with caching on, as the image pass does.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "corpus/support/corpus_files.h"
#include "engine/pdf/pdf_document.h"
#include "platform/utf.h"
#include "support/case_name.h"

namespace {

const std::string kCorpusRoot = TRIMORA_SOURCE_DIR "/../shared/corpus/pdf/";

std::vector<std::string> FilesOf(const std::string& folder)
{
    std::vector<std::string> paths;
    for (const std::string& name : corpus::SortedNamesIn(kCorpusRoot + folder))
        paths.push_back(folder + "/" + name);
    return paths;
}

std::vector<std::string> CorpusFiles()
{
    std::vector<std::string> all = FilesOf("qpdf-qtest");
    const std::vector<std::string> fuzz = FilesOf("qpdf-fuzz");
    all.insert(all.end(), fuzz.begin(), fuzz.end());
    return all;
}

class PdfDocumentCorpus : public testing::TestWithParam<std::string> {};

TEST_P(PdfDocumentCorpus, LoadEndsWithAResultAndEveryIndexedObjectAnswers)
{
    ComPtr<CPdfDocument> document = NewPdfDocument();
    ASSERT_TRUE(document);
    const std::u16string path = plat::FromFsBytes(kCorpusRoot + GetParam());
    const HRESULT hr = document->Load(path.c_str(), false, 1);
    if (FAILED(hr))
        return;  // refused with a code: fine
    EXPECT_EQ(hr, S_FALSE);
    const int32_t count = document->GetObjectCount();
    for (int32_t i = 0; i < count; ++i) {
        ComPtr<IPdfObject> object;
        const HRESULT got = document->GetObjectByIndex(i, object.Put());
        EXPECT_TRUE(FAILED(got) || object) << "index " << i << " succeeded without an object";
        if (object)
            object->GetDictionary();
    }
    document->GetEncrypt();
}

INSTANTIATE_TEST_SUITE_P(Qpdf, PdfDocumentCorpus, testing::ValuesIn(CorpusFiles()), testsupport::NamedByFile{});
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PdfDocumentCorpus);

}  // namespace
