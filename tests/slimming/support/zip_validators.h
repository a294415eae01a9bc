// Other zip readers' verdicts on an archive: Info-ZIP unzip, 7-Zip, bsdtar reading from a pipe
// (as a streaming reader does, with no central directory to look at) and Python's zipfile,
// which also compares every entry with the tree the archive was made from.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "corpus/support/tool_run.h"

namespace ziptest {

inline const std::string kUnzip = TRIMORA_UNZIP_PATH;
inline const std::string kSevenZip = TRIMORA_7Z_PATH;
inline const std::string kBsdtar = TRIMORA_BSDTAR_PATH;
inline const std::string kPython = TRIMORA_PYTHON3_PATH;

inline bool ValidatorsPresent()
{
    return !kUnzip.empty() && !kSevenZip.empty() && !kBsdtar.empty() && !kPython.empty();
}

#define SKIP_WITHOUT_ZIP_VALIDATORS()                                                     \
    do {                                                                                  \
        if (!ziptest::ValidatorsPresent())                                                \
            GTEST_SKIP() << "unzip, 7z, bsdtar and python3 are needed (install-deps.sh)"; \
    } while (false)

#define SKIP_WITHOUT_PYTHON()                                              \
    do {                                                                   \
        if (ziptest::kPython.empty())                                      \
            GTEST_SKIP() << "python3 is needed (scripts/install-deps.sh)"; \
    } while (false)

// Python's zipfile: testzip() finds no entry whose data fails its CRC, the names are exactly
// the tree's files (and with folders its folders, as "name/"), and each entry's CRC and size
// are those of the file it was made from.
inline constexpr const char* kPythonCompare = R"(
import os, sys, zipfile, zlib
archive, root, with_folders = sys.argv[1], sys.argv[2], sys.argv[3] == "1"
expected = set()
for folder, subfolders, files in os.walk(root):
    rel = os.path.relpath(folder, root)
    prefix = "" if rel == "." else rel + "/"
    expected.update(prefix + f for f in files)
    if with_folders:
        expected.update(prefix + d + "/" for d in subfolders)
with zipfile.ZipFile(archive) as z:
    bad = z.testzip()
    if bad is not None:
        sys.exit("bad entry: " + bad)
    names = [i.filename for i in z.infolist()]
    if len(names) != len(set(names)) or set(names) != expected:
        sys.exit("names differ: %r" % sorted(set(names) ^ expected)[:10])
    for info in z.infolist():
        if info.is_dir():
            continue
        crc, size = 0, 0
        with open(os.path.join(root, info.filename), "rb") as source:
            for block in iter(lambda: source.read(1 << 20), b""):
                crc, size = zlib.crc32(block, crc), size + len(block)
        if (crc, size) != (info.CRC, info.file_size):
            sys.exit("bytes differ: " + info.filename)
)";

// What Python's zipfile makes of archive once testzip() found every entry whole: the line that
// print(values) writes, values an expression of z, the open archive; nullopt when it refuses
// the archive.
inline std::optional<std::string> PythonReading(const std::string& archive, const std::string& values)
{
    const corpus::ToolRun run = corpus::RunTool({kPython, "-c",
                                                 "import sys, zipfile\nz = zipfile.ZipFile(sys.argv[1])\n"
                                                 "assert z.testzip() is None\nprint(" +
                                                     values + ")\n",
                                                 archive},
                                                std::chrono::seconds(120));
    if (!run.ExitedWith(0))
        return std::nullopt;
    return run.out.substr(0, run.out.find('\n'));
}

inline std::string Verdict(const std::string& tool, const corpus::ToolRun& run)
{
    return run.ExitedWith(0) ? std::string() : tool + ": " + run.Describe() + " " + run.out.substr(0, 400);
}

// What each reader has against archive, made from the tree at root; empty when all accept it.
inline std::vector<std::string> ValidatorComplaints(const std::string& archive, const std::string& root,
                                                    bool withFolders,
                                                    std::chrono::milliseconds limit = std::chrono::seconds(120))
{
    std::vector<std::string> complaints;
    const auto note = [&](const std::string& tool, const corpus::ToolRun& run) {
        if (std::string verdict = Verdict(tool, run); !verdict.empty())
            complaints.push_back(std::move(verdict));
    };
    note("unzip -t", corpus::RunTool({kUnzip, "-tqq", archive}, limit));
    note("7z t", corpus::RunTool({kSevenZip, "t", "-bd", archive}, limit));
    // From a pipe: bsdtar cannot seek and reads every entry by its local header alone.
    const std::string streamed =
        "cat \"$1\" | LC_ALL=C.UTF-8 \"$2\" -tf - >/dev/null && "
        "cat \"$1\" | LC_ALL=C.UTF-8 \"$2\" -xOf - >/dev/null";
    note("bsdtar from a pipe", corpus::RunTool({"/bin/sh", "-c", streamed, "sh", archive, kBsdtar}, limit));
    note("python zipfile",
         corpus::RunTool({kPython, "-c", kPythonCompare, archive, root, withFolders ? "1" : "0"}, limit));
    return complaints;
}

}  // namespace ziptest
