#include "engine/slimming/office/image_measure.h"

#include <charconv>
#include <cmath>
#include <optional>
#include <unordered_set>

#include "engine/slimming/office/office_namespaces.h"
#include "engine/slimming/office/office_xml.h"

namespace {

constexpr double kEmuPerMillimetre = 36000.0;
constexpr float kMillimetresPerInch = 25.4f;
constexpr double kFullFraction = 100000.0;  // DrawingML percentages are thousandths of a percent

// The uses of one Id in pictures of one kind: the largest measured, and whether any could not be.
struct Uses {
    DisplaySize largest;
    bool unmeasured = false;
};
using UseMap = std::unordered_map<std::string, Uses>;

// One use of id: nothing for a use of no size; one shown smaller than a pixel needs nothing of
// the picture.
void Note(UseMap& uses, const std::string& id, const std::optional<DisplaySize>& size)
{
    Uses& entry = uses[id];
    if (!size)
        entry.unmeasured = true;
    else if (size->Area() > entry.largest.Area())
        entry.largest = *size;
}

// An extent in whole pixels; nothing for one that is no number, negative, or beyond any page
// (so that no product of two of them can overflow).
std::optional<int64_t> ShownPixels(double pixels, int dpi) noexcept
{
    if (!(pixels >= 0) || !(pixels <= kLargestShownInches * dpi))
        return std::nullopt;
    return static_cast<int64_t>(pixels);
}

std::optional<DisplaySize> ShownSize(double width, double height, int dpi) noexcept
{
    const std::optional<int64_t> w = ShownPixels(width, dpi);
    const std::optional<int64_t> h = ShownPixels(height, dpi);
    if (!w || !h)
        return std::nullopt;
    return DisplaySize{*w, *h};
}

std::optional<double> NumberAttribute(const xmlNode* element, const char* name)
{
    const std::optional<std::string> text = PlainAttribute(element, name);
    if (!text || text->empty())
        return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value);
    if (error != std::errc() || end != text->data() + text->size())
        return std::nullopt;
    return value;
}

double PixelsOfEmu(double emu, int dpi) noexcept
{
    return emu / kEmuPerMillimetre / kMillimetresPerInch * static_cast<float>(dpi);
}

// The attribute of an element that names a relationship Id in either relationships namespace.
const xmlAttr* RelationshipAttribute(const xmlNode* element, const char* name)
{
    if (const xmlAttr* found = AttributeNode(element, ooxml::kDocumentRelationshipsNs, name))
        return found;
    return AttributeNode(element, ooxml::kStrictDocumentRelationshipsNs, name);
}

// Any attribute that names a relationship: one of the relationships namespaces, or VML's o:relid.
bool NamesRelationship(const xmlAttr* attribute) noexcept
{
    if (!attribute->ns || !attribute->ns->href)
        return false;
    const std::string_view ns(reinterpret_cast<const char*>(attribute->ns->href));
    return ns == ooxml::kDocumentRelationshipsNs || ns == ooxml::kStrictDocumentRelationshipsNs ||
           (ns == ooxml::kVmlOfficeNs && HasName(attribute, "relid"));
}

// The part of a full extent that a crop leaves, per axis; nothing when it leaves nothing.
std::optional<std::pair<double, double>> VisibleFraction(const xmlNode* blipFill)
{
    const xmlNode* crop = ChildElement(blipFill, ooxml::kDrawingMainNs, "srcRect");
    if (!crop)
        return std::pair{1.0, 1.0};
    const auto edge = [&](const char* name) { return NumberAttribute(crop, name).value_or(0); };
    const double x = (kFullFraction - edge("l") - edge("r")) / kFullFraction;
    const double y = (kFullFraction - edge("t") - edge("b")) / kFullFraction;
    if (!(x > 0) || !(y > 0))
        return std::nullopt;
    return std::pair{x, y};
}

// The scale that the groups around a shape apply to it, per axis; nothing when one of them
// cannot be read.
std::optional<std::pair<double, double>> GroupScale(const xmlNode* shape)
{
    double x = 1;
    double y = 1;
    for (const xmlNode* node = shape->parent; node && node->type == XML_ELEMENT_NODE; node = node->parent) {
        if (!HasLocalName(node, "grpSp"))
            continue;
        const xmlNode* properties = nullptr;
        for (const xmlNode* child = node->children; child && !properties; child = child->next)
            if (HasLocalName(child, "grpSpPr"))
                properties = child;
        const xmlNode* transform = ChildElement(properties, ooxml::kDrawingMainNs, "xfrm");
        const xmlNode* extent = ChildElement(transform, ooxml::kDrawingMainNs, "ext");
        const xmlNode* childExtent = ChildElement(transform, ooxml::kDrawingMainNs, "chExt");
        if (!transform)
            continue;  // a group without a transform does not scale
        const std::optional<double> cx = NumberAttribute(extent, "cx");
        const std::optional<double> cy = NumberAttribute(extent, "cy");
        const std::optional<double> chx = NumberAttribute(childExtent, "cx");
        const std::optional<double> chy = NumberAttribute(childExtent, "cy");
        if (!cx || !cy || !chx || !chy || !(*chx > 0) || !(*chy > 0))
            return std::nullopt;
        x *= *cx / *chx;
        y *= *cy / *chy;
    }
    return std::pair{x, y};
}

// The attributes measured as a picture's own use, so that they count as no other use.
using Consumed = std::unordered_set<const xmlAttr*>;

// One DrawingML picture: the Id of its blip and the size it shows the whole image at.
void MeasurePicture(const xmlNode* picture, std::string_view ns, int dpi, UseMap& uses, Consumed& consumed)
{
    const xmlNode* blipFill = ChildElement(picture, ns, "blipFill");
    const xmlNode* blip = ChildElement(blipFill, ooxml::kDrawingMainNs, "blip");
    const xmlAttr* embed = blip ? RelationshipAttribute(blip, "embed") : nullptr;
    const std::optional<std::string> id = embed ? AttributeText(embed) : std::nullopt;
    if (!id)
        return;
    consumed.insert(embed);
    const xmlNode* transform = ChildElement(ChildElement(picture, ns, "spPr"), ooxml::kDrawingMainNs, "xfrm");
    const xmlNode* extent = ChildElement(transform, ooxml::kDrawingMainNs, "ext");
    const std::optional<double> cx = NumberAttribute(extent, "cx");
    const std::optional<double> cy = NumberAttribute(extent, "cy");
    const auto visible = VisibleFraction(blipFill);
    const auto scale = GroupScale(picture);
    if (!cx || !cy || !visible || !scale) {
        Note(uses, *id, std::nullopt);
        return;
    }
    Note(uses, *id,
         ShownSize(PixelsOfEmu(*cx * scale->first / visible->first, dpi),
                   PixelsOfEmu(*cy * scale->second / visible->second, dpi), dpi));
}

// The value of key in a VML style ("a:b;c:d"), keys compared without regard to ASCII case.
std::optional<std::string_view> StyleValue(std::string_view style, std::string_view key)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    const auto trimmed = [](std::string_view text) {
        while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
            text.remove_prefix(1);
        while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
            text.remove_suffix(1);
        return text;
    };
    while (!style.empty()) {
        const size_t end = std::min(style.find(';'), style.size());
        const std::string_view pair = style.substr(0, end);
        style.remove_prefix(end < style.size() ? end + 1 : end);
        const size_t colon = pair.find(':');
        if (colon == std::string_view::npos)
            continue;
        const std::string_view name = trimmed(pair.substr(0, colon));
        if (name.size() == key.size() &&
            std::equal(name.begin(), name.end(), key.begin(), [&](char a, char b) { return lower(a) == lower(b); }))
            return trimmed(pair.substr(colon + 1));
    }
    return std::nullopt;
}

void MeasureVmlShape(const xmlNode* shape, int dpi, UseMap& uses, Consumed& consumed)
{
    const xmlNode* image = ChildElement(shape, ooxml::kVmlNs, "imagedata");
    if (!image)
        return;
    const xmlAttr* relid = AttributeNode(image, ooxml::kVmlOfficeNs, "relid");
    const xmlAttr* rid = RelationshipAttribute(image, "id");
    const xmlAttr* named = relid ? relid : rid;
    const std::optional<std::string> id = named ? AttributeText(named) : std::nullopt;
    if (!id)
        return;
    consumed.insert(named);
    if (named == relid && rid && AttributeText(rid) == id)
        consumed.insert(rid);  // both name the same Id
    const std::optional<std::string> style = PlainAttribute(shape, "style");
    const std::optional<std::string_view> width = style ? StyleValue(*style, "width") : std::nullopt;
    const std::optional<std::string_view> height = style ? StyleValue(*style, "height") : std::nullopt;
    if (!width || !height) {
        Note(uses, *id, std::nullopt);
        return;
    }
    Note(uses, *id, ShownSize(VmlLengthInPixels(*width, dpi), VmlLengthInPixels(*height, dpi), dpi));
}

}  // namespace

double VmlLengthInPixels(std::string_view text, int dpi) noexcept
{
    size_t used = 0;
    if (used < text.size() && (text[used] == '-' || text[used] == '+'))
        ++used;
    bool point = false;
    size_t digits = 0;
    for (; used < text.size(); ++used) {
        if (text[used] >= '0' && text[used] <= '9') {
            ++digits;
        } else if (text[used] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0)
        return -1;
    double value = 0;
    std::from_chars(text.data(), text.data() + used, value);
    std::string_view unit = text.substr(used);
    while (!unit.empty() && unit.back() == ' ')
        unit.remove_suffix(1);
    struct Unit {
        std::string_view name;
        double pixelsPerUnitAtOneDpi;
    };
    static constexpr Unit kUnits[] = {{"", 0},          {"px", 0},        {"in", 1.0},      {"cm", 1 / 2.54},
                                      {"mm", 1 / 25.4}, {"pt", 1 / 72.0}, {"pc", 12 / 72.0}};
    for (const Unit& u : kUnits) {
        if (unit.size() != u.name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < unit.size(); ++i)
            same = same && (unit[i] | 0x20) == u.name[i];
        if (same)
            return u.pixelsPerUnitAtOneDpi == 0 ? value : value * u.pixelsPerUnitAtOneDpi * dpi;
    }
    return -1;
}

int64_t DisplaySize::Area() const noexcept
{
    if (!Measured())
        return -1;
    int64_t area = 0;
    return __builtin_mul_overflow(width, height, &area) ? INT64_MAX : area;
}

std::unordered_map<std::string, DisplaySize> MeasureImageUses(xmlDoc* doc, std::string_view pictureNamespace, int dpi)
{
    UseMap drawing;
    UseMap vml;
    Consumed consumed;
    std::unordered_set<std::string> otherUses;
    ForEachElement(xmlDocGetRootElement(doc), [&](xmlNode* element) {
        if (!pictureNamespace.empty() && IsElement(element, pictureNamespace, "pic"))
            MeasurePicture(element, pictureNamespace, dpi, drawing, consumed);
        else if (IsElement(element, ooxml::kVmlNs, "shape"))
            MeasureVmlShape(element, dpi, vml, consumed);
        // A picture's own attributes lie below it, so they are consumed before they are seen here.
        for (const xmlAttr* attribute = element->properties; attribute; attribute = attribute->next)
            if (NamesRelationship(attribute) && !consumed.contains(attribute))
                if (std::optional<std::string> id = AttributeText(attribute))
                    otherUses.insert(std::move(*id));
    });
    for (const auto& [id, uses] : vml) {
        Uses& merged = drawing[id];
        merged.unmeasured = merged.unmeasured || uses.unmeasured;
        if (uses.largest.Area() > merged.largest.Area())
            merged.largest = uses.largest;
    }
    for (const std::string& id : otherUses)
        drawing[id].unmeasured = true;
    std::unordered_map<std::string, DisplaySize> sizes;
    for (const auto& [id, uses] : drawing)
        sizes.emplace(id, uses.unmeasured ? DisplaySize{} : uses.largest);
    return sizes;
}
