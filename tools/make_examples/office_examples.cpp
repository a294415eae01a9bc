/*
 * Draws four photographs once and shares them between a Word proposal and a slide deck.
 * MakeOfficeExamples owns the pictures for the whole run, and both helpers refer to them by
 * address, so the array must outlive the two builds. Each helper assembles its package in memory
 * and writes it only if that succeeded.
 */
#include "tools/make_examples/office_examples.h"

#include <array>

#include "tools/make_examples/output_file.h"
#include "tools/make_examples/presentation.h"
#include "tools/make_examples/word_document.h"

namespace examples {

namespace {

bool MakeProposal(const std::array<Picture, 4>& photos, const std::string& folder, std::string& error)
{
    WordDocument document;
    document.title = "Valley survey: proposal for the next season";
    // The three sections take photos[0] to photos[2] in order. The figure numbers are typed into
    // the captions, one above the index, so adding or moving a section means renumbering them by
    // hand.
    document.sections = {
        {"Summary",
         {"This proposal extends the valley survey by one season and adds two stations on the southern slope. "
          "The methods stay as they were, so that the new readings can be set beside the three seasons already "
          "published.",
          "The budget covers the instruments of the new stations, four weeks of field work and the processing of "
          "the records; the timetable ends with the report in the autumn."},
         &photos[0],
         "Figure 1. The upper valley from the eastern station."},
        {"Sites",
         {"The two new stations stand where the meadow meets the forest, in sight of the lake, so that the same "
          "photographs cover the shore line, the tree line and the snow fields of the northern ridge."},
         &photos[1],
         "Figure 2. The southern slope, the proposed site of station 6."},
        {"Method",
         {"Each station is photographed at first light and again at noon from a fixed mark. The readings are "
          "entered the same day and checked against the previous season before the next round begins.",
          "Every step keeps the original record, so that any figure of the report can be traced back to the "
          "station, the day and the instrument that produced it."},
         &photos[2],
         "Figure 3. The lake shore below station 4 at noon."},
    };
    std::string docx;
    return BuildWordDocument(document, docx, error) && WriteOutputFile(folder + "/proposal.docx", docx, error);
}

bool MakeSlides(const std::array<Picture, 4>& photos, const std::string& folder, std::string& error)
{
    // All four photographs are used here; photos[3] appears in the slides alone.
    const Slide slides[] = {
        {"The valley survey", &photos[0]},
        {"Three seasons of readings", &photos[1]},
        {"Two new stations", &photos[2]},
        {"Timetable and budget", &photos[3]},
    };
    std::string pptx;
    return BuildPresentation("The valley survey", slides, pptx, error) &&
           WriteOutputFile(folder + "/slides.pptx", pptx, error);
}

}  // namespace

bool MakeOfficeExamples(const std::string& folder, std::string& error)
{
    // The size is part of both helpers' parameter types, so another count has to be changed there
    // too.
    std::array<Picture, 4> photos;
    // Seeds run from 501 to 504, one per picture; changing one changes the picture in every file
    // that shows it.
    for (size_t i = 0; i < photos.size(); ++i)
        if (!MakePhotoJpeg(kCameraWidth, kCameraHeight, 501 + i, kCameraQuality, photos[i])) {
            error = "cannot make a photograph";
            return false;
        }
    // The proposal comes first, so a failure in the slides leaves proposal.docx in place, and a
    // failure in the proposal means no slides are attempted.
    return MakeProposal(photos, folder, error) && MakeSlides(photos, folder, error);
}

}  // namespace examples
