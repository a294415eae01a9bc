// Small Office Open XML packages made in the tests: the parts a Word document or a presentation
// needs, pictures with the extents they are drawn at, and any extra part a test wants.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "slimming/support/zip_fixture.h"

namespace officetest {

inline constexpr const char* kRelsNs = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* kDocRelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline const std::string kImageType = std::string(kDocRelNs) + "/image";
inline const std::string kSlideType = std::string(kDocRelNs) + "/slide";
inline const std::string kLayoutType = std::string(kDocRelNs) + "/slideLayout";
inline const std::string kHeaderType = std::string(kDocRelNs) + "/header";
// Drawing extents are whole numbers of this unit: 1.5 inches become 1371600.
inline constexpr long long kEmuPerInch = 914400;

struct Part {
    std::string name;
    std::string data;
};

// A target is resolved from the folder of the part that owns the relationships, so the package
// root names word/document.xml while the document itself would name media/a.png. An external
// target lies outside the package and is not resolved as a part.
struct Rel {
    std::string id;
    std::string type;
    std::string target;
    bool external = false;
};

inline std::string Relationships(const std::vector<Rel>& rels)
{
    // Values are inserted as they are, so an ampersand or quote in a target must arrive already
    // escaped. An empty list still gives a valid, empty Relationships element.
    std::string xml =
        std::string("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships xmlns=\"") +
        kRelsNs + "\">";
    for (const Rel& rel : rels) {
        xml += "<Relationship Id=\"" + rel.id + "\" Type=\"" + rel.type + "\" Target=\"" + rel.target + "\"";
        if (rel.external)
            xml += " TargetMode=\"External\"";
        xml += "/>";
    }
    return xml + "</Relationships>";
}

// Defaults for rels, xml, jpeg and png, and an Override per main part given.
inline std::string ContentTypes(const std::vector<std::pair<std::string, std::string>>& overrides,
                                const std::string& moreDefaults = "")
{
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Default Extension=\"jpeg\" ContentType=\"image/jpeg\"/>"
        "<Default Extension=\"png\" ContentType=\"image/png\"/>" +
        moreDefaults;
    // Part names come without a leading slash, which is added here: word/document.xml becomes
    // /word/document.xml. An Override takes precedence over the Default for the part's extension.
    for (const auto& [part, type] : overrides)
        xml += "<Override PartName=\"/" + part + "\" ContentType=\"" + type + "\"/>";
    return xml + "</Types>";
}

// A DrawingML picture of relationship id, drawn at width x height inches.
inline std::string WordPicture(const std::string& id, double widthInches, double heightInches,
                               const std::string& crop = "")
{
    // The cast drops any fraction of a unit. The same two numbers go into both the inline extent
    // and the shape's transform, so the two sizes agree.
    const std::string cx = std::to_string(static_cast<long long>(widthInches * kEmuPerInch));
    const std::string cy = std::to_string(static_cast<long long>(heightInches * kEmuPerInch));
    // The id must be one of the document's relationships. crop is raw XML placed right after the
    // blip, where a source rectangle belongs.
    return "<w:p><w:r><w:drawing><wp:inline><wp:extent cx=\"" + cx + "\" cy=\"" + cy +
           "\"/><a:graphic><a:graphicData uri=\"http://schemas.openxmlformats.org/drawingml/2006/picture\">"
           "<pic:pic><pic:blipFill><a:blip r:embed=\"" +
           id + "\"/>" + crop + "</pic:blipFill><pic:spPr><a:xfrm><a:off x=\"0\" y=\"0\"/><a:ext cx=\"" + cx +
           "\" cy=\"" + cy +
           "\"/></a:xfrm></pic:spPr></pic:pic></a:graphicData></a:graphic></wp:inline></w:drawing></w:r></w:p>";
}

// The body may use only the prefixes declared here, or a namespace-aware parser will reject the
// document.
inline std::string WordDocument(const std::string& body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
           "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
           "xmlns:wp=\"http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing\" "
           "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
           "xmlns:pic=\"http://schemas.openxmlformats.org/drawingml/2006/picture\" "
           "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
           "xmlns:v=\"urn:schemas-microsoft-com:vml\" xmlns:o=\"urn:schemas-microsoft-com:office:office\">"
           "<w:body>" +
           body + "</w:body></w:document>";
}

inline const std::string kWordMainType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";

// A Word package: document.xml with body, its relationships, and the extra parts.
inline std::vector<Part> WordPackage(const std::string& body, const std::vector<Rel>& documentRels,
                                     std::vector<Part> extra = {})
{
    std::vector<Part> parts = {
        {"[Content_Types].xml", ContentTypes({{"word/document.xml", kWordMainType}})},
        {"_rels/.rels", Relationships({{"rId1", std::string(kDocRelNs) + "/officeDocument", "word/document.xml"}})},
        {"word/document.xml", WordDocument(body)},
        {"word/_rels/document.xml.rels", Relationships(documentRels)},
    };
    // Extra parts follow the four fixed ones and replace none, so a repeated name gives two
    // entries. They get no Override either: their content type comes from the extension alone.
    for (Part& part : extra)
        parts.push_back(std::move(part));
    return parts;
}

// Entries keep the order of the parts, so a Word package starts with its content types.
inline std::string Zip(const std::vector<Part>& parts)
{
    std::vector<zipfixture::Entry> entries;
    for (const Part& part : parts)
        entries.push_back({.name = part.name, .data = part.data});
    return zipfixture::BuildZip(entries);
}

// A compound file with one stream of the given name in its directory; when loops, the
// directory's chain leads back to its own sector.
inline std::string CompoundFile(const std::u16string& streamName, bool loops = false)
{
    // Three blocks of 512 bytes: the header, then sector 0 and sector 1. Sector n therefore starts
    // at 512 * (n + 1), which puts the directory at 1024.
    std::string file(512 * 3, '\0');
    const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::memcpy(file.data(), signature, 8);
    // Numbers are stored low byte first, so 0xFFFE becomes FE FF.
    const auto put16 = [&](size_t at, uint16_t v) {
        file[at] = static_cast<char>(v);
        file[at + 1] = static_cast<char>(v >> 8);
    };
    const auto put32 = [&](size_t at, uint32_t v) {
        put16(at, v & 0xFFFF);
        put16(at + 2, static_cast<uint16_t>(v >> 16));
    };
    put16(0x1A, 3);
    put16(0x1C, 0xFFFE);
    // The sector size as a power of two: 2^9 = 512, matching the layout above.
    put16(0x1E, 9);
    put32(0x2C, 1);
    put32(0x30, 1);  // the directory: sector 1
    put32(0x4C, 0);  // the FAT: sector 0
    // Marks the other 108 slots of the header's FAT sector list as unused; left at zero they would
    // name sector 0 again. The last slot starts at byte 508 and ends exactly where the header
    // does.
    for (size_t i = 1; i < 109; ++i)
        put32(0x4C + 4 * i, 0xFFFFFFFF);
    put32(512 + 0, 0xFFFFFFFD);  // sector 0 holds the FAT
    // The FAT entry of sector n lies at 512 + 4 * n and names the sector that follows it. Here n
    // is 1, so the value 1 makes the chain return to itself forever, while 0xFFFFFFFE ends it.
    put32(512 + 4, loops ? 1 : 0xFFFFFFFE);  // the directory ends at sector 1, or goes on there
    const size_t directory = 512 * 2;
    // Writes a name and, at offset 0x40, its length in bytes including the terminator, which the
    // zero fill supplies: "Root Entry" has 10 units, so 22. A name may have at most 31 units, or
    // it would run into that length.
    const auto name = [&](size_t at, const std::u16string& text) {
        for (size_t i = 0; i < text.size(); ++i)
            put16(at + 2 * i, text[i]);
        put16(at + 0x40, static_cast<uint16_t>(2 * (text.size() + 1)));
    };
    name(directory, u"Root Entry");
    // Directory entries are 128 bytes long, so this is the second one. Only names and lengths are
    // filled in; entry types, tree links and stream sizes stay zero, which suits a reader that
    // scans the entries for a name.
    name(directory + 128, streamName);
    return file;
}

}  // namespace officetest
