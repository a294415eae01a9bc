/*
 * Finds the pictures of an Office package and the size each one is shown at. FindMainPart must
 * succeed before CollectImages, since the visited parts are reached from m_mainPart. CollectImages
 * joins the sizes MeasureImageUses finds in a part's XML with that part's relationships by
 * relationship id, and keeps the largest for each image. A last scan over the relationships of the
 * parts that were not measured then withdraws the size of every image they also refer to.
 */
#include "engine/slimming/office/office_walker.h"

#include <unordered_map>
#include <unordered_set>

#include "engine/foundation/xml_document.h"
#include "engine/slimming/office/office_namespaces.h"
#include "engine/slimming/office/package_paths.h"

bool OfficeAppOf(TrimoraDataType type, OfficeApp& app) noexcept
{
    switch (type) {
    case DataTypeDocx: app = OfficeApp::Word; return true;
    case DataTypeXlsx: app = OfficeApp::Excel; return true;
    case DataTypePptx: app = OfficeApp::PowerPoint; return true;
    default: return false;
    }
}

// The files and relationships are held by reference, so both must outlive the walker.
OfficeWalker::OfficeWalker(OfficeApp app, const PackageFiles& files, const PackageRelationships& relationships, int dpi)
    : m_app(app), m_files(files), m_relationships(relationships), m_dpi(dpi)
{}

HRESULT OfficeWalker::FindMainPart(PackageRefusal* why)
{
    // The first matching relationship wins. A package without relationships of its own, or without
    // a matching one, falls through to the refusal.
    if (const RelationshipsPart* package = m_relationships.Package())
        for (const Relationship& relationship : package->Relationships())
            if (ooxml::IsDocumentRelationshipType(relationship.type, ooxml::kOfficeDocumentType)) {
                m_mainPart = relationship.part;
                return S_OK;
            }
    return RefusePackage(why, TRIMORA_E_UNKNOWN_FORMAT,
                         "the package has no main part: no officeDocument relationship of _rels/.rels names a part "
                         "it holds");
}

HRESULT OfficeWalker::CheckMainPart(PackageRefusal* why)
{
    XmlDocPtr doc;
    XmlRefusal refusal = XmlRefusal::None;
    if (const HRESULT hr = LoadXmlFile(m_files.PathOf(m_mainPart), doc, &refusal); FAILED(hr))
        return RefuseXmlPart(why, hr, m_mainPart, refusal, kMaxXmlFileSize);
    return S_OK;
}

HRESULT OfficeWalker::Related(const std::string& part, std::initializer_list<std::string_view> suffixes,
                              std::vector<std::string>& related)
{
    // Cleared first, so callers can reuse one vector from call to call, as VisitedParts does with
    // drawings.
    related.clear();
    RelationshipsPart relationships;
    const HRESULT hr = m_relationships.Read(m_files, part, relationships);
    if (FAILED(hr))
        return hr;
    // A part named by two relationships is listed twice; CollectImages drops the repeat.
    for (const Relationship& relationship : relationships.Relationships())
        for (std::string_view suffix : suffixes)
            if (ooxml::IsDocumentRelationshipType(relationship.type, suffix)) {
                related.push_back(relationship.part);
                break;
            }
    return S_OK;
}

HRESULT OfficeWalker::VisitedParts(std::vector<VisitedPart>& parts)
{
    parts.clear();
    std::vector<std::string> containers;
    std::vector<std::string> drawings;
    // Lists each container followed by its own drawings, which sets the order in which images are
    // first met. An error reading any relationships ends the whole listing.
    const auto withDrawings = [&](std::string_view containerNs, std::string_view drawingNs,
                                  std::string_view containerType) {
        if (const HRESULT hr = Related(m_mainPart, {containerType}, containers); FAILED(hr))
            return hr;
        for (const std::string& container : containers) {
            parts.push_back({container, containerNs});
            if (const HRESULT hr = Related(container, {ooxml::kDrawingType, ooxml::kVmlDrawingType}, drawings);
                FAILED(hr))
                return hr;
            for (const std::string& drawing : drawings)
                parts.push_back({drawing, drawingNs});
        }
        return S_OK;
    };
    switch (m_app) {
    // Only the main part is visited, so an image that a header also uses loses its size in the
    // last scan of CollectImages.
    case OfficeApp::Word: parts.push_back({m_mainPart, ooxml::kDrawingPictureNs}); return S_OK;
    case OfficeApp::Excel:
        return withDrawings(ooxml::kSpreadsheetDrawingNs, ooxml::kSpreadsheetDrawingNs, ooxml::kWorksheetType);
    case OfficeApp::PowerPoint: return withDrawings(ooxml::kPresentationMainNs, std::string_view(), ooxml::kSlideType);
    }
    return S_OK;
}

HRESULT OfficeWalker::CollectImages(std::vector<PackageImage>& images, PackageRefusal* why)
{
    images.clear();
    // Word's main part is loaded in the loop below and refused there if it is broken. For the
    // other applications the loop goes over sheets, slides and drawings, so the main part is
    // checked here.
    if (m_app != OfficeApp::Word)
        if (const HRESULT hr = CheckMainPart(why); FAILED(hr))
            return hr;
    std::vector<VisitedPart> visitedParts;
    if (const HRESULT hr = VisitedParts(visitedParts); FAILED(hr))
        return hr;
    // Per image: its largest measured use, and whether a reference to it was not measured.
    struct Uses {
        DisplaySize largest;
        bool unmeasured = false;
    };
    // Keyed by the part name in the relationship; order keeps the sequence of first references,
    // which an unordered map does not.
    std::unordered_map<std::string, Uses> uses;
    std::vector<std::string> order;
    std::unordered_set<std::string> visited;
    std::unordered_set<std::string> measured;
    for (const VisitedPart& part : visitedParts) {
        // Two sheets can name the same drawing. Names are folded so that spellings differing in
        // letter case count as one part, and the first visit decides which picture namespace is
        // used.
        if (!visited.insert(FoldPartName(part.part)).second)
            continue;
        const bool main = part.part == m_mainPart;
        RelationshipsPart relationships;
        const HRESULT read = m_relationships.Read(m_files, part.part, relationships);
        if (FAILED(read))
            return read;
        // The main part goes on even without relationships, so that one that is not readable XML
        // is still refused.
        if (read == S_FALSE && !main)
            continue;  // refers to nothing
        XmlDocPtr doc;
        XmlRefusal refusal = XmlRefusal::None;
        if (const HRESULT hr = LoadXmlFile(m_files.PathOf(part.part), doc, &refusal); FAILED(hr)) {
            if (main)
                return RefuseXmlPart(why, hr, part.part, refusal, kMaxXmlFileSize);
            // The part stays out of measured, so the last scan marks the images it refers to as
            // unmeasured. An image that no other visited part refers to is not listed at all.
            continue;
        }
        measured.insert(FoldPartName(part.part));
        const std::unordered_map<std::string, DisplaySize> sizes =
            MeasureImageUses(doc.get(), part.pictureNamespace, m_dpi);
        doc.reset();
        for (const Relationship& relationship : relationships.Relationships()) {
            if (!IsImagePart(relationship.part))
                continue;
            // One image can be reached through several ids and parts, all sharing this entry. Uses
            // with areas of 100 and 400 keep the one of 400, but a single reference without a
            // measured size sets unmeasured, and that outweighs both.
            auto [entry, added] = uses.try_emplace(relationship.part);
            if (added)
                order.push_back(relationship.part);
            const auto found = sizes.find(relationship.id);
            if (found == sizes.end() || !found->second.Measured())
                entry->second.unmeasured = true;
            else if (found->second.Area() > entry->second.largest.Area())
                entry->second.largest = found->second;
        }
    }
    // A reference from a part that was not measured keeps the image at its own size.
    const HRESULT scanned = m_relationships.ForEachNamingAnImage(m_files, [&](const RelationshipsPart& part) {
        // The references of measured parts were already judged one by one above; counting them
        // again here would mark every collected image as unmeasured.
        if (measured.contains(FoldPartName(part.SourcePart())))
            return;
        // This only changes images already collected and adds none, so a picture used solely in an
        // unvisited part is not returned.
        for (const Relationship& relationship : part.Relationships())
            if (const auto found = uses.find(relationship.part); found != uses.end())
                found->second.unmeasured = true;
    });
    if (FAILED(scanned))
        return scanned;
    for (const std::string& part : order) {
        const Uses& entry = uses[part];
        images.push_back({part, entry.unmeasured ? DisplaySize{} : entry.largest});
    }
    return S_OK;
}
