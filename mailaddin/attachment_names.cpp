/*
 * Turns the names of mail attachments into file names of limited UTF-8 length, hands out unused
 * paths for them, and names the slimmed results. A name first goes through SafeAttachmentName,
 * which repairs it, and then to Claim, which refuses what is still unusable and numbers
 * duplicates. Claim remembers its answers in m_keys, so one AttachmentPaths object must serve all
 * attachments that share a folder. Lengths are counted in bytes of UTF-8, while cuts fall between
 * whole UTF-16 code points.
 */
#include "mailaddin/attachment_names.h"

#include <algorithm>
#include <array>

#include "platform/case_fold.h"
#include "platform/format.h"
#include "platform/fs.h"
#include "trimora/util.h"

namespace trimora_mail {

namespace {

constexpr std::u16string_view kFallbackName = u"attachment";
// The last number Claim tries before it gives up with an empty path.
constexpr int kMostDuplicates = 9999;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }
bool IsControl(char16_t unit) { return unit < 0x20 || (unit >= 0x7F && unit <= 0x9F); }

std::u16string_view LastComponent(std::u16string_view name)
{
    const size_t separator = name.find_last_of(u"/\\");
    return separator == std::u16string_view::npos ? name : name.substr(separator + 1);
}

// Bytes of the code point starting at text[at] in the file system's UTF-8, and its length in
// units. The text holds no unpaired surrogate.
size_t CodePointBytes(std::u16string_view text, size_t at, size_t& units)
{
    const char16_t unit = text[at];
    units = 1;
    // Counts a pair without looking at the second unit, which is why unpaired surrogates must be
    // replaced first.
    if (IsHighSurrogate(unit)) {
        units = 2;
        return 4;
    }
    // For example, U+00E9 takes 2 bytes and U+20AC takes 3.
    return unit < 0x80 ? 1 : unit < 0x800 ? 2 : 3;
}

size_t ByteLength(std::u16string_view text)
{
    size_t bytes = 0;
    for (size_t at = 0, units = 0; at < text.size(); at += units)
        bytes += CodePointBytes(text, at, units);
    return bytes;
}

// The longest start of text whose bytes fit limit, cut between code points.
std::u16string_view CutToBytes(std::u16string_view text, size_t limit)
{
    size_t bytes = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t units = 0;
        const size_t more = CodePointBytes(text, at, units);
        // With limit 4, units of 1, 2 and 3 bytes stop after the second: 3 bytes are kept, as 6
        // would not fit.
        if (bytes + more > limit)
            break;
        bytes += more;
        at += units;
    }
    return text.substr(0, at);
}

// Both parts are views into the name that was split, so that string must outlive them.
struct SplitName {
    std::u16string_view stem;
    std::u16string_view extension;
};

// A name's stem and extension; an extension too long to keep beside a numbered stem counts as
// part of the stem.
SplitName Split(std::u16string_view name)
{
    const std::u16string_view extension = ExtensionOf(name);
    // The 16 bytes leave room for a number suffix, which takes at most 12, as in "(2147483647)".
    if (ByteLength(extension) + 16 > kNameByteLimit)
        return {name, {}};
    return {name.substr(0, name.size() - extension.size()), extension};
}

// "(number)" from number 2 on; nothing for 1.
std::u16string NumberSuffix(int number)
{
    if (number <= 1)
        return {};
    std::array<char16_t, 16> digits{};
    plat::Format(digits.data(), digits.size(), u"(%d)", number);
    return digits.data();
}

// stem + suffix + extension, the stem cut so that the whole fits kNameByteLimit.
std::u16string Compose(std::u16string_view stem, std::u16string_view suffix, std::u16string_view extension)
{
    // Split keeps an extension at least 16 bytes under the limit and a suffix needs at most 12, so
    // together they leave the subtraction below from wrapping.
    const size_t fixed = ByteLength(suffix) + ByteLength(extension);
    std::u16string name(CutToBytes(stem, kNameByteLimit - fixed));
    name += suffix;
    name += extension;
    return name;
}

// The engine's rule of comparisons that ignore case.
std::u16string Folded(std::u16string_view text)
{
    std::u16string folded(text);
    for (char16_t& c : folded)
        c = plat::UpperCaseUnit(c);
    return folded;
}

// An image may be written as another type of image: under its stem with any image extension.
bool MayChangeType(std::u16string_view name) { return (AttachmentTypeOf(name) & DataTypeImageCategory) != 0; }

// Checks without repairing: a name that passes is one component, so joined to a folder it names an
// entry directly inside it. A NUL is refused because it would end the path early wherever it is
// read as a terminated string.
bool IsSafeComponent(std::u16string_view name)
{
    return !name.empty() && name != u"." && name != u".." && name.find_first_of(u"/\\") == std::u16string_view::npos &&
           name.find(u'\0') == std::u16string_view::npos && ByteLength(name) <= kNameByteLimit;
}

}  // namespace

std::u16string SafeAttachmentName(std::u16string_view fileName)
{
    std::u16string name(LastComponent(fileName));
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t unit = name[i];
        // A proper pair is kept whole by stepping over its second unit; a surrogate that reaches
        // the test below is unpaired and becomes "_".
        if (IsHighSurrogate(unit) && i + 1 < name.size() && IsLowSurrogate(name[i + 1])) {
            ++i;
            continue;
        }
        if (IsControl(unit) || IsHighSurrogate(unit) || IsLowSurrogate(unit) || unit == u'/' || unit == u'\\')
            name[i] = u'_';
    }
    // A name that ends in a separator, such as "docs/", has an empty last component and gets the
    // fallback.
    if (name.empty() || name == u"." || name == u"..")
        return std::u16string(kFallbackName);
    // With no suffix, Compose just shortens: an overlong name loses the end of its stem and keeps
    // its extension.
    const SplitName split = Split(name);
    return Compose(split.stem, {}, split.extension);
}

TrimoraDataType AttachmentTypeOf(std::u16string_view name)
{
    ITrimoraUtil* util = GetTrimoraUtil();
    // The copy supplies the terminator that a view may lack; with false the extension alone
    // decides, so the file need not exist.
    return util ? util->GetFileType(std::u16string(name).c_str(), false) : DataTypeUnsupported;
}

std::u16string ShownAttachmentName(std::u16string_view displayName, std::u16string_view fileName)
{
    std::u16string shown(displayName.empty() ? fileName : displayName);
    // A NUL would cut the text short for a reader that stops at a terminator. Separators stay, so
    // the result is for display and not a file name.
    std::replace(shown.begin(), shown.end(), u'\0', u'_');
    return shown;
}

std::u16string NumberedName(std::u16string_view name, int number)
{
    const SplitName split = Split(name);
    return Compose(split.stem, NumberSuffix(number), split.extension);
}

// Answers the first free path for name, trying the plain name and then "(2)", "(3)" and so on;
// empty when the name is refused or every number is taken. No file is created here.
std::u16string AttachmentPaths::Claim(std::u16string_view name)
{
    if (!IsSafeComponent(name))
        return {};
    const SplitName split = Split(name);
    const bool byStem = MayChangeType(name);
    for (int number = 1; number <= kMostDuplicates; ++number) {
        const std::u16string candidate = NumberedName(name, number);
        if (!IsSafeComponent(candidate))
            return {};
        const std::u16string path = m_folder + u'/' + candidate;
        // An image claims its stem, because its output may get another image extension: after
        // "Photo.jpg", "photo.png" meets the same key and becomes "photo(2).png". The leading "/"
        // cannot occur in a component, so a stem key never equals the full-name key of another
        // kind of file.
        const std::u16string key =
            byStem ? u'/' + Folded(std::u16string_view(candidate).substr(0, candidate.size() - split.extension.size()))
                   : Folded(candidate);
        if (IsTaken(path, key))
            continue;
        // Recorded at once, so a later claim avoids this name even before the file is written.
        m_keys.push_back(key);
        return path;
    }
    return {};
}

bool AttachmentPaths::IsTaken(const std::u16string& path, std::u16string_view key) const
{
    for (const std::u16string& used : m_keys) {
        if (used == key)
            return true;
    }
    plat::FileInfo info;
    // Any answer other than NotFound, a failed lookup included, counts as taken, so a path is
    // handed out only when nothing was found there.
    return plat::Stat(path, info, false) != plat::FsError::NotFound;
}

std::u16string_view ExtensionOf(std::u16string_view path)
{
    const std::u16string_view name = LastComponent(path);
    const size_t dot = name.rfind(u'.');
    // The dot belongs to the extension: "a.tar.gz" gives ".gz", and ".pdf" is all extension with
    // an empty stem.
    return dot == std::u16string_view::npos ? std::u16string_view{} : name.substr(dot);
}

std::u16string DisplayNameForOutput(std::u16string_view displayName, std::u16string_view savedPath,
                                    std::u16string_view outputPath)
{
    const std::u16string_view outputExtension = ExtensionOf(outputPath);
    const std::u16string_view savedExtension = ExtensionOf(savedPath);
    // The name changes only if it ends in the saved file's extension and the output's differs:
    // "Scan.PNG" saved as .png and written as .jpg becomes "Scan.jpg". The size test comes before
    // the substr it protects, and leaves a name that is nothing but the extension alone.
    if (outputExtension.empty() || savedExtension.empty() || Folded(savedExtension) == Folded(outputExtension) ||
        displayName.size() <= savedExtension.size() ||
        Folded(displayName.substr(displayName.size() - savedExtension.size())) != Folded(savedExtension))
        return std::u16string(displayName);
    std::u16string renamed(displayName.substr(0, displayName.size() - savedExtension.size()));
    renamed += outputExtension;
    return renamed;
}

std::u16string FoldedName(std::u16string_view name) { return Folded(name); }

// Adds to the whole name instead of replacing its extension: "Scan.png" with ".jpg" and 2 gives
// "Scan.png(2).jpg". The length is not limited here.
std::u16string KeptExtensionName(std::u16string_view displayName, std::u16string_view newExtension, int number)
{
    std::u16string name(displayName);
    name += NumberSuffix(number);
    name += newExtension;
    return name;
}

std::u16string SentFileName(std::u16string_view shownName, std::u16string_view outputPath)
{
    const std::u16string name = SafeAttachmentName(shownName);
    const std::u16string_view extension = ExtensionOf(outputPath);
    // Types are compared, not spellings, so a name whose extension already stands for the output's
    // type stays as it is.
    if (extension.empty() || AttachmentTypeOf(name) == AttachmentTypeOf(outputPath))
        return name;
    // The second pass applies the byte limit again after the extension is added; any cut falls on
    // the stem, so the new extension survives.
    return SafeAttachmentName(name + std::u16string(extension));
}

}  // namespace trimora_mail
