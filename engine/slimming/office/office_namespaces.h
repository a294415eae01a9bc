// The namespaces and relationship types of Office Open XML packages, transitional and strict.
#pragma once

#include <string_view>

namespace ooxml {

// The package conventions' own namespaces have one spelling here, while the document relationships
// below have a transitional and a strict one.
inline constexpr std::string_view kRelationshipsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr std::string_view kContentTypesNs = "http://schemas.openxmlformats.org/package/2006/content-types";
// A plain C string, so that it can be passed as the uri of NamespacedAttribute and AttributeNode,
// which take const char*.
inline constexpr const char* kDocumentRelationshipsNs =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kStrictDocumentRelationshipsNs = "http://purl.oclc.org/ooxml/officeDocument/relationships";

inline constexpr std::string_view kDrawingMainNs = "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kDrawingPictureNs = "http://schemas.openxmlformats.org/drawingml/2006/picture";
inline constexpr std::string_view kSpreadsheetDrawingNs =
    "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing";
inline constexpr std::string_view kPresentationMainNs = "http://schemas.openxmlformats.org/presentationml/2006/main";
inline constexpr std::string_view kVmlNs = "urn:schemas-microsoft-com:vml";
inline constexpr const char* kVmlOfficeNs = "urn:schemas-microsoft-com:office:office";

// Relationship types by the part of their name after the relationships namespace.
inline constexpr std::string_view kOfficeDocumentType = "/officeDocument";
// The leading "/" belongs to the suffix: it joins directly onto the namespace, and it keeps
// "/drawing" from matching a type that ends in "/vmlDrawing".
inline constexpr std::string_view kWorksheetType = "/worksheet";
inline constexpr std::string_view kSlideType = "/slide";
inline constexpr std::string_view kDrawingType = "/drawing";
inline constexpr std::string_view kVmlDrawingType = "/vmlDrawing";
// A whole type, not a suffix: it lies under the package namespace, so IsDocumentRelationshipType
// cannot match it and it has to be compared in full.
inline constexpr std::string_view kDigitalSignatureOriginType =
    "http://schemas.openxmlformats.org/package/2006/relationships/digital-signature/origin";

// type is the document relationship type ending in suffix, transitional or strict.
inline bool IsDocumentRelationshipType(std::string_view type, std::string_view suffix) noexcept
{
    // The sizes must add up exactly, so nothing may stand between namespace and suffix: a type
    // ending in "/relationships/extra/slide" passes both other tests for "/slide" and is still
    // turned down.
    for (std::string_view ns :
         {std::string_view(kDocumentRelationshipsNs), std::string_view(kStrictDocumentRelationshipsNs)})
        if (type.size() == ns.size() + suffix.size() && type.starts_with(ns) && type.ends_with(suffix))
            return true;
    return false;
}

}  // namespace ooxml
