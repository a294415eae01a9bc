// make-examples OUTDIR: writes the example documents photo.jpg, screenshot.png, report.pdf,
// proposal.docx and slides.pptx into OUTDIR (made with its parents when missing).
// make-examples --office-bench SLIDES PICTURES OUTDIR: the inputs of bench/office-bench.sh.
// make-examples --speed-bench OUTDIR: the inputs of bench/speed-bench.sh.
// The output is the same on every run: every picture is drawn from a fixed seed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "platform/imaging/encoders.h"
#include "tools/make_examples/office_bench.h"
#include "tools/make_examples/office_examples.h"
#include "tools/make_examples/output_file.h"
#include "tools/make_examples/picture.h"
#include "tools/make_examples/report.h"
#include "tools/make_examples/scenes.h"
#include "tools/make_examples/speed_bench.h"

namespace {

// The sizes and the quality named here repeat the arguments passed in MakePhoto and
// MakeScreenshot, so a change there needs one here.
constexpr std::string_view kUsage =
    "usage: make-examples OUTDIR\n"
    "       make-examples --office-bench SLIDES PICTURES OUTDIR\n"
    "       make-examples --speed-bench OUTDIR\n"
    "Writes photo.jpg (4000x3000 photograph, JPEG quality 95), screenshot.png (1920x1080 screenshot),\n"
    "report.pdf (three A4 pages with large photographic and graphic images), proposal.docx (a Word\n"
    "document with three 3000x2000 photographs) and slides.pptx (four slides, a 3000x2000 photograph\n"
    "each) into OUTDIR.\n"
    "With --office-bench: bench.pptx with SLIDES slides and bench.docx with PICTURES pictures, one\n"
    "3000x2000 photograph each, and the same photographs as OUTDIR/slides/slideNN.jpg and\n"
    "OUTDIR/document/pictureNN.jpg (counts 1 to 999).\n"
    "With --speed-bench: a 9000x9000 photograph as photo-9000.jpg, .png and .bmp, in photo-own.pdf (drawn\n"
    "at its size), photo-half.pdf (at half of it), flate-own.pdf and flate-half.pdf (Flate data) and\n"
    "photo-half.docx (shown at half of it), photos-16.pdf (sixteen 3000x2000 photographs, also as\n"
    "photos-16/photoNN.jpg), text-352.pdf\n"
    "(352 pages of text) and slim/slimNNNN.jpg (2000 small JPEG files).\n";

// mkdir -p: every missing folder of path, parents first.
bool MakeFolders(const std::string& path)
{
    // The search starts at index 1 so that a leading slash does not yield an empty first folder:
    // "/a/b" makes "/a" and then "/a/b". When no slash is left, substr up to npos is the whole
    // path, and that is the last round.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        // A folder that already exists is no failure. For any other error errno is left as it is,
        // because main puts it into its message.
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

// Has the signature that main's list of makers shares: the folder goes in, and on false error says
// why. The picture is made in memory first, so no file is begun for one that cannot be made.
bool MakePhoto(const std::string& folder, std::string& error)
{
    examples::Picture photo;
    if (!examples::MakePhotoJpeg(4000, 3000, 7, 95, photo)) {
        error = "cannot make the photograph";
        return false;
    }
    return examples::WriteOutputFile(folder + "/photo.jpg",
                                     {reinterpret_cast<const char*>(photo.jpeg.data()), photo.jpeg.size()}, error);
}

bool MakeScreenshot(const std::string& folder, std::string& error)
{
    img::Raster raster;
    std::vector<uint8_t> png;
    // The encoder runs only if the drawing succeeded, and a failure of either gives the same
    // message.
    if (examples::DrawScreenshot(1920, 1080, 17, raster) != img::Status::Ok ||
        img::EncodePng(raster, {}, png) != img::Status::Ok) {
        error = "cannot make the screenshot";
        return false;
    }
    return examples::WriteOutputFile(folder + "/screenshot.png",
                                     {reinterpret_cast<const char*>(png.data()), png.size()}, error);
}

bool MakeReport(const std::string& folder, std::string& error)
{
    std::string pdf;
    // error is filled by whichever of the two calls fails; the file is written only from a
    // finished report.
    return examples::BuildReport(pdf, error) && examples::WriteOutputFile(folder + "/report.pdf", pdf, error);
}

// A count of 1 to 999 in decimal; false for anything else.
bool ParseCount(std::string_view text, size_t& count)
{
    // Limiting the text to three digits sets the upper bound of 999 and also means that stoul
    // cannot throw. Leading zeros are allowed, so "007" is 7, while "000" is refused by the test
    // for zero below.
    if (text.empty() || text.size() > 3 || text.find_first_not_of("0123456789") != std::string_view::npos)
        return false;
    count = std::stoul(std::string(text));
    return count > 0;
}

// Returns the exit status 1, so that a caller can report and leave in one statement.
int Fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "make-examples: %s%s\n", what, detail.c_str());
    return 1;
}

}  // namespace

// Sorts the arguments into one of three modes, makes the output folder, and then runs that mode's
// maker. The exit status is 0 for success, 1 when something cannot be made and 2 for wrong usage.
int main(int argc, char** argv)
{
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        // data() can be passed as a C string because the view covers a whole literal, which ends
        // in a null.
        std::fputs(kUsage.data(), stdout);
        return 0;
    }
    size_t slides = 0;
    size_t pictures = 0;
    // A mode needs both its word and its exact number of arguments. With a wrong number neither
    // flag is set, and the test for a plain OUTDIR below refuses the line, as that must be a
    // single argument without a leading dash.
    const bool bench = args.size() == 4 && args[0] == "--office-bench";
    const bool speed = args.size() == 2 && args[0] == "--speed-bench";
    const bool valid = bench ? ParseCount(args[1], slides) && ParseCount(args[2], pictures)
                             : speed || (args.size() == 1 && !args[0].starts_with('-'));
    // With no arguments valid is already false, so back() is not called on an empty vector.
    if (!valid || args.back().empty()) {
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    // In all three modes the folder is the last argument.
    const std::string folder(args.back());
    if (!MakeFolders(folder))
        return Fail("cannot make ", folder + ": " + std::strerror(errno));
    std::string error;
    if (bench)
        return examples::MakeOfficeBench(slides, pictures, folder, error) ? 0 : Fail("", error);
    if (speed)
        return examples::MakeSpeedBench(folder, error) ? 0 : Fail("", error);
    // The makers run in this order and the first failure ends the run; files written before it
    // stay in the folder. The braced list works only while all four functions have the same type.
    for (auto* make : {MakePhoto, MakeScreenshot, MakeReport, examples::MakeOfficeExamples})
        if (!make(folder, error))
            return Fail("", error);
    return 0;
}
