// The image XObjects of a file we did not write, loaded by CPdfUtil::LoadImage from the data
// CopyStreamData gives (the raw bytes when it refuses the filter): the RGB ones match what
// pdfimages (poppler) extracts, exactly enough for samples and within 40 dB PSNR for JPEG data;
// the CMYK, gray and RunLength ones are refused.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "corpus/support/corpus_document.h"
#include "corpus/support/tool_run.h"
#include "engine/pdf/pdf_stream_data.h"
#include "engine/pdf/pdf_util.h"
#include "platform/imaging/image.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/result_codes.h"

namespace {

// One test opens the PDF with the project's own reader and runs pdfimages twice on the same file,
// first for a list that ties object numbers to image numbers, then to extract PNG files. For each
// object in the expectation table it decodes the stream and calls LoadImage; when that succeeds,
// convert turns the matching PNG into a PPM whose samples are compared with ours. The list has to
// be parsed before the loop, because the PNG names carry pdfimages' numbers and not object
// numbers.
const std::string kFile = TRIMORA_SOURCE_DIR "/../shared/corpus/pdf/qpdf-qtest/image-streams.pdf";
constexpr std::chrono::seconds kToolLimit{60};

// Walks the PATH entries in order and returns the first candidate that access() reports as
// executable. An empty result means not found, which the test turns into a skip. Empty entries,
// which a shell would take as the current folder, are passed over.
std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + name;
        if (!folder.empty() && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

// A folder of its own under the temporary folder, removed with everything in it.
struct TempFolder {
    TempFolder()
    {
        // mkdtemp fills in the XXXXXX in place, so it needs a writable string. On failure path
        // stays empty, which the test asserts against and the destructor checks before removing
        // anything.
        std::string pattern = (std::filesystem::temp_directory_path() / "trimora-pdfimages-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~TempFolder()
    {
        // With the error_code overload a failed removal does not throw out of the destructor,
        // which would end the test process.
        std::error_code ignored;
        if (!path.empty())
            std::filesystem::remove_all(path, ignored);
    }
    std::string path;
};

// Rows run top down without padding in R, G, B order, so sample c of pixel (x, y) is at (y * width
// + x) * 3 + c.
struct Pixels {
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened gives an empty string, which ParsePpm then rejects for want of
    // a header.
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A binary PPM (P6, maxval 255) as ImageMagick writes it.
bool ParsePpm(const std::string& ppm, Pixels& out)
{
    std::istringstream in(ppm);
    std::string magic;
    int maxval = 0;
    in >> magic >> out.width >> out.height >> maxval;
    if (!in || magic != "P6" || maxval != 255)
        return false;
    // Extraction stops right after the digits of maxval. For the header "P6\n2 1\n255\n" tellg
    // gives 10, the index of the last newline, and the samples start at 11.
    const auto start = static_cast<size_t>(in.tellg()) + 1;  // one white-space byte ends the header
    // The product is formed in size_t because 32-bit arithmetic could wrap for large dimensions.
    // Too few samples are refused; bytes after them are ignored.
    const size_t size = size_t{out.width} * out.height * 3;
    if (ppm.size() < start + size)
        return false;
    out.rgb.assign(ppm.begin() + static_cast<std::ptrdiff_t>(start),
                   ppm.begin() + static_cast<std::ptrdiff_t>(start + size));
    return true;
}

struct Comparison {
    int largestDifference = 0;
    double psnr = 0;
};

// Loops over the dimensions of theirs, so the caller must first check that both sizes agree. The
// mean squared error covers all three channels; an error of about 6.5 corresponds to 40 dB.
Comparison Compare(const img::Raster& ours, const Pixels& theirs)
{
    Comparison result;
    double squares = 0;
    for (uint32_t y = 0; y < theirs.height; ++y)
        for (uint32_t x = 0; x < theirs.width; ++x)
            for (size_t c = 0; c < 3; ++c) {
                const int a = ours.Row(y)[3 * x + (2 - c)];  // BGR
                const int b = theirs.rgb[(size_t{y} * theirs.width + x) * 3 + c];
                result.largestDifference = std::max(result.largestDifference, std::abs(a - b));
                squares += double(a - b) * (a - b);
            }
    const double mse = squares / (double(theirs.width) * theirs.height * 3);
    // Identical images would divide by zero; infinity passes the lower bound on PSNR instead.
    result.psnr = mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
    return result;
}

// Object number → pdfimages' image number, from its list.
std::map<int, int> ImageNumbers(const std::string& list)
{
    // Only rows typed "image" count, so headings and soft masks drop out. A row starting "1 0
    // image 50 50 rgb 3 8 image no 20 0" has the image number in f[1] and the object number in
    // f[10], and gives numbers[20] = 0.
    std::map<int, int> numbers;
    std::istringstream lines(list);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string field; fields >> field;)
            f.push_back(field);
        if (f.size() > 11 && f[2] == "image" && std::isdigit(static_cast<unsigned char>(f[1][0])))
            numbers[std::stoi(f[10])] = std::stoi(f[1]);
    }
    return numbers;
}

// For images that load, jpeg selects the tolerance and whether LoadImage must hand back a
// keep-alive buffer. For refused ones only result is checked.
struct Expected {
    HRESULT result;
    bool jpeg;
};

// The file's images: CMYK, RGB and gray, each as samples, DCT data and RunLength data.
const std::map<int, Expected> kExpected = {
    {14, {TRIMORA_E_UNKNOWN_FORMAT, false}},
    {16, {TRIMORA_E_UNKNOWN_FORMAT, true}},
    {18, {TRIMORA_E_UNKNOWN_FORMAT, false}},
    {20, {S_OK, false}},
    {22, {S_OK, true}},
    {24, {TRIMORA_E_UNKNOWN_FORMAT, false}},
    {26, {TRIMORA_E_UNKNOWN_FORMAT, false}},
    {28, {TRIMORA_E_UNKNOWN_FORMAT, true}},
    {30, {TRIMORA_E_UNKNOWN_FORMAT, false}},
};

TEST(PdfImageCorpus, ImageStreamsMatchPdfimages)
{
    const std::string pdfimages = FindProgram("pdfimages");
    const std::string convert = FindProgram("convert");
    if (!std::filesystem::exists(kFile) || pdfimages.empty() || convert.empty())
        GTEST_SKIP() << "needs " << kFile << ", pdfimages (poppler-utils) and convert (ImageMagick)";

    ComPtr<IMemoryData> bytes;
    ASSERT_EQ(PdfReadWholeFile(kFile.c_str(), bytes), S_OK);
    auto document = corpus::MakeCorpusDocument();
    ASSERT_EQ(document->Open(bytes.Get()), S_OK);

    TempFolder folder;
    ASSERT_FALSE(folder.path.empty());
    const corpus::ToolRun list = corpus::RunTool({pdfimages, "-list", kFile}, kToolLimit);
    ASSERT_TRUE(list.ExitedWith(0)) << list.Describe();
    const std::map<int, int> numbers = ImageNumbers(list.out);
    const corpus::ToolRun extract = corpus::RunTool({pdfimages, "-png", kFile, folder.path + "/img"}, kToolLimit);
    ASSERT_TRUE(extract.ExitedWith(0)) << extract.Describe();

    int loaded = 0;
    for (const auto& [number, expected] : kExpected) {
        SCOPED_TRACE("object " + std::to_string(number));
        ComPtr<IPdfObject> object;
        ASSERT_EQ(document->GetObject(number, object.Put(), -1), S_OK);
        ASSERT_TRUE(object && object->GetDictionary());
        IPdfDictionary* dictionary = object->GetDictionary();
        ASSERT_EQ(dictionary->IsNameValue("Subtype", "Image", document.Get()), S_OK);

        // What the image pass hands over: the decoded data, or nothing when a filter is refused;
        // LoadImage is given the raw bytes then, and must refuse them by their filter.
        ComPtr<IMemoryData> data;
        if (FAILED(object->CopyStreamData(data.Put(), nullptr))) {
            // The buffer object gets the count that was actually read, not the length asked for.
            std::vector<char> raw(object->GetStreamLength());
            UINT read = 0;
            ASSERT_EQ(object->ReadStreamBytes(raw.data(), static_cast<UINT>(raw.size()), &read), S_OK);
            NewMemoryData(data, raw.data(), read, read);
        }
        // Covers both a successful decode that gave no data and a raw buffer that could not be
        // made.
        ASSERT_TRUE(data);
        std::unique_ptr<img::Image> image;
        ComPtr<IMemoryData> keepAlive;
        const HRESULT hr = CPdfUtil::LoadImage(static_cast<const BYTE*>(data->GetConstData()), data->GetSize(), &image,
                                               document.Get(), dictionary, keepAlive.Put());
        ASSERT_EQ(hr, expected.result);
        // The result already equals the expected one, so anything but S_OK is a wanted refusal
        // without pixels to compare.
        if (hr != S_OK)
            continue;
        ++loaded;
        EXPECT_EQ(bool(keepAlive), !expected.jpeg);

        img::Raster ours;
        ASSERT_EQ(image->Pixels({}, ours), img::Status::Ok);
        // Compare's channel swap is right for 24-bit BGR only.
        ASSERT_EQ(ours.GetLayout(), img::Layout::Bgr24);
        // Gives a readable failure before numbers.at could throw for an object missing from the
        // list.
        ASSERT_EQ(numbers.count(number), 1u);
        char name[32];
        std::snprintf(name, sizeof name, "/img-%03d", numbers.at(number));
        const std::string png = folder.path + name + ".png";
        const std::string ppm = folder.path + name + ".ppm";  // a file: the tool's pipe is too small
        const corpus::ToolRun converted = corpus::RunTool({convert, png, ppm}, kToolLimit);
        ASSERT_TRUE(converted.ExitedWith(0)) << converted.Describe();
        Pixels theirs;
        ASSERT_TRUE(ParsePpm(ReadFile(ppm), theirs));
        // Compare relies on this equality to stay inside our rows.
        ASSERT_EQ(ours.GetSize(), (img::Size{theirs.width, theirs.height}));
        const Comparison comparison = Compare(ours, theirs);
        RecordProperty("object" + std::to_string(number), std::to_string(comparison.psnr) + " dB, largest difference " +
                                                              std::to_string(comparison.largestDifference));
        // JPEG decoders may round differently, so those pixels are judged by overall error; plain
        // samples may differ by two levels at most.
        if (expected.jpeg)
            EXPECT_GE(comparison.psnr, 40.0) << "largest difference " << comparison.largestDifference;
        else
            EXPECT_LE(comparison.largestDifference, 2);
    }
    // Matches the two S_OK rows of the table, objects 20 and 22.
    EXPECT_EQ(loaded, 2);
}

}  // namespace
