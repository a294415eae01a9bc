/*
 * Looks up and changes the content types of package parts in an XML tree held in memory. Load must
 * succeed first: it sets the root element that the lookups and Rename walk. A part's own Override
 * is sought before the Default of its extension, with names folded on both sides. Rename edits the
 * tree and marks it modified, and nothing reaches the disk until SaveIfModified.
 */
#include "engine/slimming/office/content_types.h"

#include "engine/slimming/office/office_namespaces.h"
#include "engine/slimming/office/office_xml.h"
#include "engine/slimming/office/package_paths.h"

namespace {

constexpr std::string_view kContentTypesPart = "[Content_Types].xml";

struct MimeEntry {
    std::string_view extension;
    std::string_view mime;
};

// Extensions stand here in lower case and without a dot, because the lookup folds the caller's
// text and then compares exactly.
constexpr MimeEntry kMimeTypes[] = {
    {"jpeg", "image/jpeg"}, {"jpg", "image/jpeg"},  {"jpe", "image/jpeg"},      {"png", "image/png"},
    {"gif", "image/gif"},   {"bmp", "image/bmp"},   {"emf", "image/x-emf"},     {"wmf", "image/x-wmf"},
    {"tif", "image/tiff"},  {"tiff", "image/tiff"}, {"xml", "application/xml"},
};

std::string ExtensionOf(std::string_view partName)
{
    const size_t slash = partName.rfind('/');
    const size_t dot = partName.rfind('.');
    // A dot before the last slash belongs to a folder: "a.b/c" has no extension, while
    // "media/image1.PNG" gives "PNG", its case left for the callers to fold.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return {};
    return std::string(partName.substr(dot + 1));
}

const xmlChar* Xml(const char* text) { return reinterpret_cast<const xmlChar*>(text); }

}  // namespace

std::optional<std::string_view> MimeTypeOfExtension(std::string_view extension) noexcept
{
    while (!extension.empty() && extension.front() == '.')
        extension.remove_prefix(1);
    const std::string folded = FoldPartName(extension);
    for (const MimeEntry& entry : kMimeTypes)
        if (entry.extension == folded)
            return entry.mime;
    return std::nullopt;
}

HRESULT PackageContentTypes::Load(const PackageFiles& files, PackageRefusal* why)
{
    const std::string* stored = files.Find(kContentTypesPart);
    if (!stored)
        return RefusePackage(why, TRIMORA_E_UNKNOWN_FORMAT, "the package has no part [Content_Types].xml");
    // The name is kept as the package spells it, which may differ in case from the constant, so
    // that loading and saving use the same path.
    m_name = *stored;
    m_modified = false;
    XmlRefusal refusal = XmlRefusal::None;
    if (const HRESULT hr = LoadXmlFile(files.PathOf(m_name), m_doc, &refusal, kMaxContentTypesPartSize); FAILED(hr))
        return RefuseXmlPart(why, hr, m_name, refusal, kMaxContentTypesPartSize);
    // The root belongs to m_doc and is valid only as long as that document is held.
    m_root = xmlDocGetRootElement(m_doc.get());
    if (!IsElement(m_root, ooxml::kContentTypesNs, "Types"))
        return RefusePackage(why, TRIMORA_E_UNKNOWN_FORMAT,
                             "part " + m_name + " is no content-types part (its root is not Types)");
    return S_OK;
}

xmlNode* PackageContentTypes::FindDefault(std::string_view extension) const
{
    const std::string folded = FoldPartName(extension);
    for (xmlNode* child = m_root->children; child; child = child->next)
        if (IsElement(child, ooxml::kContentTypesNs, "Default") &&
            FoldPartName(PlainAttribute(child, "Extension").value_or("")) == folded)
            return child;
    return nullptr;
}

xmlNode* PackageContentTypes::FindOverride(std::string_view partName) const
{
    // PartName values start with a slash while the part names passed in do not: "media/image1.png"
    // is compared as "/media/image1.png".
    const std::string folded = "/" + FoldPartName(partName);
    for (xmlNode* child = m_root->children; child; child = child->next)
        if (IsElement(child, ooxml::kContentTypesNs, "Override") &&
            FoldPartName(PlainAttribute(child, "PartName").value_or("")) == folded)
            return child;
    return nullptr;
}

std::string PackageContentTypes::TypeOf(std::string_view partName) const
{
    // An Override settles the matter even when it has no ContentType: the result is then empty,
    // and the Default is not consulted.
    if (xmlNode* found = FindOverride(partName))
        return PlainAttribute(found, "ContentType").value_or("");
    if (xmlNode* found = FindDefault(ExtensionOf(partName)))
        return PlainAttribute(found, "ContentType").value_or("");
    return {};
}

// A new last child in the root's own namespace, as the other entries are.
HRESULT PackageContentTypes::AddElement(const char* name, const char* key, const std::string& keyValue,
                                        std::string_view mime)
{
    xmlNode* element = xmlNewChild(m_root, m_root->ns, Xml(name), nullptr);
    // libxml2 needs null-terminated text, which a string_view does not promise, hence the copy.
    const std::string type(mime);
    if (!element || !xmlSetProp(element, Xml(key), Xml(keyValue.c_str())) ||
        !xmlSetProp(element, Xml("ContentType"), Xml(type.c_str())))
        return E_OUTOFMEMORY;
    // Set only once the element and both attributes are in place.
    m_modified = true;
    return S_OK;
}

// Say image1.png becomes image1.jpg with "image/jpeg". An Override of image1.png is redirected.
// Without one, a missing Default for "jpg" is added; a Default of "image/jpeg" already suffices
// and gives S_FALSE; a Default of another type stays, and image1.jpg gets its own Override. The
// Default for "png" is left alone, since other parts may depend on it.
HRESULT PackageContentTypes::Rename(std::string_view oldPart, std::string_view newPart, std::string_view mime)
{
    const std::string type(mime);
    if (xmlNode* moved = FindOverride(oldPart)) {
        const std::string partName = "/" + std::string(newPart);
        // xmlSetProp replaces the value of an attribute that exists, so the entry is changed in
        // place and no second Override appears for the part.
        if (!xmlSetProp(moved, Xml("PartName"), Xml(partName.c_str())) ||
            !xmlSetProp(moved, Xml("ContentType"), Xml(type.c_str())))
            return E_OUTOFMEMORY;
        m_modified = true;
        return S_OK;
    }
    const std::string extension = ExtensionOf(newPart);
    xmlNode* existing = FindDefault(extension);
    if (!existing)
        return AddElement("Default", "Extension", FoldPartName(extension), mime);
    // Types are compared exactly, so one that differs merely in case leads to an Override below.
    if (PlainAttribute(existing, "ContentType").value_or("") == type)
        return S_FALSE;
    return AddElement("Override", "PartName", "/" + std::string(newPart), mime);
}

HRESULT PackageContentTypes::SaveIfModified(const PackageFiles& files)
{
    // An unchanged tree is not written at all, which leaves the package's own file byte for byte
    // as it was.
    return m_modified ? SaveXmlFile(m_doc.get(), files.PathOf(m_name), kMaxContentTypesPartSize) : S_OK;
}
