// pdf-rewrite IN OUT: loads IN read-only through the engine library and saves it to OUT.
// Prints one line "<step>: 0xXXXXXXXX NAME" with the result code of the step that decided the
// outcome; exit status 0 on success, 1 on a failure code, 2 on a usage error.
//
// The document is saved into a new file beside OUT and renamed onto OUT only when saving
// succeeded, so a failed run never truncates or half-writes a file that OUT already named.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "trimora/exports.h"
#include "trimora/program_support.h"
#include "trimora/result_codes.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct NamedCode {
    HRESULT code;
    const char* name;
};

constexpr NamedCode kCodeNames[] = {
    {S_OK, "S_OK"},
    {S_FALSE, "S_FALSE"},
    {E_NOTIMPL, "E_NOTIMPL"},
    {E_ABORT, "E_ABORT"},
    {E_FAIL, "E_FAIL"},
    {E_PENDING, "E_PENDING"},
    {E_UNEXPECTED, "E_UNEXPECTED"},
    {E_ACCESSDENIED, "E_ACCESSDENIED"},
    {E_OUTOFMEMORY, "E_OUTOFMEMORY"},
    {E_INVALIDARG, "E_INVALIDARG"},
    {TRIMORA_S_END_OF_FILE, "TRIMORA_S_END_OF_FILE"},
    {TRIMORA_S_IMAGE_SKIPPED, "TRIMORA_S_IMAGE_SKIPPED"},
    {TRIMORA_S_NOT_PROCESSED, "TRIMORA_S_NOT_PROCESSED"},
    {TRIMORA_S_EXCLUDED, "TRIMORA_S_EXCLUDED"},
    {TRIMORA_E_NO_OVERWRITE, "TRIMORA_E_NO_OVERWRITE"},
    {TRIMORA_E_SOURCE_GONE, "TRIMORA_E_SOURCE_GONE"},
    {TRIMORA_E_PDF_DAMAGED, "TRIMORA_E_PDF_DAMAGED"},
    {TRIMORA_E_PDF_NO_PAGE_TREE, "TRIMORA_E_PDF_NO_PAGE_TREE"},
    {TRIMORA_E_PDF_NOT_REWRITABLE, "TRIMORA_E_PDF_NOT_REWRITABLE"},
    {TRIMORA_E_NO_MORE_ITEMS, "TRIMORA_E_NO_MORE_ITEMS"},
    {TRIMORA_E_NOT_FOUND, "TRIMORA_E_NOT_FOUND"},
    {TRIMORA_E_PASSWORD_PROTECTED, "TRIMORA_E_PASSWORD_PROTECTED"},
    {TRIMORA_E_UNKNOWN_FORMAT, "TRIMORA_E_UNKNOWN_FORMAT"},
    {TRIMORA_E_FILE_WRITE, "TRIMORA_E_FILE_WRITE"},
    {TRIMORA_E_IMAGE_NOT_LOADABLE, "TRIMORA_E_IMAGE_NOT_LOADABLE"},
};

const char* CodeName(HRESULT code)
{
    for (const NamedCode& entry : kCodeNames) {
        if (entry.code == code)
            return entry.name;
    }
    return "(unknown)";
}

bool Succeeded(HRESULT code) { return code >= 0; }

// Engine text for a file-system name, losslessly.
std::u16string EngineText(std::string_view bytes)
{
    std::u16string text;
    if (!trimora::TextFromFsBytes(bytes, text))
        throw std::bad_alloc();
    return text;
}

int Report(const char* step, HRESULT code)
{
    std::printf("%s: 0x%08X %s\n", step, static_cast<unsigned>(code), CodeName(code));
    std::fflush(stdout);
    return Succeeded(code) ? kExitSuccess : kExitFailure;
}

void PrintUsage(std::FILE* to)
{
    std::fputs(
        "usage: pdf-rewrite IN OUT\n"
        "Loads the PDF file IN read-only with the PdfTrimora engine and writes it to OUT\n"
        "(a full rewrite with every position and cross-reference section recomputed).\n"
        "Prints the result code of the deciding step; exit status 0 on success, 1 on a\n"
        "failure code, 2 on a usage error. OUT must not name IN; an existing OUT is\n"
        "replaced only when the rewrite succeeded.\n",
        to);
}

int UsageError(const char* message)
{
    std::fprintf(stderr, "pdf-rewrite: %s\n", message);
    PrintUsage(stderr);
    return kExitUsage;
}

struct Releaser {
    void operator()(IPdfDocument* document) const noexcept { document->Release(); }
};
using DocumentHolder = std::unique_ptr<IPdfDocument, Releaser>;

// Same name, or the same file reached through another name (links, "./", "..").
bool SameFile(const std::string& a, const std::string& b)
{
    if (a == b)
        return true;
    struct stat sa;
    struct stat sb;
    if (::stat(a.c_str(), &sa) != 0 || ::stat(b.c_str(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

// A new empty file beside out, named out.XXXXXX, with the rights a newly created out would get.
bool MakeSiblingFile(const std::string& out, std::string& sibling)
{
    sibling = out + ".XXXXXX";
    const int fd = ::mkstemp(sibling.data());
    if (fd < 0)
        return false;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    const bool ok = ::fchmod(fd, 0666 & ~mask) == 0;
    ::close(fd);
    if (!ok)
        ::unlink(sibling.c_str());
    return ok;
}

// Flushes the saved file to the disk before it replaces out.
bool SyncFile(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// Removes the sibling file unless it was handed over to its final name.
class SiblingFile {
public:
    explicit SiblingFile(std::string path) : m_path(std::move(path)) {}
    SiblingFile(const SiblingFile&) = delete;
    SiblingFile& operator=(const SiblingFile&) = delete;
    ~SiblingFile()
    {
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    const std::string& Path() const noexcept { return m_path; }
    bool MoveTo(const std::string& target)
    {
        if (::rename(m_path.c_str(), target.c_str()) != 0)
            return false;
        m_path.clear();
        return true;
    }

private:
    std::string m_path;
};

int Rewrite(const std::string& in, const std::string& out)
{
    IPdfDocument* created = nullptr;
    const HRESULT createResult = CreatePdfDocument(&created);
    if (!Succeeded(createResult) || !created)
        return Report("CreatePdfDocument", Succeeded(createResult) ? E_UNEXPECTED : createResult);
    DocumentHolder document(created);

    const std::u16string inPath = EngineText(in);
    const HRESULT loadResult = document->Load(inPath.c_str(), false, 1);
    if (!Succeeded(loadResult))
        return Report("Load", loadResult);

    std::string siblingPath;
    if (!MakeSiblingFile(out, siblingPath)) {
        std::fprintf(stderr, "pdf-rewrite: cannot create a file beside %s: %s\n", out.c_str(), std::strerror(errno));
        return Report("SaveToFile", TRIMORA_E_FILE_WRITE);
    }
    SiblingFile sibling(siblingPath);
    const std::u16string savePath = EngineText(sibling.Path());
    const HRESULT saveResult = document->SaveToFile(savePath.c_str(), 1);
    if (!Succeeded(saveResult))
        return Report("SaveToFile", saveResult);
    if (!SyncFile(sibling.Path()) || !sibling.MoveTo(out)) {
        std::fprintf(stderr, "pdf-rewrite: cannot replace %s: %s\n", out.c_str(), std::strerror(errno));
        return Report("SaveToFile", TRIMORA_E_FILE_WRITE);
    }
    return Report("SaveToFile", saveResult);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::string_view(argv[1]) == "--help" || std::string_view(argv[1]) == "-h")) {
        PrintUsage(stdout);
        return kExitSuccess;
    }
    if (argc != 3)
        return UsageError("expected two paths, IN and OUT");
    const std::string in = argv[1];
    const std::string out = argv[2];
    if (in.empty() || out.empty())
        return UsageError("a path is empty");
    try {
        if (SameFile(in, out))
            return UsageError("OUT names the same file as IN");
        return Rewrite(in, out);
    } catch (const std::bad_alloc&) {
        return Report("pdf-rewrite", E_OUTOFMEMORY);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "pdf-rewrite: %s\n", e.what());
        return Report("pdf-rewrite", E_UNEXPECTED);
    }
}
