/*
 * Packs a work folder into a zip laid out like the archive it came from, with changed files in
 * place of the old ones or beside them. AddEntriesAsOriginal drives this: leading bytes, the kept
 * entries in their order, the archive comment, then the files that no entry accounted for.
 * OriginalPacking carries the state between these steps, namely which output belongs to which
 * original and which paths are already written. CheckRepackFits needs only the layout, so it can
 * be asked before anything is packed.
 */
#include "engine/slimming/archives/archive_repack.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>
#include <unordered_set>

#include "engine/slimming/archives/archive_work.h"
#include "engine/slimming/archives/zip/zip_entry_look.h"
#include "engine/slimming/archives/zip/zip_extra_field.h"
#include "engine/slimming/archives/zip/zip_writer.h"
#include "engine/slimming/data_type_table.h"
#include "platform/fs.h"
#include "platform/utf.h"

namespace {

bool IsAscii(std::string_view text) noexcept
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// A Stat that fails for whatever reason counts as "not of this kind", so a path that cannot be
// looked at is treated as absent.
bool IsKind(const std::u16string& path, plat::FileKind kind)
{
    plat::FileInfo info;
    return plat::Stat(path, info, false) == plat::FsError::Ok && info.kind == kind;
}

std::u16string PathBelow(std::u16string_view root, std::string_view place)
{
    // Root "/w/" and place "a/b" give "/w/a/b"; an empty place gives "/w". The result is looked up
    // as text in m_outputs and m_written, so the slashes at root's end must go.
    std::u16string path(root);
    while (!path.empty() && path.back() == u'/')
        path.pop_back();
    if (!place.empty())
        path += u'/' + plat::FromFsBytes(place);
    return path;
}

// path's bytes relative to root; false when it does not lie below it.
bool PlaceOf(std::u16string_view root, const std::u16string& path, std::string& place)
{
    std::string rootBytes;
    std::string pathBytes;
    if (plat::PathToFs(root, rootBytes) != plat::FsError::Ok || plat::PathToFs(path, pathBytes) != plat::FsError::Ok)
        return false;
    while (!rootBytes.empty() && rootBytes.back() == '/')
        rootBytes.pop_back();
    // With root "/w", "/w/a.txt" gives "a.txt". "/work/a" begins with the same bytes but has no
    // slash after them, and "/w/" has nothing below the root; both are refused.
    if (pathBytes.size() <= rootBytes.size() + 1 || pathBytes.compare(0, rootBytes.size(), rootBytes) != 0 ||
        pathBytes[rootBytes.size()] != '/')
        return false;
    place = pathBytes.substr(rootBytes.size() + 1);
    return true;
}

// Where a multi-byte UTF-8 character does not continue.
size_t CharacterBoundaryAtOrBefore(std::string_view text, size_t at) noexcept
{
    // Bytes of the form 10xxxxxx continue a character: in C3 A9, position 1 steps back to 0. A
    // position at the end of the text stays, as no character is split there.
    while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80)
        --at;
    return at;
}

class OriginalPacking {
public:
    OriginalPacking(ZipWriter& writer, std::u16string_view root, const std::vector<ReplacedFile>& replaced)
        : m_writer(writer), m_root(root)
    {
        // If an original is listed twice, emplace keeps its first output.
        for (const ReplacedFile& file : replaced)
            m_outputs.emplace(file.original, file.output);
    }

    HRESULT AddEntry(const ZipKeptEntry& entry)
    {
        // A folder entry holds no data: it is written whether its folder is still there or not.
        if (entry.folder)
            return m_writer.AddFolderAs(entry.look);
        const std::u16string path = PathBelow(m_root, entry.place);
        const auto output = m_outputs.find(path);
        // For an entry a.bmp with output a.png, both files are written while a.bmp is still there,
        // and only a.png once it is gone. An output with the original's own path is written once,
        // with the look of a changed file.
        const bool replacedInPlace = output != m_outputs.end() && output->second == path;
        const bool there = IsKind(path, plat::FileKind::File);
        // Taken from the work folder by someone else (a clean-up of old files): the archive
        // would lack the entry.
        if (!there && (output == m_outputs.end() || replacedInPlace || !IsKind(output->second, plat::FileKind::File)))
            return TRIMORA_E_NOT_FOUND;
        // A second entry for the same place finds the path in the set and adds nothing, so each
        // file is packed once.
        if (there && m_written.insert(path).second) {
            if (const HRESULT result =
                    MissingIfGone(m_writer.AddFileAs(path, replacedInPlace ? NewLook(entry.look) : entry.look), path);
                FAILED(result))
                return result;
        }
        // The insert stands last so that an output is marked only when it is a separate, existing
        // file. Where two originals share one output, the first entry writes it.
        if (output == m_outputs.end() || replacedInPlace || !IsKind(output->second, plat::FileKind::File) ||
            !m_written.insert(output->second).second)
            return S_OK;
        std::string newPlace;
        if (!PlaceOf(m_root, output->second, newPlace))  // an output outside the work folder is no part of it
            return there ? S_OK : TRIMORA_E_NOT_FOUND;
        ZipEntryLook look = NewLook(entry.look);
        // Must run before the two calls below: it may change look.utf8Flag through the reference,
        // and they read both the flag and the new stored name.
        look.storedName = ReplacementName(entry.look.storedName, entry.place, newPlace, look.utf8Flag);
        RenameUnicodePath(look.localExtra, entry.look.storedName, look, entry.place, newPlace);
        RenameUnicodePath(look.centralExtra, entry.look.storedName, look, entry.place, newPlace);
        return MissingIfGone(m_writer.AddFileAs(output->second, look), output->second);
    }

    // The files no entry accounted for, below folder.
    HRESULT AddRest(const std::u16string& folder, int depth)
    {
        // The starting folder is depth 0. The limit bounds the recursion, and going past it fails
        // the packing instead of leaving files out.
        constexpr int kMostDepth = 1024;
        if (depth > kMostDepth)
            return E_FAIL;
        std::vector<plat::DirEntry> listing;
        if (plat::ListDirectory(folder, listing) != plat::FsError::Ok)
            return E_FAIL;
        for (const plat::DirEntry& item : listing) {
            const std::u16string path = folder + u'/' + item.name;
            // Only the files inside are added, not the folder itself, so an empty folder that no
            // entry names gets no entry here.
            if (item.kind == plat::FileKind::Directory) {
                if (const HRESULT result = AddRest(path, depth + 1); FAILED(result))
                    return result;
                continue;
            }
            // Anything that is neither a file nor a folder fails the packing, so that it is not
            // dropped unnoticed.
            if (item.kind != plat::FileKind::File)
                return E_FAIL;
            if (!m_written.insert(path).second)
                continue;
            std::string name;
            if (!PlaceOf(m_root, path, name))
                return E_FAIL;
            if (const HRESULT result = m_writer.AddFile(path, name); FAILED(result))
                return result;
        }
        return S_OK;
    }

private:
    // A changed file keeps the entry's name, host, attributes and comment, and of its extra fields
    // those that do not describe the old file (its owner, its Unicode name and comment); its time
    // is its own, and it is deflated.
    static ZipEntryLook NewLook(const ZipEntryLook& look)
    {
        const std::initializer_list<uint16_t> kStillTrue = {zipformat::kExtraUnixOwner, zipformat::kExtraUnicodePath,
                                                            zipformat::kExtraUnicodeComment};
        ZipEntryLook changed = look;
        changed.stamp.reset();
        changed.method = zipformat::kMethodDeflate;
        // The local and central extra fields are filtered separately, since an entry may carry
        // different blocks in each.
        changed.localExtra = SelectZipExtraBlocks(look.localExtra, kStillTrue, true);
        changed.centralExtra = SelectZipExtraBlocks(look.centralExtra, kStillTrue, true);
        return changed;
    }

    // The Unicode path field of extra, which belonged to oldName, for renamed's new name: its name
    // with the same end changed, or none when the new name is flagged UTF-8 or the end differs.
    static void RenameUnicodePath(std::string& extra, std::string_view oldName, const ZipEntryLook& renamed,
                                  std::string_view place, std::string_view newPlace)
    {
        std::string unicode;
        // Has to read the old name before the next line takes its block out of extra.
        const bool had = ReadZipUnicodePath(FindZipExtraBlock(extra, zipformat::kExtraUnicodePath), oldName, unicode);
        extra = SelectZipExtraBlocks(extra, {zipformat::kExtraUnicodePath}, false);
        std::string newUnicode;
        if (had && !renamed.utf8Flag && ReplaceNameEnd(unicode, place, newPlace, true, newUnicode))
            extra += ZipUnicodePathBlock(renamed.storedName, newUnicode);
    }

    ZipWriter& m_writer;
    std::u16string m_root;
    std::unordered_map<std::u16string, std::u16string> m_outputs;
    // Paths as PathBelow and AddRest spell them, or as the outputs were given. One file spelled in
    // two ways would count as two and be packed twice.
    std::unordered_set<std::u16string> m_written;
};

}  // namespace

// A lower bound: what cannot be told from the layout is left out, so the real archive may be
// larger than the sum but the sum alone is reason enough to refuse.
uint64_t LeastRepackedBytes(const ZipLayout& layout)
{
    uint64_t bytes = layout.leadingBytes;
    for (const ZipKeptEntry& entry : layout.entries) {
        if (!entry.folder && DataTypeOfPath(plat::FromFsBytes(entry.place), false) != DataTypeUnsupported)
            continue;  // a child may replace it by less
        const ZipEntryLook& look = entry.look;
        // The name counts twice because a zip repeats it in the local and the central header; a
        // 5-byte name adds 10.
        bytes += zipformat::kLocalHeaderSize + zipformat::kCentralHeaderSize + 2 * look.storedName.size() +
                 look.localExtra.size() + look.centralExtra.size() + look.comment.size();
        if (entry.folder)
            continue;
        // Stored data takes exactly its size. For other methods the data is left out of the sum,
        // and only a descriptor, if there is one, is counted.
        if (look.method == zipformat::kMethodStored)
            bytes += entry.size;
        else if (look.dataDescriptor)
            bytes += zipformat::kDataDescriptorSize;
    }
    return bytes;
}

HRESULT CheckRepackFits(const ZipLayout& layout, std::string& reason)
{
    // A sum equal to the writer's limit still passes; reason is written only on a refusal.
    if (LeastRepackedBytes(layout) <= ZipWriterMostBytes())
        return S_OK;
    reason = kZipTooLargeReason;
    return TRIMORA_E_ARCHIVE_LIMIT;
}

bool ReplaceNameEnd(std::string_view name, std::string_view place, std::string_view newPlace, bool utf8,
                    std::string& renamed)
{
    // From "foto.bmp" to "foto.png" the shared part is "foto.", so "bmp" at the end of name gives
    // way to "png". The bytes before it are kept unread, which lets a name in another encoding
    // keep its own start. From "a.bmp" to "a.bmp.png" the old end is empty and ".png" is simply
    // added.
    const size_t shared = static_cast<size_t>(
        std::mismatch(place.begin(), place.end(), newPlace.begin(), newPlace.end()).first - place.begin());
    // Two different characters can share their first byte, as C3 A9 and C3 A8 do; without the step
    // back the ends would start inside a character. cut is never beyond shared, so it is a valid
    // start in both places.
    const size_t cut = CharacterBoundaryAtOrBefore(place, shared);
    const std::string_view oldEnd = place.substr(cut);
    const std::string_view newEnd = newPlace.substr(cut);
    const bool endsAlike = name.size() >= oldEnd.size() && name.substr(name.size() - oldEnd.size()) == oldEnd;
    // An old end outside ASCII may be spelled differently in name's encoding, so it is not
    // matched. A new end outside ASCII can only be added to a name that is UTF-8. On false,
    // renamed is left alone.
    if (!IsAscii(oldEnd) || !endsAlike || (!IsAscii(newEnd) && !utf8))
        return false;
    renamed = std::string(name.substr(0, name.size() - oldEnd.size())) + std::string(newEnd);
    return true;
}

std::string ReplacementName(std::string_view storedName, std::string_view place, std::string_view newPlace,
                            bool& utf8Flag)
{
    std::string renamed;
    if (ReplaceNameEnd(storedName, place, newPlace, utf8Flag, renamed))
        return renamed;
    // The whole name is now the new place, so the flag is set anew from its bytes; when only the
    // end was changed, the flag stays as the caller passed it.
    utf8Flag = !IsAscii(newPlace);
    return std::string(newPlace);
}

HRESULT AddEntriesAsOriginal(ZipWriter& writer, std::u16string_view archive, const ZipLayout& layout,
                             std::u16string_view root, const std::vector<ReplacedFile>& replaced, std::string* missing)
{
    // Must be the writer's first output, as these bytes stand in front of the first entry.
    if (layout.leadingBytes > 0) {
        if (const HRESULT result = writer.AddLeadingBytes(archive, layout.leadingBytes, layout.leadingCrc);
            FAILED(result))
            return result;
    }
    OriginalPacking packing(writer, root, replaced);
    for (const ZipKeptEntry& entry : layout.entries) {
        if (const HRESULT result = packing.AddEntry(entry); FAILED(result)) {
            // missing is filled only when a file is gone; other failures leave it as it was.
            if (result == TRIMORA_E_NOT_FOUND && missing)
                *missing = entry.place;
            return result;
        }
    }
    if (const HRESULT result = writer.SetComment(layout.comment); FAILED(result))
        return result;
    // Must follow all AddEntry calls, or files would be added under plain names without their
    // entries' looks. PathBelow drops the slash at root's end; with "/w/" the paths would read
    // "/w//a", miss those in m_written and be packed again.
    return packing.AddRest(PathBelow(root, {}), 0);
}
