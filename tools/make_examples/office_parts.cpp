/*
 * Builds the small XML parts of an Office package as strings, each starting from the same XML
 * declaration. Values supplied by callers pass through XmlText before they enter the markup, while
 * the fixed markup is appended as it stands. PackageRelationshipsXml only fills a table and leaves
 * the XML to RelationshipsXml. Nothing here touches the disk.
 */
#include "tools/make_examples/office_parts.h"

namespace examples {

std::string ContentTypesXml(std::span<const PartType> overrides)
{
    std::string xml(ooxml::kXmlDeclaration);
    xml +=
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>";
    // Both strings land inside double-quoted attributes, hence the escaping.
    const auto add = [&xml](std::string_view part, std::string_view type) {
        xml += "<Override PartName=\"" + XmlText(part) + "\" ContentType=\"" + XmlText(type) + "\"/>";
    };
    for (const PartType& override : overrides)
        add(override.part, override.contentType);
    // These two are added for every package, so callers must not list them again. Part names here
    // start with a slash, unlike the relationship targets in PackageRelationshipsXml.
    add("/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml");
    add("/docProps/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml");
    xml += "</Types>";
    return xml;
}

std::string RelationshipsXml(std::span<const Relationship> relationships)
{
    std::string xml(ooxml::kXmlDeclaration);
    xml += "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
    // Ids are written as given; the caller must keep them unique within one part.
    for (const Relationship& relationship : relationships)
        xml += "<Relationship Id=\"" + XmlText(relationship.id) + "\" Type=\"" + XmlText(relationship.type) +
               "\" Target=\"" + XmlText(relationship.target) + "\"/>";
    xml += "</Relationships>";
    return xml;
}

std::string PackageRelationshipsXml(std::string_view mainPart)
{
    // Relationship holds its type as a view, which is fine for these literals since they last for
    // the whole program; id and target are owned copies.
    const Relationship relationships[] = {
        {"rId1", ooxml::kOfficeDocumentType, std::string(mainPart)},
        {"rId2", "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties",
         "docProps/core.xml"},
        {"rId3", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties",
         "docProps/app.xml"},
    };
    return RelationshipsXml(relationships);
}

std::string CorePropertiesXml(std::string_view title)
{
    // The title is the only part that varies, so equal titles give equal bytes.
    std::string xml(ooxml::kXmlDeclaration);
    xml +=
        "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\""
        " xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:dcterms=\"http://purl.org/dc/terms/\""
        " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<dc:title>" +
        XmlText(title) +
        "</dc:title><dc:creator>make-examples</dc:creator>"
        "<dcterms:created xsi:type=\"dcterms:W3CDTF\">2024-05-06T09:00:00Z</dcterms:created>"
        "<dcterms:modified xsi:type=\"dcterms:W3CDTF\">2024-05-06T09:00:00Z</dcterms:modified>"
        "</cp:coreProperties>";
    return xml;
}

std::string AppPropertiesXml()
{
    std::string xml(ooxml::kXmlDeclaration);
    xml +=
        "<Properties xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\">"
        "<Application>make-examples</Application></Properties>";
    return xml;
}

std::string XmlText(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        // One pass over the input means that an ampersand just produced is not escaped again: a<b
        // becomes a&lt;b, while an input of &lt; becomes &amp;lt;. Apostrophes pass through, so
        // attributes must use double quotes.
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

}  // namespace examples
