/*
 * Turns part names into the names of their relationships parts and back, and relationship targets
 * into part names and back. Everything works on strings alone; no file is looked up, so a resolved
 * name may belong to no part. Names keep the spelling they came with, and FoldPartName is applied
 * only to compare them. Input that cannot be turned into a name gives an empty optional, not an
 * error code.
 */
#include "engine/slimming/office/package_paths.h"

#include <vector>

#include "platform/digit_value.h"
#include "platform/path_components.h"
#include "platform/utf.h"

namespace {

constexpr std::string_view kRelsFolder = "_rels/";
constexpr std::string_view kRelsSuffix = ".rels";

// "%xx" escapes decoded; nothing when one is malformed or the result is not UTF-8.
std::optional<std::string> PercentDecoded(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Both digits must be there: "%41" at the end of the text passes, "%4" does not.
        if (i + 2 >= text.size())
            return std::nullopt;
        const int high = plat::HexDigitValue(text[i + 1]);
        const int low = plat::HexDigitValue(text[i + 2]);
        if (high < 0 || low < 0)
            return std::nullopt;
        // "%C3" gives 12 * 16 + 3 = 195. Decoded text is not looked at again, so "%2541" becomes
        // "%41" and not "A".
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
    }
    // Tested on the whole result, because the bytes of one character can come from several
    // escapes.
    std::u16string check;
    if (!plat::Utf8ToUtf16(out, check))
        return std::nullopt;
    return out;
}

bool HasScheme(std::string_view target) noexcept
{
    const size_t colon = target.find(':');
    if (colon == std::string_view::npos || colon == 0)
        return false;
    const size_t slash = target.find('/');
    return slash == std::string_view::npos || colon < slash;
}

}  // namespace

std::string PartFolder(std::string_view partName)
{
    const size_t slash = partName.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(partName.substr(0, slash + 1));
}

std::string RelationshipsPartOf(std::string_view partName)
{
    const size_t slash = partName.rfind('/');
    const std::string_view folder =
        slash == std::string_view::npos ? std::string_view() : partName.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? partName : partName.substr(slash + 1);
    return std::string(folder).append(kRelsFolder).append(name).append(kRelsSuffix);
}

std::optional<std::string> SourcePartOfRelationships(std::string_view relationshipsPart)
{
    const std::string folded = FoldPartName(relationshipsPart);
    // The shortest valid name is "_rels/.rels", whose 11 characters are exactly the two constants
    // together.
    if (folded.size() < kRelsFolder.size() + kRelsSuffix.size() || !folded.ends_with(kRelsSuffix))
        return std::nullopt;
    const size_t slash = folded.rfind('/');
    if (slash == std::string::npos || slash + 1 < kRelsFolder.size())
        return std::nullopt;
    // For "word/_rels/document.xml.rels" the last "/" is at 10, so the folder starts at 11 - 6 = 5
    // and the result is "word/document.xml". The character before it must be a "/", which rules
    // out "my_rels/a.rels".
    const size_t folderStart = slash + 1 - kRelsFolder.size();
    if (folded.compare(folderStart, kRelsFolder.size(), kRelsFolder) != 0 ||
        (folderStart > 0 && folded[folderStart - 1] != '/'))
        return std::nullopt;
    // Cut from the name as given, not the folded one, to keep its spelling; folding does not
    // change the length, so the positions fit both.
    const std::string_view name =
        relationshipsPart.substr(slash + 1, relationshipsPart.size() - slash - 1 - kRelsSuffix.size());
    return std::string(relationshipsPart.substr(0, folderStart)).append(name);
}

std::optional<std::string> ResolveTarget(std::string_view sourceFolder, std::string_view target)
{
    // Tested before decoding, so an escaped "%23" or "%3F" can still put "#" or "?" into a part
    // name.
    if (target.empty() || HasScheme(target) || target.find_first_of("?#") != std::string_view::npos)
        return std::nullopt;
    std::string slashed(target);
    for (char& c : slashed)
        if (c == '\\')
            c = '/';
    // A "%" that starts no escape is taken as it stands, as some producers write it.
    std::optional<std::string> decoded = PercentDecoded(slashed);
    // Decoding is all or nothing: in "a%20b%.png" the last "%" is malformed, so "%20" stays as
    // written too.
    if (!decoded)
        decoded = slashed;
    // Tested after decoding, so that an escaped "%00" is caught as well.
    for (const char c : *decoded)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return std::nullopt;
    const bool fromRoot = decoded->front() == '/';
    std::vector<std::string> parts;
    if (!fromRoot)
        for (std::string_view part : plat::PathComponents(sourceFolder))
            if (!part.empty())
                parts.emplace_back(part);
    // From "word/", the target "../media/x.jpg" first drops "word" and then gives "media/x.jpg".
    // With "../../x.jpg" the second ".." finds nothing left to drop, and there is no result.
    for (std::string_view part : plat::PathComponents(*decoded)) {
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (parts.empty())
                return std::nullopt;  // above the package root
            parts.pop_back();
            continue;
        }
        parts.emplace_back(part);
    }
    // A trailing "/" names a folder, not a part.
    if (parts.empty() || decoded->back() == '/')
        return std::nullopt;
    std::string resolved;
    for (const std::string& part : parts) {
        if (!resolved.empty())
            resolved += '/';
        resolved += part;
    }
    return resolved;
}

std::string RelativeTarget(std::string_view sourceFolder, std::string_view partName)
{
    std::vector<std::string_view> from;
    for (std::string_view part : plat::PathComponents(sourceFolder))
        if (!part.empty())
            from.push_back(part);
    const std::vector<std::string_view> to = plat::PathComponents(partName);
    size_t shared = 0;
    // The last component of partName is never counted as shared, so the file name is always
    // written. From "ppt/slides/" to "ppt/media/x.jpg" only "ppt" is shared: one "../" for
    // "slides", then "media/x.jpg".
    while (shared < from.size() && shared + 1 < to.size() && FoldPartName(from[shared]) == FoldPartName(to[shared]))
        ++shared;
    std::string target;
    for (size_t i = shared; i < from.size(); ++i)
        target += "../";
    for (size_t i = shared; i < to.size(); ++i) {
        target += to[i];
        if (i + 1 < to.size())
            target += '/';
    }
    return target;
}

std::string FoldPartName(std::string_view partName)
{
    std::string folded(partName);
    // Bytes of multi-byte UTF-8 characters lie outside A to Z and stay as they are, so letters
    // beyond ASCII still differ by case.
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return folded;
}
