// The relationship parts of an unpacked Office package: every "_rels/*.rels" part read at once,
// so that each part of the package that refers to another is known before anything changes, and
// every reference to a renamed part can be pointed at its new name.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/foundation/xml_document.h"
#include "engine/slimming/office/package_files.h"

struct Relationship {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
    std::string part;  // the part an internal Target names, as the package stores it; empty when none
    xmlNode* element = nullptr;
};

class RelationshipsPart {
public:
    // Reads name (a relationships part of files) and resolves its Targets against its source
    // part's folder. E_FAIL for a part that is not well-formed, carries a DTD or has another root.
    HRESULT Load(const PackageFiles& files, std::string name);

    const std::string& Name() const noexcept { return m_name; }
    // The part these relationships belong to ("" for the package's own).
    const std::string& SourcePart() const noexcept { return m_source; }
    const std::vector<Relationship>& Relationships() const noexcept { return m_relationships; }

    // Points relationship index at partName, relative to the source part's folder (from the
    // package root when the old Target was written so).
    HRESULT Retarget(size_t index, const std::string& partName);
    bool Modified() const noexcept { return m_modified; }
    // Writes the part back (every failure reported), when it was modified.
    HRESULT SaveIfModified(const PackageFiles& files);

private:
    std::string m_name;
    std::string m_source;
    XmlDocPtr m_doc;
    std::vector<Relationship> m_relationships;
    bool m_modified = false;
};

class PackageRelationships {
public:
    // Every relationships part of the package. E_FAIL when one cannot be read.
    HRESULT Load(const PackageFiles& files);

    // The relationships of a part; NULL when it has none.
    RelationshipsPart* Of(std::string_view partName);
    // Every internal relationship that names part, across the whole package.
    struct Use {
        RelationshipsPart* owner;
        size_t index;
    };
    std::vector<Use> UsesOf(std::string_view partName) const;
    // Points every relationship that names oldPart at newPart.
    HRESULT RetargetAll(std::string_view oldPart, const std::string& newPart);
    const std::vector<std::unique_ptr<RelationshipsPart>>& Parts() const noexcept { return m_parts; }

    HRESULT SaveModified(const PackageFiles& files);

private:
    std::vector<std::unique_ptr<RelationshipsPart>> m_parts;
    std::unordered_map<std::string, RelationshipsPart*> m_bySource;  // folded source part name
    std::unordered_map<std::string, std::vector<Use>> m_usesByPart;  // folded target part name
};
