// The relationship parts of an unpacked Office package. Every "_rels/*.rels" part is checked
// once when the package is opened, and read again whenever it is needed: no tree outlives the
// reading of its part, so that memory stays within a small multiple of the largest such part,
// however many the package holds. Renamed parts are followed in every relationship that named
// them, in every part of the package.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/slimming/office/package_files.h"
#include "engine/slimming/office/package_refusal.h"

// A relationships part holds one short element per relationship; this is room for hundreds of
// thousands of them, more than Office writes for any part (a worksheet holds at most 65,530
// hyperlinks).
inline constexpr size_t kMaxRelationshipsPartSize = size_t{16} << 20;

// A picture the image pass can slim, by the extension of its part.
bool IsImagePart(std::string_view partName);

// An internal relationship whose Target names a part the package holds.
struct Relationship {
    std::string id;
    std::string type;
    std::string part;  // as the package stores it
};

class RelationshipsPart {
public:
    // Reads name (a relationships part of files) and keeps its relationships that name a part of
    // the package. Refused (TRIMORA_E_UNKNOWN_FORMAT, why filled) for a part that is larger than
    // kMaxRelationshipsPartSize, not well-formed, carries a DTD or has another root.
    HRESULT Load(const PackageFiles& files, std::string name, PackageRefusal* why = nullptr);

    const std::string& Name() const noexcept { return m_name; }
    // The part these relationships belong to ("" for the package's own).
    const std::string& SourcePart() const noexcept { return m_source; }
    const std::vector<Relationship>& Relationships() const noexcept { return m_relationships; }
    // A relationship of any kind names a digital-signature origin.
    bool NamesSignatureOrigin() const noexcept { return m_signatureOrigin; }
    bool NamesImage() const noexcept { return m_namesImage; }

private:
    std::string m_name;
    std::string m_source;
    std::vector<Relationship> m_relationships;
    bool m_signatureOrigin = false;
    bool m_namesImage = false;
};

class PackageRelationships {
public:
    // Checks every relationships part of the package as RelationshipsPart::Load does; the first
    // refused one refuses the package.
    HRESULT Load(const PackageFiles& files, PackageRefusal* why = nullptr);

    // The package's own relationships ("_rels/.rels"); NULL when it has none.
    const RelationshipsPart* Package() const noexcept { return m_package ? &*m_package : nullptr; }
    // The relationships of a part, read afresh: S_FALSE (out empty) when it has none.
    HRESULT Read(const PackageFiles& files, std::string_view partName, RelationshipsPart& out) const;

    // Calls visit for each relationships part that names an image part, read afresh, one at a
    // time.
    template <class Visit>
    HRESULT ForEachNamingAnImage(const PackageFiles& files, Visit&& visit) const
    {
        for (const Entry& entry : m_parts) {
            if (!entry.namesImage)
                continue;
            RelationshipsPart part;
            if (const HRESULT hr = part.Load(files, entry.name); FAILED(hr))
                return hr;
            visit(part);
        }
        return S_OK;
    }

    // Every relationship that names oldPart will name newPart once SaveModified has run.
    void Rename(std::string_view oldPart, std::string newPart);
    // Rewrites each relationships part that names a renamed part (every failure reported).
    HRESULT SaveModified(const PackageFiles& files) const;

private:
    struct Entry {
        std::string name;
        bool namesImage = false;
    };
    std::vector<Entry> m_parts;
    std::unordered_map<std::string, std::string> m_bySource;  // folded source part name: its relationships part
    std::optional<RelationshipsPart> m_package;
    std::unordered_map<std::string, std::string> m_renamed;  // folded old part name: the new one
};
