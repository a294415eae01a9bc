// The package's "[Content_Types].xml": the Default of an extension and the Override of a part,
// read as the packaging conventions say (extensions and part names compared without regard to
// ASCII case), and changed so that a renamed part keeps a type without retyping any other.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/foundation/xml_document.h"
#include "engine/slimming/office/package_files.h"
#include "engine/slimming/office/package_refusal.h"

// One short element per extension and per part: room for far more parts than a package may
// hold (65,534 entries).
inline constexpr size_t kMaxContentTypesPartSize = size_t{16} << 20;

// The content type of the image and XML extensions the engine writes; nothing for others.
std::optional<std::string_view> MimeTypeOfExtension(std::string_view extension) noexcept;

class PackageContentTypes {
public:
    // Refused (TRIMORA_E_UNKNOWN_FORMAT, why filled) when the package has no
    // "[Content_Types].xml", or it is larger than kMaxContentTypesPartSize, not well-formed,
    // carries a DTD or has another root.
    HRESULT Load(const PackageFiles& files, PackageRefusal* why = nullptr);

    // The part's type: its Override, else the Default of its extension; empty when it has none.
    std::string TypeOf(std::string_view partName) const;

    // oldPart became newPart, of type mime: an Override of the old name is moved to the new one
    // with mime; otherwise the new name's extension gets a Default of mime when it has none, and
    // when its Default has another type the new part gets an Override of its own, so that no
    // other part is retyped.
    HRESULT Rename(std::string_view oldPart, std::string_view newPart, std::string_view mime);

    bool Modified() const noexcept { return m_modified; }
    HRESULT SaveIfModified(const PackageFiles& files);

private:
    xmlNode* FindDefault(std::string_view extension) const;
    xmlNode* FindOverride(std::string_view partName) const;
    HRESULT AddElement(const char* name, const char* key, const std::string& keyValue, std::string_view mime);

    std::string m_name;
    XmlDocPtr m_doc;
    xmlNode* m_root = nullptr;
    bool m_modified = false;
};
