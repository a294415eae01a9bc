/*
 * Reads the relationships parts of an unpacked package, finds the parts they name and rewrites
 * their targets after renames. Reading and saving both go through LoadTree, ForEachRelationship
 * and NamedPart, so a target is resolved alike each time. PackageRelationships::Load must come
 * first: it fills the index that Read looks in and the list that SaveModified walks. Rename only
 * records a new name; SaveModified then loads the parts concerned again, edits their trees and
 * saves them.
 */
#include "engine/slimming/office/package_relationships.h"

#include "engine/slimming/data_type_table.h"
#include "engine/slimming/office/office_namespaces.h"
#include "engine/slimming/office/office_xml.h"
#include "engine/slimming/office/package_paths.h"
#include "platform/utf.h"

namespace {

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

// The tree of a relationships part, its root checked.
HRESULT LoadTree(const PackageFiles& files, const std::string& name, XmlDocPtr& doc, PackageRefusal* why)
{
    XmlRefusal refusal = XmlRefusal::None;
    if (const HRESULT hr = LoadXmlFile(files.PathOf(name), doc, &refusal, kMaxRelationshipsPartSize); FAILED(hr))
        return RefuseXmlPart(why, hr, name, refusal, kMaxRelationshipsPartSize);
    if (!IsElement(xmlDocGetRootElement(doc.get()), ooxml::kRelationshipsNs, "Relationships"))
        return RefusePackage(why, TRIMORA_E_UNKNOWN_FORMAT,
                             "part " + name + " is no relationships part (its root is not Relationships)");
    return S_OK;
}

// Calls visit(element, id, type, target) for every relationship of the tree that has an Id and
// a Target, in document order.
template <class Visit>
void ForEachRelationship(xmlDoc* doc, Visit&& visit)
{
    // The root is used unchecked, so doc must be a tree LoadTree accepted. child->next is read
    // after visit returns: visit may change attributes but must not unlink or free the element.
    for (xmlNode* child = xmlDocGetRootElement(doc)->children; child; child = child->next) {
        if (!IsElement(child, ooxml::kRelationshipsNs, "Relationship"))
            continue;
        std::optional<std::string> id = PlainAttribute(child, "Id");
        std::optional<std::string> target = PlainAttribute(child, "Target");
        if (id && target)
            visit(child, *id, *target);
    }
}

// The part an internal Target names, as the package stores it; NULL for none.
const std::string* NamedPart(const PackageFiles& files, const std::string& folder, xmlNode* element,
                             const std::string& target)
{
    // An absent TargetMode counts as internal; the comparison is case-sensitive.
    if (PlainAttribute(element, "TargetMode").value_or("") == "External")
        return nullptr;
    const std::optional<std::string> resolved = ResolveTarget(folder, target);
    return resolved ? files.Find(*resolved) : nullptr;
}

}  // namespace

bool IsImagePart(std::string_view partName)
{
    return IsImageDataType(DataTypeOfPath(plat::FromFsBytes(partName), false));
}

HRESULT RelationshipsPart::Load(const PackageFiles& files, std::string name, PackageRefusal* why)
{
    const std::optional<std::string> source = SourcePartOfRelationships(name);
    if (!source)
        return E_INVALIDARG;
    // From here on a failed load leaves the name and source set and no relationships; the
    // E_INVALIDARG above changes nothing and leaves why unfilled.
    m_name = std::move(name);
    m_source = *source;
    m_relationships.clear();
    m_signatureOrigin = false;
    m_namesImage = false;
    XmlDocPtr doc;
    if (const HRESULT hr = LoadTree(files, m_name, doc, why); FAILED(hr))
        return hr;
    // Targets are relative to the source part, not to the _rels folder: in
    // word/_rels/document.xml.rels, media/image1.png means word/media/image1.png.
    const std::string folder = PartFolder(m_source);
    ForEachRelationship(doc.get(), [&](xmlNode* element, std::string& id, const std::string& target) {
        std::string type = PlainAttribute(element, "Type").value_or("");
        // Tested before the target is resolved, so an origin whose target is external or not in
        // the package still counts.
        m_signatureOrigin = m_signatureOrigin || type == ooxml::kDigitalSignatureOriginType;
        const std::string* part = NamedPart(files, folder, element, target);
        if (!part)
            return;
        m_namesImage = m_namesImage || IsImagePart(*part);
        m_relationships.push_back({std::move(id), std::move(type), *part});
    });
    return S_OK;
}

HRESULT PackageRelationships::Load(const PackageFiles& files, PackageRefusal* why)
{
    m_parts.clear();
    m_bySource.clear();
    m_package.reset();
    m_renamed.clear();
    for (const std::string& name : files.Names()) {
        if (!SourcePartOfRelationships(name))
            continue;
        RelationshipsPart part;
        if (const HRESULT hr = part.Load(files, name, why); FAILED(hr))
            return hr;
        // The first name wins if two fold to the same source. This and the next line read part
        // before it is moved from below.
        m_bySource.emplace(FoldPartName(part.SourcePart()), name);
        m_parts.push_back({name, part.NamesImage()});
        if (part.SourcePart().empty())
            m_package = std::move(part);
    }
    return S_OK;
}

HRESULT PackageRelationships::Read(const PackageFiles& files, std::string_view partName, RelationshipsPart& out) const
{
    // Emptied first, so that S_FALSE leaves no earlier part's relationships in out.
    out = RelationshipsPart();
    const auto found = m_bySource.find(FoldPartName(partName));
    if (found == m_bySource.end())
        return S_FALSE;
    return out.Load(files, found->second);
}

void PackageRelationships::Rename(std::string_view oldPart, std::string newPart)
{
    // Renames do not chain: after a to b and b to c, a relationship naming a gets b. A second
    // rename of a replaces the first.
    m_renamed[FoldPartName(oldPart)] = std::move(newPart);
}

HRESULT PackageRelationships::SaveModified(const PackageFiles& files) const
{
    if (m_renamed.empty())
        return S_OK;
    for (const Entry& entry : m_parts) {
        if (!entry.namesImage)
            continue;
        XmlDocPtr doc;
        if (const HRESULT hr = LoadTree(files, entry.name, doc, nullptr); FAILED(hr))
            return hr;
        const std::string folder = PartFolder(*SourcePartOfRelationships(entry.name));
        bool modified = false;
        HRESULT hr = S_OK;
        ForEachRelationship(doc.get(), [&](xmlNode* element, const std::string&, const std::string& target) {
            const std::string* part = NamedPart(files, folder, element, target);
            // files must still find the old name here: a target it cannot find has no part to look
            // up and stays as written.
            const auto renamed = part ? m_renamed.find(FoldPartName(*part)) : m_renamed.end();
            if (renamed == m_renamed.end() || FAILED(hr))
                return;
            // A Target written from the package root stays so.
            const bool fromRoot = !target.empty() && (target[0] == '/' || target[0] == '\\');
            // The new name is a full part name without a leading slash. For word/media/image1.png,
            // a target /word/media/image1.bmp becomes /word/media/image1.png, and media/image1.bmp
            // in the relationships of word/document.xml becomes media/image1.png.
            const std::string newTarget = fromRoot ? "/" + renamed->second : RelativeTarget(folder, renamed->second);
            if (!xmlSetProp(element, Xml("Target"), Xml(newTarget.c_str())))
                hr = E_OUTOFMEMORY;
            modified = true;
        });
        // Returns before saving, so a partly edited tree is not written; parts saved in earlier
        // rounds stay rewritten.
        if (FAILED(hr))
            return hr;
        if (modified) {
            if (const HRESULT saved = SaveXmlFile(doc.get(), files.PathOf(entry.name), kMaxRelationshipsPartSize);
                FAILED(saved))
                return saved;
        }
    }
    return S_OK;
}
