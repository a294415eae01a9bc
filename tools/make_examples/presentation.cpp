/*
 * Packs titled pictures into a .pptx by first fixing every part name and relationship id, then
 * writing the XML, and last the JPEG data. Parts refer to each other only by ids such as rId2, so
 * the ids written inside an XML part must agree with the relationships written beside it. The
 * fixed parts come from the presentation_parts functions, while SlideXml makes one slide at a
 * time. Packing stops at the first entry that fails, and the caller's pptx is replaced only once
 * the archive is finished.
 */
#include "tools/make_examples/presentation.h"

#include <algorithm>
#include <vector>

#include "tools/make_examples/office_parts.h"
#include "tools/make_examples/presentation_parts.h"
#include "tools/make_examples/zip_package.h"

namespace examples {

namespace {

// Relationship types are identifiers compared as whole strings, not addresses to fetch. A reader
// learns the role of a part from them, not from its path.
constexpr std::string_view kSlideMasterType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideMaster";
constexpr std::string_view kSlideLayoutType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slideLayout";
constexpr std::string_view kSlideType = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide";
constexpr std::string_view kPresPropsType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/presProps";
constexpr int64_t kSlideWidth = 12192000;  // 13.333 x 7.5 inches
constexpr int64_t kSlideHeight = 6858000;
// The box is 8229600 x 5486400 EMU. With a quarter inch left free below it, its top lies at
// 6858000 - 5486400 - 228600 = 1143000.
constexpr int64_t kBoxWidth = 9 * ooxml::kEmuPerInch;
constexpr int64_t kBoxHeight = 6 * ooxml::kEmuPerInch;
constexpr int64_t kBoxTop = kSlideHeight - kBoxHeight - ooxml::kEmuPerInch / 4;

// Needs a picture with nonzero width and height, since both serve as divisors; BuildPresentation
// checks this before any slide is made.
std::string SlideXml(const Slide& slide)
{
    // The picture fitted into the box, centred across the slide.
    int64_t cx = kBoxWidth;
    // Multiplying before dividing keeps the precision, and the int64_t constant makes it 64-bit
    // arithmetic. A 3000 x 2000 picture gives exactly 5486400, the box height, and keeps the full
    // width.
    int64_t cy = kBoxWidth * slide.picture->height / slide.picture->width;
    if (cy > kBoxHeight) {
        // Too tall at full width, so the height decides instead: 2000 x 3000 pixels would need
        // 12344400, and becomes 3657600 wide by 5486400 high.
        cy = kBoxHeight;
        cx = kBoxHeight * slide.picture->width / slide.picture->height;
    }
    const int64_t x = (kSlideWidth - cx) / 2;
    // A picture lower than the box is centred in it: 3000 x 1000 pixels gives cy = 2743200 and y =
    // 1143000 + 1371600 = 2514600.
    const int64_t y = kBoxTop + (kBoxHeight - cy) / 2;
    // This position overrides the one inherited from the master. The title ends at 91440 + 914400
    // = 1005840, above the picture box at 1143000.
    const std::string title = TitlePlaceholder(
        "<p:spPr><a:xfrm><a:off x=\"609600\" y=\"91440\"/><a:ext cx=\"10972800\" cy=\"914400\"/></a:xfrm></p:spPr>",
        slide.title);
    // Shape id 3 follows the tree's 1 and the title's 2, as ids must differ within a slide. The
    // rId2 in a:blip is the image entry of slideRelationships below.
    const std::string picture =
        "<p:pic><p:nvPicPr><p:cNvPr id=\"3\" name=\"Picture 2\" descr=\"" + XmlText(slide.title) +
        "\"/><p:cNvPicPr><a:picLocks noChangeAspect=\"1\"/></p:cNvPicPr><p:nvPr/></p:nvPicPr>"
        "<p:blipFill><a:blip r:embed=\"rId2\"/><a:stretch><a:fillRect/></a:stretch></p:blipFill>"
        "<p:spPr><a:xfrm><a:off x=\"" +
        std::to_string(x) + "\" y=\"" + std::to_string(y) + "\"/><a:ext cx=\"" + std::to_string(cx) + "\" cy=\"" +
        std::to_string(cy) + "\"/></a:xfrm><a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr></p:pic>";
    return std::string(ooxml::kXmlDeclaration) + "<p:sld " + PresentationNamespaces() + "><p:cSld><p:spTree>" +
           ShapeTreeStart() + title + picture +
           "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sld>";
}

}  // namespace

bool BuildPresentation(std::string_view title, std::span<const Slide> slides, std::string& pptx, std::string& error)
{
    // The null test comes first so that the sizes are read only through a valid pointer. An empty
    // slide list is refused too, and pptx stays untouched.
    if (slides.empty() || std::ranges::any_of(slides, [](const Slide& slide) {
            return !slide.picture || slide.picture->width == 0 || slide.picture->height == 0;
        })) {
        error = "a presentation needs slides, each with a picture of some size";
        return false;
    }
    // These ids are fixed: the master list in the presentation XML names rId1. Slides are numbered
    // after them, so an entry added here moves the slide ids along by itself.
    std::vector<Relationship> relationships{
        {"rId1", kSlideMasterType, "slideMasters/slideMaster1.xml"},
        {"rId2", ooxml::kThemeType, "theme/theme1.xml"},
        {"rId3", kPresPropsType, "presProps.xml"},
    };
    std::vector<std::string> slideNames;
    std::vector<PartType> types{
        {"/ppt/presentation.xml", "application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"},
        {"/ppt/presProps.xml", "application/vnd.openxmlformats-officedocument.presentationml.presProps+xml"},
        {"/ppt/slideMasters/slideMaster1.xml",
         "application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"},
        {"/ppt/slideLayouts/slideLayout1.xml",
         "application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"},
        {"/ppt/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
    };
    // All named first: the content types refer to the names.
    for (size_t i = 0; i < slides.size(); ++i)
        slideNames.push_back("/ppt/slides/slide" + std::to_string(i + 1) + ".xml");
    std::string slideIds;
    for (size_t i = 0; i < slides.size(); ++i) {
        types.push_back({slideNames[i], "application/vnd.openxmlformats-officedocument.presentationml.slide+xml"});
        // With three fixed relationships the first slide gets rId4. The id is taken before
        // push_back, while size() + 1 is still the next free number.
        const std::string id = "rId" + std::to_string(relationships.size() + 1);
        // Targets are relative to the folder of presentation.xml, so the five characters of
        // "/ppt/" are cut: "/ppt/slides/slide1.xml" becomes "slides/slide1.xml".
        relationships.push_back({id, kSlideType, slideNames[i].substr(5)});
        // The numeric slide id is separate from the relationship id. PresentationML reserves the
        // values below 256, so the slides count up from there.
        slideIds += "<p:sldId id=\"" + std::to_string(256 + i) + "\" r:id=\"" + id + "\"/>";
    }
    const std::string presentation =
        std::string(ooxml::kXmlDeclaration) + "<p:presentation " + PresentationNamespaces() +
        "><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst><p:sldIdLst>" +
        slideIds + "</p:sldIdLst><p:sldSz cx=\"" + std::to_string(kSlideWidth) + "\" cy=\"" +
        std::to_string(kSlideHeight) + "\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>";
    // Master and layout point at each other. The master's rId1 must stay the layout, because
    // SlideMasterXml names it in its layout list.
    const Relationship masterRelationships[] = {{"rId1", kSlideLayoutType, "../slideLayouts/slideLayout1.xml"},
                                                {"rId2", ooxml::kThemeType, "../theme/theme1.xml"}};
    const Relationship layoutRelationships[] = {{"rId1", kSlideMasterType, "../slideMasters/slideMaster1.xml"}};

    ZipPackage zip;
    // The && chain ends at the first failed Add, and the loops below test added too, so nothing
    // more is packed after a failure.
    bool added = zip.Add("[Content_Types].xml", ContentTypesXml(types)) &&
                 zip.Add("_rels/.rels", PackageRelationshipsXml("ppt/presentation.xml")) &&
                 zip.Add("docProps/core.xml", CorePropertiesXml(title)) &&
                 zip.Add("docProps/app.xml", AppPropertiesXml()) && zip.Add("ppt/presentation.xml", presentation) &&
                 zip.Add("ppt/_rels/presentation.xml.rels", RelationshipsXml(relationships)) &&
                 zip.Add("ppt/presProps.xml", PresentationPropertiesXml()) &&
                 zip.Add("ppt/slideMasters/slideMaster1.xml", SlideMasterXml()) &&
                 zip.Add("ppt/slideMasters/_rels/slideMaster1.xml.rels", RelationshipsXml(masterRelationships)) &&
                 zip.Add("ppt/slideLayouts/slideLayout1.xml", SlideLayoutXml()) &&
                 zip.Add("ppt/slideLayouts/_rels/slideLayout1.xml.rels", RelationshipsXml(layoutRelationships)) &&
                 zip.Add("ppt/theme/theme1.xml", ThemeXml());
    for (size_t i = 0; added && i < slides.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        // The order matters to SlideXml, which embeds rId2. The image number is the slide number,
        // so a picture used by two slides is packed twice.
        const Relationship slideRelationships[] = {
            {"rId1", kSlideLayoutType, "../slideLayouts/slideLayout1.xml"},
            {"rId2", ooxml::kImageType, "../media/image" + number + ".jpeg"},
        };
        added = zip.Add("ppt/slides/slide" + number + ".xml", SlideXml(slides[i])) &&
                zip.Add("ppt/slides/_rels/slide" + number + ".xml.rels", RelationshipsXml(slideRelationships));
    }
    for (size_t i = 0; added && i < slides.size(); ++i)
        added = zip.Add("ppt/media/image" + std::to_string(i + 1) + ".jpeg", slides[i].picture->jpeg,
                        ZipPackage::Method::Stored);
    if (!added || !zip.Finish()) {
        error = "cannot pack the presentation";
        return false;
    }
    pptx = zip.TakeBytes();
    return true;
}

}  // namespace examples
