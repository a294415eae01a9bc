/*
 * Draws two separate sets of photographs, writes each picture as a stand-alone JPEG and hands the
 * same in-memory pictures to the presentation and Word builders. The presentation is completed
 * before the document is begun, and the first failure stops the run with its reason in error.
 */
#include "tools/make_examples/office_bench.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include <sys/stat.h>

#include "tools/make_examples/output_file.h"
#include "tools/make_examples/presentation.h"
#include "tools/make_examples/word_document.h"

namespace examples {

namespace {

std::string Numbered(const char* stem, size_t number)
{
    char name[32];
    // The number is padded to two digits but not cut: 7 gives slide07.jpg and 100 gives
    // slide100.jpg.
    std::snprintf(name, sizeof name, "%s%02zu.jpg", stem, number);
    return name;
}

// count photographs from seeds firstSeed on, each also written as folder/stem01.jpg and on.
bool MakePhotos(size_t count, uint64_t firstSeed, const std::string& folder, const char* stem,
                std::vector<Picture>& photos, std::string& error)
{
    // A folder left by an earlier run is accepted. mkdir makes one level only, so the parent must
    // already exist.
    if (mkdir(folder.c_str(), 0777) != 0 && errno != EEXIST) {
        error = "cannot make " + folder + ": " + std::strerror(errno);
        return false;
    }
    // Sized once, before any address is taken: callers keep pointers to the elements, which a
    // later resize could invalidate.
    photos.resize(count);
    for (size_t i = 0; i < count; ++i) {
        if (!MakePhotoJpeg(kCameraWidth, kCameraHeight, firstSeed + i, kCameraQuality, photos[i])) {
            error = "cannot make a photograph";
            return false;
        }
        const std::vector<uint8_t>& jpeg = photos[i].jpeg;
        if (!WriteOutputFile(folder + "/" + Numbered(stem, i + 1),
                             {reinterpret_cast<const char*>(jpeg.data()), jpeg.size()}, error))
            return false;
    }
    return true;
}

bool MakePresentation(size_t count, const std::string& folder, std::string& error)
{
    std::vector<Picture> photos;
    // Photograph i has seed 1000 + i here and 2000 + i in the document, so the two sets share no
    // seed up to 1000 slides.
    if (!MakePhotos(count, 1000, folder + "/slides", "slide", photos, error))
        return false;
    std::vector<Slide> slides;
    // Slides point into photos, which must stay alive and unresized until the package is built.
    for (size_t i = 0; i < count; ++i)
        slides.push_back({"Station " + std::to_string(i + 1), &photos[i]});
    std::string pptx;
    return BuildPresentation("Stations of the valley survey", slides, pptx, error) &&
           WriteOutputFile(folder + "/bench.pptx", pptx, error);
}

bool MakeDocument(size_t count, const std::string& folder, std::string& error)
{
    std::vector<Picture> photos;
    if (!MakePhotos(count, 2000, folder + "/document", "picture", photos, error))
        return false;
    WordDocument document;
    document.title = "Stations of the valley survey";
    for (size_t i = 0; i < count; ++i) {
        const std::string number = std::to_string(i + 1);
        // The section borrows its picture by address, while its texts are built afresh; heading,
        // paragraph and caption all carry the number counted from 1.
        document.sections.push_back({"Station " + number,
                                     {"The view from station " + number + " at first light, from its fixed mark."},
                                     &photos[i],
                                     "Figure " + number + ". Station " + number + "."});
    }
    std::string docx;
    return BuildWordDocument(document, docx, error) && WriteOutputFile(folder + "/bench.docx", docx, error);
}

}  // namespace

bool MakeOfficeBench(size_t slides, size_t pictures, const std::string& folder, std::string& error)
{
    // When the document fails, the presentation and its photographs stay on disk.
    return MakePresentation(slides, folder, error) && MakeDocument(pictures, folder, error);
}

}  // namespace examples
