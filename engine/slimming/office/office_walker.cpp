#include "engine/slimming/office/office_walker.h"

#include <unordered_map>
#include <unordered_set>

#include "engine/foundation/xml_document.h"
#include "engine/slimming/data_type_table.h"
#include "engine/slimming/office/office_namespaces.h"
#include "engine/slimming/office/package_paths.h"
#include "platform/utf.h"

namespace {

bool IsImagePart(const std::string& part) { return IsImageDataType(DataTypeOfPath(plat::FromFsBytes(part), false)); }

}  // namespace

bool OfficeAppOf(TrimoraDataType type, OfficeApp& app) noexcept
{
    switch (type) {
    case DataTypeDocx: app = OfficeApp::Word; return true;
    case DataTypeXlsx: app = OfficeApp::Excel; return true;
    case DataTypePptx: app = OfficeApp::PowerPoint; return true;
    default: return false;
    }
}

OfficeWalker::OfficeWalker(OfficeApp app, const PackageFiles& files, PackageRelationships& relationships, int dpi)
    : m_app(app), m_files(files), m_relationships(relationships), m_dpi(dpi)
{}

HRESULT OfficeWalker::FindMainPart()
{
    const std::vector<std::string> main = Related("", {ooxml::kOfficeDocumentType});
    if (main.empty())
        return E_FAIL;
    m_mainPart = main.front();
    return S_OK;
}

std::vector<std::string> OfficeWalker::Related(const std::string& part,
                                               std::initializer_list<std::string_view> suffixes)
{
    std::vector<std::string> related;
    const RelationshipsPart* relationships = m_relationships.Of(part);
    if (!relationships)
        return related;
    for (const Relationship& relationship : relationships->Relationships()) {
        if (relationship.part.empty())
            continue;
        for (std::string_view suffix : suffixes)
            if (ooxml::IsDocumentRelationshipType(relationship.type, suffix)) {
                related.push_back(relationship.part);
                break;
            }
    }
    return related;
}

std::vector<OfficeWalker::VisitedPart> OfficeWalker::VisitedParts()
{
    std::vector<VisitedPart> parts;
    switch (m_app) {
    case OfficeApp::Word: parts.push_back({m_mainPart, ooxml::kDrawingPictureNs}); break;
    case OfficeApp::Excel:
        for (const std::string& sheet : Related(m_mainPart, {ooxml::kWorksheetType})) {
            parts.push_back({sheet, ooxml::kSpreadsheetDrawingNs});
            for (const std::string& drawing : Related(sheet, {ooxml::kDrawingType, ooxml::kVmlDrawingType}))
                parts.push_back({drawing, ooxml::kSpreadsheetDrawingNs});
        }
        break;
    case OfficeApp::PowerPoint:
        for (const std::string& slide : Related(m_mainPart, {ooxml::kSlideType})) {
            parts.push_back({slide, ooxml::kPresentationMainNs});
            for (const std::string& drawing : Related(slide, {ooxml::kDrawingType, ooxml::kVmlDrawingType}))
                parts.push_back({drawing, std::string_view()});
        }
        break;
    }
    return parts;
}

HRESULT OfficeWalker::CollectImages(std::vector<PackageImage>& images)
{
    images.clear();
    // Per image: its largest measured use, and whether a reference to it was not measured.
    struct Uses {
        DisplaySize largest;
        bool unmeasured = false;
    };
    std::unordered_map<std::string, Uses> uses;
    std::vector<std::string> order;
    std::unordered_set<std::string> visitedParts;
    std::unordered_set<std::string> measuredParts;
    for (const VisitedPart& visited : VisitedParts()) {
        const RelationshipsPart* relationships = m_relationships.Of(visited.part);
        if (!relationships || !visitedParts.insert(FoldPartName(visited.part)).second)
            continue;
        XmlDocPtr doc;
        if (FAILED(LoadXmlFile(m_files.PathOf(visited.part), doc)))
            continue;
        measuredParts.insert(FoldPartName(visited.part));
        const std::unordered_map<std::string, DisplaySize> sizes =
            MeasureImageUses(doc.get(), visited.pictureNamespace, m_dpi);
        for (const Relationship& relationship : relationships->Relationships()) {
            if (relationship.part.empty() || !IsImagePart(relationship.part))
                continue;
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
    for (const std::string& part : order) {
        Uses& entry = uses[part];
        for (const PackageRelationships::Use& use : m_relationships.UsesOf(part))
            if (!measuredParts.contains(FoldPartName(use.owner->SourcePart())))
                entry.unmeasured = true;
        images.push_back({part, entry.unmeasured ? DisplaySize{} : entry.largest});
    }
    return S_OK;
}
