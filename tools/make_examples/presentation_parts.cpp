/*
 * Builds the fixed XML of a presentation by joining string pieces, with no XML library to check
 * the nesting. Formatting passes down a chain: the theme defines colours and fonts, the master
 * maps and applies them, the layout takes over the master's title, and slides build on the layout.
 * The shape tree and title helpers are shared by master, layout and slides, so a change to them
 * reaches all three.
 */
#include "tools/make_examples/presentation_parts.h"

#include <utility>

#include "tools/make_examples/office_parts.h"

namespace examples {

namespace {

// Bound to the prefix p; the namespaces for a and r come from office_parts.h.
constexpr std::string_view kPresentationMain = "http://schemas.openxmlformats.org/presentationml/2006/main";

// The group properties every shape tree starts with.
constexpr std::string_view kTreeStart =
    "<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
    "<p:grpSpPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"0\" cy=\"0\"/><a:chOff x=\"0\" y=\"0\"/>"
    "<a:chExt cx=\"0\" cy=\"0\"/></a:xfrm></p:grpSpPr>";

// Prompt text of the master and the layout; a slide passes its own title instead.
constexpr std::string_view kPlaceholderText = "Click to edit the title";

}  // namespace

std::string ShapeTreeStart() { return std::string(kTreeStart); }

// The shape properties go in as they are, so they must be well-formed XML, whereas the text passes
// through XmlText. The type "title" is what links a slide's title to those of the layout and the
// master.
std::string TitlePlaceholder(std::string_view shapeProperties, std::string_view text)
{
    return "<p:sp><p:nvSpPr><p:cNvPr id=\"2\" name=\"Title 1\"/><p:cNvSpPr><a:spLocks noGrp=\"1\"/></p:cNvSpPr>"
           "<p:nvPr><p:ph type=\"title\"/></p:nvPr></p:nvSpPr>" +
           std::string(shapeProperties) + "<p:txBody><a:bodyPr/><a:lstStyle/><a:p><a:r><a:rPr lang=\"en-GB\"/><a:t>" +
           XmlText(text) + "</a:t></a:r></a:p></p:txBody></p:sp>";
}

// Returns attributes without a leading space, so callers put one after the element name.
std::string PresentationNamespaces()
{
    return "xmlns:a=\"" + std::string(ooxml::kDrawingMain) + "\" xmlns:r=\"" + std::string(ooxml::kRelationships) +
           "\" xmlns:p=\"" + std::string(kPresentationMain) + "\"";
}

// Only the a prefix is declared, as the theme is pure DrawingML and has no relationship
// references.
std::string ThemeXml()
{
    std::string colours;
    // The schema fixes both the twelve slots and their order, so change values here but do not
    // sort or drop entries.
    const std::pair<std::string_view, std::string_view> scheme[] = {
        {"dk1", "000000"},     {"lt1", "FFFFFF"},     {"dk2", "1F3864"},     {"lt2", "E7E6E6"},
        {"accent1", "4472C4"}, {"accent2", "ED7D31"}, {"accent3", "A5A5A5"}, {"accent4", "FFC000"},
        {"accent5", "5B9BD5"}, {"accent6", "70AD47"}, {"hlink", "0563C1"},   {"folHlink", "954F72"},
    };
    for (const auto& [name, value] : scheme)
        colours += "<a:" + std::string(name) + "><a:srgbClr val=\"" + std::string(value) +
                   "\"/></a:" + std::string(name) + ">";
    std::string fills;
    std::string lines;
    std::string effects;
    // A format scheme needs at least three fills, lines and effects, hence one pass for each. The
    // widths are in EMU, 12700 to the point: 0.5, 1 and 1.5 pt. phClr stands for the colour given
    // by the shape that uses the style.
    for (const char* width : {"6350", "12700", "19050"}) {
        fills += "<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>";
        lines +=
            "<a:ln w=\"" + std::string(width) + "\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>";
        effects += "<a:effectStyle><a:effectLst/></a:effectStyle>";
    }
    const std::string fonts =
        "<a:majorFont><a:latin typeface=\"Calibri Light\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>"
        "</a:majorFont><a:minorFont><a:latin typeface=\"Calibri\"/><a:ea typeface=\"\"/>"
        "<a:cs typeface=\"\"/></a:minorFont>";
    // The same three fills serve shapes and backgrounds. The master's bgRef index 1001 picks the
    // first background fill.
    return std::string(ooxml::kXmlDeclaration) + "<a:theme xmlns:a=\"" + std::string(ooxml::kDrawingMain) +
           "\" name=\"Examples\"><a:themeElements><a:clrScheme name=\"Examples\">" + colours +
           "</a:clrScheme><a:fontScheme name=\"Examples\">" + fonts +
           "</a:fontScheme><a:fmtScheme name=\"Examples\">"
           "<a:fillStyleLst>" +
           fills + "</a:fillStyleLst><a:lnStyleLst>" + lines +
           "</a:lnStyleLst>"
           "<a:effectStyleLst>" +
           effects + "</a:effectStyleLst><a:bgFillStyleLst>" + fills +
           "</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>";
}

// Colours resolve in two steps, through clrMap and then the theme: the title's tx2 maps to dk2,
// 1F3864, and the background's bg1 to lt1, FFFFFF. The size 4000 is in hundredths of a point, and
// +mj-lt selects the theme's major Latin font. The layout id 2147483649 must differ from the
// master's 2147483648 in presentation.xml, since both share one range.
std::string SlideMasterXml()
{
    // A 16:9 slide: the title across the top, dark blue 40 pt in the theme's major font.
    const std::string title = TitlePlaceholder(
        "<p:spPr><a:xfrm><a:off x=\"609600\" y=\"182880\"/><a:ext cx=\"10972800\" cy=\"822960\"/></a:xfrm>"
        "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom></p:spPr>",
        kPlaceholderText);
    return std::string(ooxml::kXmlDeclaration) + "<p:sldMaster " + PresentationNamespaces() +
           "><p:cSld><p:bg><p:bgRef idx=\"1001\"><a:schemeClr val=\"bg1\"/></p:bgRef></p:bg><p:spTree>" +
           ShapeTreeStart() + title +
           "</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" tx2=\"dk2\" accent1=\"accent1\""
           " accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" accent5=\"accent5\" accent6=\"accent6\""
           " hlink=\"hlink\" folHlink=\"folHlink\"/>"
           "<p:sldLayoutIdLst><p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst>"
           "<p:txStyles><p:titleStyle><a:lvl1pPr algn=\"l\"><a:defRPr sz=\"4000\"><a:solidFill>"
           "<a:schemeClr val=\"tx2\"/></a:solidFill><a:latin typeface=\"+mj-lt\"/></a:defRPr></a:lvl1pPr>"
           "</p:titleStyle></p:txStyles></p:sldMaster>";
}

std::string SlideLayoutXml()
{
    // The empty p:spPr gives the title no position of its own, so it takes the master's.
    // masterClrMapping likewise keeps the master's colour map.
    return std::string(ooxml::kXmlDeclaration) + "<p:sldLayout " + PresentationNamespaces() +
           " type=\"titleOnly\" preserve=\"1\"><p:cSld name=\"Title Only\"><p:spTree>" + ShapeTreeStart() +
           TitlePlaceholder("<p:spPr/>", kPlaceholderText) +
           "</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr></p:sldLayout>";
}

// An element without settings is enough here; the part exists because presentation.xml's
// relationships and the content types name it.
std::string PresentationPropertiesXml()
{
    return std::string(ooxml::kXmlDeclaration) + "<p:presentationPr " + PresentationNamespaces() + "/>";
}

}  // namespace examples
