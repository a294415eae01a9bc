/*
 * Writes bytes to a sibling file and renames it over the target once they are flushed and closed;
 * on failure the sibling is removed.
 */
#include "tools/make_examples/output_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace examples {

namespace {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

}  // namespace

bool WriteOutputFile(const std::string& path, std::string_view bytes, std::string& error)
{
    const std::string temporary = path + ".part";
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(temporary.c_str(), "wb"));
    bool written =
        file && std::fwrite(bytes.data(), 1, bytes.size(), file.get()) == bytes.size() && std::fflush(file.get()) == 0;
    // Saved at once, since fclose may overwrite errno.
    const int writeError = errno;
    // release gives up ownership, so FileCloser does not close the file a second time.
    if (file && std::fclose(file.release()) != 0)
        written = false;
    if (written && std::rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    error = "cannot write " + path + ": " + std::strerror(written ? errno : writeError);
    std::remove(temporary.c_str());
    return false;
}

}  // namespace examples
