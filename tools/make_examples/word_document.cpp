/*
 * Turns a WordDocument into the bytes of a .docx package. BuildWordDocument walks the sections
 * once, growing the body XML, the relationship list and the list of pictures together, then packs
 * the fixed parts, the body and the JPEG data into a ZipPackage. A picture's place in the media
 * list fixes its number, and that number ties together its drawing, its relationship and its file
 * name. The pictures are only pointed to, so the caller must keep them alive during the call.
 */
#include "tools/make_examples/word_document.h"

#include <cmath>

#include "tools/make_examples/office_parts.h"
#include "tools/make_examples/zip_package.h"

namespace examples {

namespace {

constexpr std::string_view kWordMain = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Calibri 11 pt body text, a large title, blue headings and small italic captions.
constexpr std::string_view kStyles =
    "<w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:ascii=\"Calibri\" w:hAnsi=\"Calibri\" w:eastAsia=\"Calibri\""
    " w:cs=\"Calibri\"/><w:sz w:val=\"22\"/><w:szCs w:val=\"22\"/><w:lang w:val=\"en-GB\"/></w:rPr></w:rPrDefault>"
    "<w:pPrDefault><w:pPr><w:spacing w:after=\"160\" w:line=\"259\" w:lineRule=\"auto\"/></w:pPr></w:pPrDefault>"
    "</w:docDefaults>"
    "<w:style w:type=\"paragraph\" w:default=\"1\" w:styleId=\"Normal\"><w:name "
    "w:val=\"Normal\"/><w:qFormat/></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Title\"><w:name w:val=\"Title\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:spacing w:after=\"240\"/></w:pPr>"
    "<w:rPr><w:sz w:val=\"52\"/><w:szCs w:val=\"52\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:keepNext/><w:spacing w:before=\"240\" w:after=\"120\"/>"
    "<w:outlineLvl w:val=\"0\"/></w:pPr><w:rPr><w:b/><w:color w:val=\"1F3864\"/><w:sz w:val=\"32\"/>"
    "<w:szCs w:val=\"32\"/></w:rPr></w:style>"
    "<w:style w:type=\"paragraph\" w:styleId=\"Caption\"><w:name w:val=\"caption\"/><w:basedOn w:val=\"Normal\"/>"
    "<w:next w:val=\"Normal\"/><w:qFormat/><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:rPr><w:i/>"
    "<w:color w:val=\"44546A\"/><w:sz w:val=\"18\"/><w:szCs w:val=\"18\"/></w:rPr></w:style>";

// kStyles holds only the inner elements; the root added here binds the w prefix they use.
std::string StylesXml()
{
    return std::string(ooxml::kXmlDeclaration) + "<w:styles xmlns:w=\"" + std::string(kWordMain) + "\">" +
           std::string(kStyles) + "</w:styles>";
}

// With an empty style no pPr is written, and the paragraph takes the default style, Normal. The
// text is passed through XmlText but the style is not, so it should be one of the ids defined in
// kStyles.
std::string Paragraph(std::string_view style, std::string_view text)
{
    std::string xml = "<w:p>";
    if (!style.empty())
        xml += "<w:pPr><w:pStyle w:val=\"" + std::string(style) + "\"/></w:pPr>";
    // Without xml:space="preserve" a reader may drop spaces at the start or end of the text.
    return xml + "<w:r><w:t xml:space=\"preserve\">" + XmlText(text) + "</w:t></w:r></w:p>";
}

// A centred paragraph holding one inline picture of cx x cy EMU, kept with the caption after it.
std::string PictureParagraph(int number, std::string_view relationshipId, std::string_view description, int64_t cx,
                             int64_t cy)
{
    // Drawing ids should be unique within a document; the caller ensures this by passing 1, 2, 3
    // and so on.
    const std::string id = std::to_string(number);
    // The size appears twice in the XML, for the inline frame and for the shape inside it.
    // Building it once keeps the two equal.
    const std::string extent = "cx=\"" + std::to_string(cx) + "\" cy=\"" + std::to_string(cy) + "\"";
    return "<w:p><w:pPr><w:keepNext/><w:jc w:val=\"center\"/></w:pPr><w:r><w:drawing>"
           "<wp:inline distT=\"0\" distB=\"0\" distL=\"0\" distR=\"0\"><wp:extent " +
           extent +
           "/>"
           "<wp:effectExtent l=\"0\" t=\"0\" r=\"0\" b=\"0\"/>"
           "<wp:docPr id=\"" +
           id + "\" name=\"Picture " + id + "\" descr=\"" + XmlText(description) +
           "\"/>"
           "<wp:cNvGraphicFramePr><a:graphicFrameLocks noChangeAspect=\"1\"/></wp:cNvGraphicFramePr>"
           "<a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic><pic:nvPicPr><pic:cNvPr id=\"" +
           id + "\" name=\"image" + id +
           ".jpeg\"/><pic:cNvPicPr/></pic:nvPicPr>"
           "<pic:blipFill><a:blip r:embed=\"" +
           std::string(relationshipId) +
           "\"/><a:stretch><a:fillRect/></a:stretch>"
           "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext " +
           extent +
           "/></a:xfrm>"
           "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>"
           "</a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

}  // namespace

bool BuildWordDocument(const WordDocument& document, std::string& docx, std::string& error)
{
    // The styles take rId1, which is why the pictures' ids run one ahead of their numbers.
    std::vector<Relationship> relationships{{"rId1", ooxml::kStylesType, "styles.xml"}};
    std::vector<const Picture*> media;
    std::string body = Paragraph("Title", document.title);
    for (const WordSection& section : document.sections) {
        if (!section.heading.empty())
            body += Paragraph("Heading1", section.heading);
        for (const std::string& text : section.paragraphs)
            body += Paragraph("", text);
        if (!section.picture)
            continue;
        // Checked before the height is worked out below, where a width of zero would be a division
        // by zero. Returning here leaves docx as it was.
        if (section.picture->width == 0 || section.picture->height == 0) {
            error = "a picture of the document has no size";
            return false;
        }
        media.push_back(section.picture);
        // Counting after the push makes numbers start at 1: the first picture is number 1, with id
        // rId2 and target media/image1.jpeg. The packing loop at the end rebuilds the same file
        // name from its index.
        const int number = static_cast<int>(media.size());
        const std::string id = "rId" + std::to_string(number + 1);
        relationships.push_back({id, ooxml::kImageType, "media/image" + std::to_string(number) + ".jpeg"});
        const int64_t cx = std::llround(document.pictureWidthInches * ooxml::kEmuPerInch);
        // The product is formed in 64 bits before the division, so the aspect survives. At 6
        // inches cx is 6 * 914,400 = 5,486,400, and a 3000 x 2000 picture gets cy = 3,657,600.
        const int64_t cy = cx * section.picture->height / section.picture->width;
        body += PictureParagraph(number, id, section.caption, cx, cy);
        if (!section.caption.empty())
            body += Paragraph("Caption", section.caption);
    }
    // A4 with margins of one inch.
    body +=
        "<w:sectPr><w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1440\""
        " w:bottom=\"1440\" w:left=\"1440\" w:header=\"708\" w:footer=\"708\" w:gutter=\"0\"/></w:sectPr>";
    // The root must declare every prefix used in the body, including wp, a and pic from
    // PictureParagraph. The section properties were appended last because the format wants them as
    // the final child of the body.
    const std::string main =
        std::string(ooxml::kXmlDeclaration) + "<w:document xmlns:w=\"" + std::string(kWordMain) + "\" xmlns:r=\"" +
        std::string(ooxml::kRelationships) +
        "\" xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" xmlns:a=\"" +
        std::string(ooxml::kDrawingMain) +
        "\" xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
        "<w:body>" +
        body + "</w:body></w:document>";

    // Part names here begin with a slash, while the zip entries for the same parts do not.
    const PartType types[] = {
        {"/word/document.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"},
        {"/word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
    };
    ZipPackage zip;
    // The chain stops at the first part that cannot be added, and the parts land in the archive in
    // this order.
    bool added = zip.Add("[Content_Types].xml", ContentTypesXml(types)) &&
                 zip.Add("_rels/.rels", PackageRelationshipsXml("word/document.xml")) &&
                 zip.Add("docProps/core.xml", CorePropertiesXml(document.title)) &&
                 zip.Add("docProps/app.xml", AppPropertiesXml()) && zip.Add("word/document.xml", main) &&
                 zip.Add("word/styles.xml", StylesXml()) &&
                 zip.Add("word/_rels/document.xml.rels", RelationshipsXml(relationships));
    // Relationship targets are relative to the folder of document.xml, so media/image1.jpeg there
    // is word/media/image1.jpeg here. A failed Add ends the loop through added.
    for (size_t i = 0; added && i < media.size(); ++i)
        added =
            zip.Add("word/media/image" + std::to_string(i + 1) + ".jpeg", media[i]->jpeg, ZipPackage::Method::Stored);
    // Finish runs only when every part went in, and docx is assigned only after it succeeds.
    if (!added || !zip.Finish()) {
        error = "cannot pack the Word document";
        return false;
    }
    docx = zip.TakeBytes();
    return true;
}

}  // namespace examples
