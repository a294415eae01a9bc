// The parts every Office Open XML package of the examples shares: the content types, the
// relationships of a part, the core and extended properties, and XML text escaping.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace examples {

namespace ooxml {

inline constexpr std::string_view kRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr std::string_view kDrawingMain = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kOfficeDocumentType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr std::string_view kImageType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image";
inline constexpr std::string_view kThemeType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/theme";
inline constexpr std::string_view kStylesType =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr std::string_view kXmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
// English Metric Units: 914,400 to the inch.
inline constexpr int64_t kEmuPerInch = 914400;

}  // namespace ooxml

// An Override of [Content_Types].xml: a part name from the package root ("/word/document.xml").
struct PartType {
    std::string_view part;
    std::string_view contentType;
};

// [Content_Types].xml: Defaults for .rels, .xml and .jpeg, and an Override per part, with the
// core and extended properties added.
std::string ContentTypesXml(std::span<const PartType> overrides);

struct Relationship {
    std::string id;
    std::string_view type;  // a full relationship type
    std::string target;  // relative to the source part's folder
};

// A relationships part (_rels/NAME.rels).
std::string RelationshipsXml(std::span<const Relationship> relationships);

// _rels/.rels: the main part (a path from the root) and the two property parts.
std::string PackageRelationshipsXml(std::string_view mainPart);

// docProps/core.xml with a fixed creation time, so that every run writes the same bytes.
std::string CorePropertiesXml(std::string_view title);
// docProps/app.xml.
std::string AppPropertiesXml();

// text with & < > and " escaped for element content and attribute values.
std::string XmlText(std::string_view text);

}  // namespace examples
