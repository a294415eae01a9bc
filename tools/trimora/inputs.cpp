// A path is queued only when it names a readable regular file of a type the engine slims, and
// (unless --in-place) when no result name it could get leads to the original itself or, with
// --overwrite, to another file of the command line. With --in-place a symbolic link is resolved:
// its target is slimmed in place and the link stays.
#include "tools/trimora/inputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "tools/trimora/in_place.h"
#include "tools/trimora/text.h"
#include "trimora/folder.h"
#include "trimora/program_support.h"
#include "trimora/result_codes.h"
#include "trimora/util.h"

namespace trimora_cli {

namespace {

std::string TypeRefusal(TrimoraDataType type)
{
    if (IsOfficeDataType(type))
        return {};
    if (IsContainerDataType(type) && !IsZipDataType(type) && !IsFolderDataType(type))
        return "CAB and LZH archives are not supported yet";
    if (!IsPlainFileDataType(type) && !IsContainerDataType(type))
        return "unsupported file type (PDF, JPEG, PNG, BMP, GIF and EMF files, Office documents, folders and zip "
               "archives are slimmed)";
    return {};
}

// An Office document becomes an item of its own kind, ready at the end of the queue.
HRESULT AddDocument(ITrimoraQueue* queue, const std::u16string& path, ComPtr<ITrimoraItem>& item)
{
    if (const HRESULT hr = queue->CreateItemForPath(item.Put(), path.c_str(), nullptr, -1); FAILED(hr))
        return hr;
    return queue->Insert(item.Get(), -1, 0, nullptr) >= 0 ? S_OK : E_OUTOFMEMORY;
}

// Folders and zip archives become folder items; a folder lists its own files, or with
// --recursive its whole tree.
HRESULT AddContainer(ITrimoraQueue* queue, const std::u16string& path, const QueueRules& rules,
                     ComPtr<ITrimoraItem>& item)
{
    const HRESULT added = queue->AddFolder(path.c_str(), nullptr, nullptr, nullptr, item.Put());
    if (FAILED(added) || !item)
        return FAILED(added) ? added : E_FAIL;
    ComPtr<ITrimoraFolder> folder;
    if (SUCCEEDED(item.As(folder)) && folder)
        folder->SetSubFolderDepth(rules.recursive ? -1 : 0);
    return S_OK;
}

std::string ReadRefusal(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::string("cannot be read: ") + std::strerror(errno);
    ::close(fd);
    return {};
}

std::string NameOf(IMemoryData* text)
{
    std::u16string name;
    trimora::TextOfName(text, name);
    return ToTerminalBytes(name);
}

// Every name the output rule can give this file: for its own type and every type an image may
// become.
std::vector<std::string> PossibleResultNames(ITrimoraQueue* queue, const std::string& absolute, TrimoraDataType type)
{
    std::vector<std::string> names;
    ComPtr<ITrimoraFileNameChanges> pair;
    queue->GetFileParams(nullptr, pair.Put(), nullptr);
    if (!pair)
        return names;
    const std::u16string source = FromFsBytes(absolute);
    for (TrimoraDataType candidate : {type, DataTypeJpeg, DataTypePng, DataTypeBmp, DataTypeGif}) {
        if (!IsImageDataType(type) && candidate != type)
            continue;
        ComPtr<IMemoryData> output;
        pair->MakeNames(source.c_str(), 0, nullptr, nullptr, output.Put(), candidate, false);
        if (std::string name = NameOf(output.Get()); !name.empty())
            names.push_back(std::move(name));
    }
    return names;
}

// Why no result name may be used: one is the original under another name (such as a hard link),
// or, when results may replace files, another path of the command line.
std::string ResultNameRefusal(ITrimoraQueue* queue, const InputEntry& entry, const QueueRules& rules)
{
    for (const std::string& name : PossibleResultNames(queue, entry.absolute, entry.type)) {
        if (SameFile(name, entry.absolute))
            return "its result name leads to the original itself (use --in-place to replace originals)";
        if (rules.overwrite && rules.inputs && rules.inputs->Holds(name))
            return "its result name leads to another file named on the command line, which --overwrite would replace";
    }
    return {};
}

// With --in-place the link's target is the file to slim; the link itself is never replaced.
std::string InPlacePath(const std::string& absolute, bool& throughLink)
{
    throughLink = IsSymbolicLink(absolute);
    return throughLink ? ResolvedPath(absolute) : absolute;
}

}  // namespace

InputEntry QueueInput(ITrimoraQueue* queue, const std::string& given, const QueueRules& rules)
{
    InputEntry entry;
    entry.given = given;
    entry.inPlace = rules.mode == NamingMode::InPlace;
    entry.absolute = MakeAbsolute(given);
    if (entry.absolute.empty()) {
        entry.refusal = "the working folder is unknown";
        return entry;
    }
    bool throughLink = false;
    if (entry.inPlace) {
        entry.absolute = InPlacePath(entry.absolute, throughLink);
        if (entry.absolute.empty()) {
            entry.refusal = "its link leads to no file";
            return entry;
        }
    }
    struct stat st;
    if (::stat(entry.absolute.c_str(), &st) != 0) {
        entry.refusal = errno == ENOENT ? "no such file" : std::string("cannot be examined: ") + std::strerror(errno);
        return entry;
    }
    const std::u16string path = FromFsBytes(entry.absolute);
    ITrimoraUtil* util = GetTrimoraUtil();
    entry.type = util ? util->GetFileType(path.c_str(), true) : DataTypeUnsupported;
    const bool isFolder = S_ISDIR(st.st_mode);
    if (isFolder)
        entry.type = DataTypeFolder;
    else if (!S_ISREG(st.st_mode)) {
        entry.refusal = "not a regular file";
        return entry;
    }
    if (!isFolder)
        entry.size = static_cast<INT64>(st.st_size);
    if (entry.refusal = TypeRefusal(entry.type); !entry.refusal.empty())
        return entry;
    if (entry.refusal = ReadRefusal(entry.absolute); !entry.refusal.empty())
        return entry;
    if (rules.mode == NamingMode::OutputFolder && SameFile(FolderOf(entry.absolute), rules.outputFolder)) {
        entry.refusal = std::string("the output folder is the ") + (isFolder ? "folder's" : "file's") +
                        " own folder, so its result could replace it (use --in-place to replace originals)";
        return entry;
    }
    if (rules.mode == NamingMode::OutputFolder && isFolder && LiesInside(rules.outputFolder, entry.absolute)) {
        entry.refusal = "the output folder lies inside the folder, whose files it would mirror into themselves";
        return entry;
    }
    if (IsContainerDataType(entry.type)) {
        if (!isFolder && !entry.inPlace) {
            if (entry.refusal = ResultNameRefusal(queue, entry, rules); !entry.refusal.empty())
                return entry;
        }
        const HRESULT hr = IsOfficeDataType(entry.type) ? AddDocument(queue, path, entry.item)
                                                        : AddContainer(queue, path, rules, entry.item);
        if (FAILED(hr)) {
            entry.item.Reset();
            entry.refusal = hr == E_OUTOFMEMORY ? "out of memory" : "the engine does not take it";
        }
        return entry;
    }
    if (!entry.inPlace) {
        if (entry.refusal = ResultNameRefusal(queue, entry, rules); !entry.refusal.empty())
            return entry;
    }
    ItemSettings own;
    if (entry.inPlace && MustKeepName(entry.absolute, entry.type, throughLink)) {
        if (const HRESULT hr = KeepNameSettings(queue, entry.type, own); FAILED(hr)) {
            entry.refusal = hr == E_OUTOFMEMORY ? "out of memory" : "its settings cannot be made";
            return entry;
        }
    }
    const HRESULT added = queue->AddFile(path.c_str(), nullptr, own.param.Get(), own.pair.Get(), -1, entry.item.Put());
    if (FAILED(added) || !entry.item) {
        entry.item.Reset();
        entry.refusal = added == E_OUTOFMEMORY ? "out of memory" : "the engine does not take it";
    }
    return entry;
}

}  // namespace trimora_cli
