#include "engine/slimming/passes/image/image_file_io.h"

#include <string>

#include "platform/file.h"
#include "platform/fs.h"
#include "platform/output_file.h"
#include "trimora/result_codes.h"

namespace {

// No decoder accepts a larger file: 2^28 pixels of 32 bits with their headers stay below it.
constexpr int64_t kMostImageFileSize = int64_t{1} << 31;

// The folder that holds path ("." for a bare name).
std::u16string FolderOf(std::u16string_view path)
{
    const size_t slash = path.rfind(u'/');
    if (slash == std::u16string_view::npos)
        return u".";
    return std::u16string(path.substr(0, slash == 0 ? 1 : slash));
}

// A temporary file that is removed when it goes out of scope.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile()
    {
        if (!m_path.empty())
            plat::DeleteFile(m_path);
    }

    plat::FsError CreateIn(std::u16string_view folder) { return plat::CreateTempFile(folder, m_path); }
    const std::u16string& Path() const noexcept { return m_path; }
    // The file went elsewhere under another name.
    void Release() noexcept { m_path.clear(); }

private:
    std::u16string m_path;
};

HRESULT WriteFailure(plat::FsError error) noexcept
{
    return error == plat::FsError::TooLong ? E_FILENAME_EXCED_RANGE : TRIMORA_E_FILE_WRITE;
}

}  // namespace

HRESULT ReadImageFile(std::u16string_view path, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    plat::File file;
    if (!file.Open(path, false))
        return E_FAIL;
    int64_t size = 0;
    if (!plat::FileSizeOf(path, size) || size <= 0 || size > kMostImageFileSize)
        return E_FAIL;
    bytes.resize(static_cast<size_t>(size));
    if (file.Read(bytes.data(), bytes.size()) != bytes.size() || file.HasError()) {
        bytes.clear();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT WriteImageResult(std::u16string_view destination, std::u16string_view modeSource,
                         std::span<const uint8_t> bytes)
{
    TempFile temp;
    if (const plat::FsError error = temp.CreateIn(FolderOf(destination)); error != plat::FsError::Ok)
        return WriteFailure(error);
    plat::OutputFile out;
    if (out.Open(temp.Path()) != plat::FsError::Ok || !out.Truncate())
        return TRIMORA_E_FILE_WRITE;
    out.Write(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (!out.Finish())
        return TRIMORA_E_FILE_WRITE;
    // Written once: the finished file is renamed into place, not copied.
    if (const plat::FsError error = plat::PlaceResult(temp.Path(), destination, true, modeSource, nullptr);
        error != plat::FsError::Ok)
        return WriteFailure(error);
    temp.Release();
    return S_OK;
}
