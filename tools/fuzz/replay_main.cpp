// Replays files through the fuzz entry point without libFuzzer:
//   pdf_syntax_replay [--prefixes [--shard K/N]] FILE...
// Each file is fed whole; with --prefixes also every prefix of a file of at most 16 KiB, and 256
// evenly spaced prefixes of a larger one. --shard K/N replays only the prefixes whose index is
// K modulo N, so that a long replay can be split into cases that run side by side. One line
// per file; exit status 1 when a file cannot be read, 2 on bad usage. A crash, sanitizer report or broken invariant ends the process.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

constexpr size_t kEveryPrefixUpTo = 16 * 1024;
constexpr size_t kSpacedPrefixes = 256;

bool ReadFile(const char* path, std::vector<uint8_t>& bytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
}

struct Shard {
    size_t index = 0;
    size_t count = 1;
};

// "K/N" with K < N.
bool ParseShard(std::string_view text, Shard& shard)
{
    const size_t slash = text.find('/');
    if (slash == std::string_view::npos)
        return false;
    const std::string k(text.substr(0, slash));
    const std::string n(text.substr(slash + 1));
    char* kEnd = nullptr;
    char* nEnd = nullptr;
    const unsigned long index = std::strtoul(k.c_str(), &kEnd, 10);
    const unsigned long count = std::strtoul(n.c_str(), &nEnd, 10);
    if (k.empty() || n.empty() || *kEnd || *nEnd || count == 0 || index >= count)
        return false;
    shard = {index, count};
    return true;
}

// Runs this shard's prefixes of bytes (the whole file excluded); returns how many.
size_t ReplayPrefixes(const std::vector<uint8_t>& bytes, const Shard& shard)
{
    const size_t size = bytes.size();
    const size_t prefixes = size <= kEveryPrefixUpTo ? size : kSpacedPrefixes;
    size_t runs = 0;
    for (size_t k = shard.index; k < prefixes; k += shard.count, ++runs) {
        // Evenly spaced: k × size ÷ 256, without overflow.
        const size_t length =
            size <= kEveryPrefixUpTo ? k : size / kSpacedPrefixes * k + size % kSpacedPrefixes * k / kSpacedPrefixes;
        LLVMFuzzerTestOneInput(bytes.data(), length);
    }
    return runs;
}

void Usage(const char* program) { std::fprintf(stderr, "usage: %s [--prefixes [--shard K/N]] FILE...\n", program); }

}  // namespace

int main(int argc, char** argv)
{
    bool prefixes = false;
    Shard shard;
    std::vector<const char*> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--prefixes") {
            prefixes = true;
        } else if (arg == "--shard" && i + 1 < argc && ParseShard(argv[i + 1], shard)) {
            ++i;
        } else if (arg.starts_with("--")) {
            Usage(argv[0]);
            return 2;
        } else {
            paths.push_back(argv[i]);
        }
    }
    if (paths.empty()) {
        Usage(argv[0]);
        return 2;
    }

    int status = 0;
    std::vector<uint8_t> bytes;
    for (const char* path : paths) {
        if (!ReadFile(path, bytes)) {
            std::printf("%s: cannot be read\n", path);
            status = 1;
            continue;
        }
        std::fflush(stdout);
        LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
        const size_t runs = 1 + (prefixes ? ReplayPrefixes(bytes, shard) : 0);
        std::printf("%s: %zu bytes, %zu runs, ok\n", path, bytes.size(), runs);
        std::fflush(stdout);
    }
    return status;
}
