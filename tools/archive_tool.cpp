// trimora-archive pack FOLDER ZIP | unpack ZIP FOLDER: the engine's zip writer and reader on their
// own, through the library's utility object. Packing keeps empty folders and modification times
// and renames ZIP into place only once it is complete; unpacking checks every entry's name, size
// and CRC and the archive limits before anything is written, and makes FOLDER when missing.
// Prints one line with the result code; exit status 0 on success (an empty archive included),
// 1 on a failure, 2 on a usage error. Used by bench/archive-bench.sh.
#include <cstdio>
#include <string>
#include <string_view>

#include "trimora/program_support.h"
#include "trimora/result_codes.h"
#include "trimora/util.h"

namespace {

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

int Usage()
{
    std::fputs(
        "usage: trimora-archive pack FOLDER ZIP\n"
        "       trimora-archive unpack ZIP FOLDER\n",
        stderr);
    return kExitUsage;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4)
        return Usage();
    const std::string_view verb = argv[1];
    std::u16string first;
    std::u16string second;
    if (!trimora::TextFromFsBytes(argv[2], first) || !trimora::TextFromFsBytes(argv[3], second)) {
        std::fputs("trimora-archive: out of memory\n", stderr);
        return kExitFailure;
    }
    ITrimoraUtil* util = GetTrimoraUtil();
    HRESULT hr = E_INVALIDARG;
    if (verb == "pack")
        hr = util->CompressFolder(first.c_str(), second.c_str(), nullptr, nullptr);
    else if (verb == "unpack")
        hr = util->ExtractArchive(first.c_str(), second.c_str(), nullptr, nullptr);
    else
        return Usage();
    std::printf("%s: 0x%08x\n", verb == "pack" ? "CompressFolder" : "ExtractArchive", static_cast<unsigned>(hr));
    return SUCCEEDED(hr) ? kExitSuccess : kExitFailure;
}
