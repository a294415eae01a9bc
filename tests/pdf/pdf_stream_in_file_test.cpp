// Large stream data left in the source file: read on demand from the file the document opened,
// exactly the bytes the whole text would give; lengths that do not close the stream are read
// whole as before; a file changed after the load fails the read, a shortened one with a reason.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/foundation/failure_reason.h"
#include "engine/pdf/pdf_object.h"
#include "engine/pdf/pdf_object_cut.h"
#include "engine/pdf/pdf_util.h"
#include "pdf/support/deflate_bytes.h"
#include "pdf/support/pdf_document_fixture.h"
#include "pdf/support/pdf_text_builder.h"
#include "platform/imaging/image.h"
#include "support/change_time.h"
#include "trimora/result_codes.h"

namespace {

using Bytes = std::vector<BYTE>;

// Samples that hardly deflate, so that the stored stream is over a mebibyte.
constexpr uint32_t kSide = 640;
constexpr size_t kSampleBytes = size_t{kSide} * kSide * 3;

Bytes Samples()
{
    std::mt19937 generator(7);
    Bytes bytes(kSampleBytes);
    for (BYTE& b : bytes)
        b = static_cast<BYTE>(generator());
    return bytes;
}

struct ImageFile {
    std::string text;
    std::string object;  // the image object's whole text, as stored
    Bytes stored;
};

// A one-page file drawing image object 4; its /Length is lengthValue ("" for the true length),
// object 6 holds the true length for an indirect one.
ImageFile MakeImageFile(const Bytes& samples, const std::string& lengthValue = "")
{
    ImageFile file;
    file.stored = pdftest::Deflate(samples, 15);
    const std::string length = std::to_string(file.stored.size());
    pdftest::PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[3 0 R]/Count 1>>");
    pdf.Object(3, "<</Type/Page/Parent 2 0 R/MediaBox[0 0 640 640]/Resources<</XObject<</Im 4 0 R>>>>>>");
    const std::string dictionary =
        "<</Type/XObject/Subtype/Image/Width 640/Height 640/ColorSpace/DeviceRGB"
        "/BitsPerComponent 8/Filter/FlateDecode/Length " +
        (lengthValue.empty() ? length : lengthValue) + ">>";
    const size_t start =
        pdf.Object(4, dictionary + "stream\r\n" + std::string(file.stored.begin(), file.stored.end()) + "\nendstream");
    file.object = pdf.text.substr(start);
    pdf.Object(6, length);
    std::vector<pdftest::Line> lines{{0, 0, 65535, 'f'}};
    for (const auto& [number, at] : pdf.at)
        lines.push_back({number, at, 0, 'n'});
    lines.push_back({5, 0, 1, 'f'});
    pdftest::ClassicSection(pdf, lines, "/Size 7/Root 1 0 R");
    file.text = pdf.text;
    return file;
}

CPdfObject* Plain(IPdfObject* object) { return dynamic_cast<CPdfObject*>(object); }

Bytes Decoded(IPdfObject* object, HRESULT expected = S_OK)
{
    ComPtr<IMemoryData> data;
    EXPECT_EQ(object->CopyStreamData(data.Put(), nullptr), expected);
    if (!data)
        return {};
    const auto* p = static_cast<const BYTE*>(data->GetConstData());
    return Bytes(p, p + data->GetSize());
}

// Every row of the image, as RGB; the status of the first failure.
img::Status ReadRows(const img::Image& image, Bytes& rgb)
{
    std::unique_ptr<img::DecodedRows> rows;
    if (const img::Status opened = image.OpenRows(rows); opened != img::Status::Ok)
        return opened;
    rgb.assign(kSampleBytes, 0);
    for (uint32_t y = 0; y < kSide; ++y) {
        uint8_t* row[] = {rgb.data() + size_t{y} * kSide * 3};
        if (const img::Status status = rows->Read(row); status != img::Status::Ok)
            return status;
    }
    for (size_t i = 0; i < rgb.size(); i += 3)
        std::swap(rgb[i], rgb[i + 2]);
    return rows->Finish();
}

class PdfStreamInFileTest : public pdftest::PdfFileTest {};

TEST_F(PdfStreamInFileTest, TheDataStaysInTheFileUntilAskedForAndReadsAsTheWholeText)
{
    const Bytes samples = Samples();
    const ImageFile file = MakeImageFile(samples);
    ASSERT_GT(file.stored.size(), size_t{1} << 20);
    auto document = LoadText(file.text);
    ComPtr<IPdfObject> image;
    ASSERT_TRUE(SUCCEEDED(document->GetObject(4, image.Put(), 0)));
    ASSERT_TRUE(Plain(image.Get()));
    EXPECT_TRUE(Plain(image.Get())->StreamInFile().file);
    EXPECT_EQ(image->GetStreamSize(), file.stored.size());
    EXPECT_EQ(image->GetTextLength(), file.object.size());

    // Rows come from the file a piece at a time; the object still holds no data afterwards.
    std::unique_ptr<img::Image> rows;
    ASSERT_EQ(CPdfUtil::LoadImageRows(image.Get(), &rows, document.Get()), S_OK);
    Bytes rgb;
    EXPECT_EQ(ReadRows(*rows, rgb), img::Status::Ok);
    EXPECT_TRUE(rgb == samples);
    EXPECT_TRUE(Plain(image.Get())->StreamInFile().file);

    // Asked for, the data is read in: the text is the stored object's, byte for byte.
    EXPECT_TRUE(Decoded(image.Get()) == samples);
    EXPECT_FALSE(Plain(image.Get())->StreamInFile().file);
    std::string text(image->GetTextLength(), '\0');
    ASSERT_EQ(image->CopyText(text.data(), static_cast<UINT>(text.size()), nullptr), S_OK);
    EXPECT_EQ(text, file.object);
}

TEST_F(PdfStreamInFileTest, SavedDocumentsCopyOrWriteTheDataLeftInTheFile)
{
    const Bytes samples = Samples();
    const ImageFile file = MakeImageFile(samples);
    {
        auto document = LoadText(file.text);
        ComPtr<IPdfObject> image;
        ASSERT_TRUE(SUCCEEDED(document->GetObject(4, image.Put(), 0)));
        ASSERT_EQ(document->SaveToFile(W("same.pdf").c_str(), 1), S_OK);
        EXPECT_EQ(testsupport::ReadBytes(P("same.pdf")), file.text);
        // A changed dictionary: the object is written anew, its data read from the file.
        ASSERT_TRUE(SUCCEEDED(image->GetDictionary()->SetInteger("StructParent", 3, PDF_SEPARATOR_VALUE)));
        ASSERT_TRUE(SUCCEEDED(document->UpdateObject(image.Get())));
        ASSERT_EQ(document->SaveToFile(W("changed.pdf").c_str(), 1), S_OK);
    }
    ComPtr<CPdfDocument> again = NewPdfDocument();
    ASSERT_EQ(again->Load(W("changed.pdf").c_str(), false, 1), S_FALSE);
    ComPtr<IPdfObject> image;
    ASSERT_TRUE(SUCCEEDED(again->GetObject(4, image.Put(), 0)));
    EXPECT_EQ(image->GetDictionary()->GetInteger("StructParent", 0, nullptr, nullptr, 0), 3);
    EXPECT_TRUE(Decoded(image.Get()) == samples);
}

// Lengths that do not give data closed by "endstream" inside the object: the object is read
// whole and cut as its text cuts, as any object is.
TEST_F(PdfStreamInFileTest, LengthsThatDoNotCloseTheStreamReadTheObjectWhole)
{
    const Bytes samples = Samples();
    const size_t length = MakeImageFile(samples).stored.size();
    struct Case {
        const char* name;
        std::string length;
        bool leftInFile;
    };
    for (const Case& c : {Case{"past the file's end", "99999999", false},
                          Case{"short of endstream", std::to_string(length - 10), false},
                          Case{"over endstream into the next object", std::to_string(length + 40), false},
                          Case{"negative", "-5", false}, Case{"its own object", "4 0 R", false},
                          Case{"a missing object", "9 0 R", false}, Case{"another object", "6 0 R", true}}) {
        SCOPED_TRACE(c.name);
        const ImageFile file = MakeImageFile(samples, c.length);
        auto document = LoadText(file.text);
        ComPtr<IPdfObject> image;
        ASSERT_TRUE(SUCCEEDED(document->GetObject(4, image.Put(), 0)));
        ASSERT_TRUE(Plain(image.Get()));
        EXPECT_EQ(static_cast<bool>(Plain(image.Get())->StreamInFile().file), c.leftInFile);
        const char* begin = file.object.data();
        const PdfObjectCut cut = PdfCutObject(begin, begin + file.object.size());
        EXPECT_EQ(image->GetStreamSize(), cut.stream.size());
        EXPECT_TRUE(Decoded(image.Get()) == samples);
    }
}

// The data is read from the file the document opened, and only while it is as it was opened: a
// file put in its place, or the file rewritten at its size with its date put back, fails the read
// as changed; a file shortened under it fails with a reason; never with other bytes.
TEST_F(PdfStreamInFileTest, DataIsReadFromTheOpenedFileAndAShortenedOneFailsWithAReason)
{
    const Bytes samples = Samples();
    const ImageFile file = MakeImageFile(samples);
    {
        auto document = LoadText(file.text);
        ComPtr<IPdfObject> image;
        ASSERT_TRUE(SUCCEEDED(document->GetObject(4, image.Put(), 0)));
        testsupport::WaitUntilAChangeShows(P("in.pdf"));
        testsupport::WriteBytes(P("other.pdf"), MakeImageFile(Bytes(kSampleBytes, 9)).text);
        std::filesystem::rename(P("other.pdf"), P("in.pdf"));
        EXPECT_TRUE(Decoded(image.Get(), TRIMORA_E_ORIGINAL_CHANGED).empty());
        EXPECT_TRUE(document->SourceFile()->Changed());
    }
    {
        auto document = LoadText(file.text);
        ComPtr<IPdfObject> image;
        ASSERT_TRUE(SUCCEEDED(document->GetObject(4, image.Put(), 0)));
        struct stat loaded;
        ASSERT_EQ(::stat(P("in.pdf").c_str(), &loaded), 0);
        testsupport::WaitUntilAChangeShows(P("in.pdf"));
        std::string rewritten = file.text;
        const size_t inStream = file.text.find(file.object) + file.object.size() / 2;
        rewritten[inStream] = static_cast<char>(rewritten[inStream] ^ 1);
        std::fstream(P("in.pdf"), std::ios::in | std::ios::out | std::ios::binary)
            .write(rewritten.data(), std::streamsize(rewritten.size()));
        const struct timespec times[2] = {loaded.st_atim, loaded.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, P("in.pdf").c_str(), times, 0), 0);
        EXPECT_TRUE(Decoded(image.Get(), TRIMORA_E_ORIGINAL_CHANGED).empty());
        EXPECT_TRUE(document->SourceFile()->Changed());
    }

    auto document = LoadText(file.text);
    ComPtr<IPdfObject> image;
    ASSERT_TRUE(SUCCEEDED(document->GetObject(4, image.Put(), 0)));
    std::unique_ptr<img::Image> rows;
    ASSERT_EQ(CPdfUtil::LoadImageRows(image.Get(), &rows, document.Get()), S_OK);
    std::filesystem::resize_file(P("in.pdf"), file.text.size() / 2);

    FailureReasonScope scope;
    Bytes rgb;
    EXPECT_EQ(ReadRows(*rows, rgb), img::Status::Failed);
    EXPECT_TRUE(document->SourceFile()->Changed());
    EXPECT_NE(scope.Take().find(u"shortened"), std::u16string::npos);
    EXPECT_TRUE(Decoded(image.Get(), TRIMORA_E_ORIGINAL_CHANGED).empty());
    EXPECT_EQ(image->GetConstStreamPointer(), nullptr);
    std::string text(image->GetTextLength(), '\0');
    EXPECT_EQ(image->CopyText(text.data(), static_cast<UINT>(text.size()), nullptr), TRIMORA_E_ORIGINAL_CHANGED);
    EXPECT_NE(scope.Take().find(u"shortened"), std::u16string::npos);
    // Unchanged, it is copied from the file at the save: the same failure.
    EXPECT_EQ(document->SaveToFile(W("out.pdf").c_str(), 1), TRIMORA_E_ORIGINAL_CHANGED);
    EXPECT_NE(scope.Take().find(u"shortened"), std::u16string::npos);
}

}  // namespace
