// make-examples OUTDIR: writes the example documents photo.jpg, screenshot.png and report.pdf
// into OUTDIR (made with its parents when missing). The output is the same on every run: every picture is drawn
// from a fixed seed.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <sys/stat.h>

#include "platform/imaging/encoders.h"
#include "tools/make_examples/output_file.h"
#include "tools/make_examples/report.h"
#include "tools/make_examples/scenes.h"

namespace {

constexpr std::string_view kUsage =
    "usage: make-examples OUTDIR\n"
    "Writes photo.jpg (4000x3000 photograph, JPEG quality 95), screenshot.png (1920x1080 screenshot)\n"
    "and report.pdf (three A4 pages with large photographic and graphic images) into OUTDIR.\n";

// mkdir -p: every missing folder of path, parents first.
bool MakeFolders(const std::string& path)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string prefix = path.substr(0, slash);
        if (mkdir(prefix.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}

bool MakePhoto(const std::string& folder, std::string& error)
{
    img::Raster raster;
    std::vector<uint8_t> jpeg;
    img::JpegEncodeOptions options;
    options.quality = 95;
    raster.SetResolution({300, 300});
    if (examples::DrawPhoto(4000, 3000, 7, raster) != img::Status::Ok ||
        img::EncodeJpeg(raster, options, jpeg) != img::Status::Ok) {
        error = "cannot make the photograph";
        return false;
    }
    return examples::WriteOutputFile(folder + "/photo.jpg", {reinterpret_cast<const char*>(jpeg.data()), jpeg.size()},
                                     error);
}

bool MakeScreenshot(const std::string& folder, std::string& error)
{
    img::Raster raster;
    std::vector<uint8_t> png;
    if (examples::DrawScreenshot(1920, 1080, 17, raster) != img::Status::Ok ||
        img::EncodePng(raster, {}, png) != img::Status::Ok) {
        error = "cannot make the screenshot";
        return false;
    }
    return examples::WriteOutputFile(folder + "/screenshot.png", {reinterpret_cast<const char*>(png.data()), png.size()},
                                     error);
}

bool MakeReport(const std::string& folder, std::string& error)
{
    std::string pdf;
    return examples::BuildReport(pdf, error) && examples::WriteOutputFile(folder + "/report.pdf", pdf, error);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        std::fputs(kUsage.data(), stdout);
        return 0;
    }
    if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') {
        std::fputs(kUsage.data(), stderr);
        return 2;
    }
    const std::string folder = argv[1];
    if (!MakeFolders(folder)) {
        std::fprintf(stderr, "make-examples: cannot make %s: %s\n", folder.c_str(), std::strerror(errno));
        return 1;
    }
    std::string error;
    for (auto* make : {MakePhoto, MakeScreenshot, MakeReport}) {
        if (!make(folder, error)) {
            std::fprintf(stderr, "make-examples: %s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
