#include "engine/slimming/office/package_relationships.h"

#include "engine/slimming/office/office_namespaces.h"
#include "engine/slimming/office/office_xml.h"
#include "engine/slimming/office/package_paths.h"

HRESULT RelationshipsPart::Load(const PackageFiles& files, std::string name)
{
    const std::optional<std::string> source = SourcePartOfRelationships(name);
    if (!source)
        return E_INVALIDARG;
    m_name = std::move(name);
    m_source = *source;
    m_relationships.clear();
    m_modified = false;
    if (const HRESULT hr = LoadXmlFile(files.PathOf(m_name), m_doc); FAILED(hr))
        return hr;
    xmlNode* root = xmlDocGetRootElement(m_doc.get());
    if (!IsElement(root, ooxml::kRelationshipsNs, "Relationships"))
        return E_FAIL;
    const std::string folder = PartFolder(m_source);
    for (xmlNode* child = root->children; child; child = child->next) {
        if (!IsElement(child, ooxml::kRelationshipsNs, "Relationship"))
            continue;
        std::optional<std::string> id = PlainAttribute(child, "Id");
        std::optional<std::string> target = PlainAttribute(child, "Target");
        if (!id || !target)
            continue;
        Relationship relationship;
        relationship.id = std::move(*id);
        relationship.type = PlainAttribute(child, "Type").value_or("");
        relationship.target = std::move(*target);
        relationship.external = PlainAttribute(child, "TargetMode").value_or("") == "External";
        relationship.element = child;
        if (!relationship.external) {
            if (const std::optional<std::string> resolved = ResolveTarget(folder, relationship.target))
                if (const std::string* stored = files.Find(*resolved))
                    relationship.part = *stored;
        }
        m_relationships.push_back(std::move(relationship));
    }
    return S_OK;
}

HRESULT RelationshipsPart::Retarget(size_t index, const std::string& partName)
{
    if (index >= m_relationships.size())
        return E_INVALIDARG;
    Relationship& relationship = m_relationships[index];
    const bool fromRoot =
        !relationship.target.empty() && (relationship.target[0] == '/' || relationship.target[0] == '\\');
    std::string target = fromRoot ? "/" + partName : RelativeTarget(PartFolder(m_source), partName);
    if (!xmlSetProp(relationship.element, reinterpret_cast<const xmlChar*>("Target"),
                    reinterpret_cast<const xmlChar*>(target.c_str())))
        return E_OUTOFMEMORY;
    relationship.target = std::move(target);
    relationship.part = partName;
    m_modified = true;
    return S_OK;
}

HRESULT RelationshipsPart::SaveIfModified(const PackageFiles& files)
{
    return m_modified ? SaveXmlFile(m_doc.get(), files.PathOf(m_name), kMaxXmlFileSize) : S_OK;
}

HRESULT PackageRelationships::Load(const PackageFiles& files)
{
    m_parts.clear();
    m_bySource.clear();
    for (const std::string& name : files.Names()) {
        if (!SourcePartOfRelationships(name))
            continue;
        auto part = std::make_unique<RelationshipsPart>();
        if (const HRESULT hr = part->Load(files, name); FAILED(hr))
            return hr;
        const std::vector<Relationship>& relationships = part->Relationships();
        for (size_t i = 0; i < relationships.size(); ++i)
            if (!relationships[i].part.empty())
                m_usesByPart[FoldPartName(relationships[i].part)].push_back({part.get(), i});
        m_bySource.emplace(FoldPartName(part->SourcePart()), part.get());
        m_parts.push_back(std::move(part));
    }
    return S_OK;
}

RelationshipsPart* PackageRelationships::Of(std::string_view partName)
{
    const auto found = m_bySource.find(FoldPartName(partName));
    return found == m_bySource.end() ? nullptr : found->second;
}

std::vector<PackageRelationships::Use> PackageRelationships::UsesOf(std::string_view partName) const
{
    const auto found = m_usesByPart.find(FoldPartName(partName));
    return found == m_usesByPart.end() ? std::vector<Use>() : found->second;
}

HRESULT PackageRelationships::RetargetAll(std::string_view oldPart, const std::string& newPart)
{
    const auto found = m_usesByPart.find(FoldPartName(oldPart));
    if (found == m_usesByPart.end())
        return S_FALSE;
    std::vector<Use> uses = std::move(found->second);
    m_usesByPart.erase(found);
    std::vector<Use>& moved = m_usesByPart[FoldPartName(newPart)];
    for (const Use& use : uses) {
        if (const HRESULT hr = use.owner->Retarget(use.index, newPart); FAILED(hr))
            return hr;
        moved.push_back(use);
    }
    return S_OK;
}

HRESULT PackageRelationships::SaveModified(const PackageFiles& files)
{
    for (const std::unique_ptr<RelationshipsPart>& part : m_parts)
        if (const HRESULT hr = part->SaveIfModified(files); FAILED(hr))
            return hr;
    return S_OK;
}
