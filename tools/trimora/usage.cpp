/*
 * Writes the help and version texts to a stream the caller chooses, so the same text can serve a
 * request for help and a usage error. The functions neither flush nor report a failed write.
 */
#include "tools/trimora/usage.h"

namespace trimora_cli {

// The text repeats facts that live in other code and must change with them: the default quality is
// kDefaultQuality in settings.cpp, and the promise that output names stay the command's rests on
// PrepareSettings installing them after the settings file is loaded.
void PrintUsage(std::FILE* to)
{
    // The adjacent literals join into one string, so each line needs its own \n. It goes through
    // fputs, not a printf call, so a percent sign added to the text would need no doubling.
    std::fputs(
        "usage: trimora [--output-dir DIR | --in-place] [--overwrite] [--recursive] [--settings FILE]\n"
        "               [--quality N] [--max-size WxH] [--json] [--progress] [--] PATH...\n"
        "       trimora --help | --version\n"
        "\n"
        "Makes PDF and image files (JPEG, PNG, BMP, GIF, EMF) and Office documents (docx, xlsx, pptx\n"
        "and their macro variants) smaller by re-encoding their images, also the files of a folder and\n"
        "of a zip archive (which is packed again).\n"
        "By default each result is written next to its original as NAME.trimmed.EXT and the\n"
        "original is kept; a file already at a result's name is never replaced. A folder's files\n"
        "get their results beside them; a zip archive's result is NAME.trimmed.zip.\n"
        "\n"
        "  --output-dir DIR  write the results into DIR (made when missing) under the originals'\n"
        "                    names; a folder's tree is mirrored below DIR\n"
        "  --in-place        replace each original with its result; when the type changes (a BMP\n"
        "                    becoming a PNG) the result takes the new type's name and the original\n"
        "                    is deleted; through a symbolic link the target is slimmed, keeping\n"
        "                    its type and name\n"
        "  --overwrite       let a result replace an existing file at its name (never an original)\n"
        "  --recursive, -r   slim a folder's whole tree, not only the files directly in it\n"
        "  --settings FILE   take the settings stored in a settings file (its queued items are\n"
        "                    ignored; the output names are still this command's)\n"
        "  --quality N       JPEG quality 0-100 for every re-encoded image (default 35)\n"
        "  --max-size WxH    fit stand-alone images into WIDTH x HEIGHT pixels\n"
        "  --json            print the report as JSON instead of a table\n"
        "  --progress        show progress on standard error even when it is not a terminal\n"
        "  --help            show this text\n"
        "  --version         show the version\n"
        "  --                end of the options\n"
        "\n"
        "CAB and LZH archives are not supported yet.\n"
        "Exit status: 0 when every file was slimmed, already slim or excluded; 1 when any file\n"
        "failed or was refused, or when the report cannot be written; 2 for a usage error\n"
        "(nothing processed); 128 + the signal after SIGINT (Ctrl-C), SIGTERM or SIGHUP.\n"
        "\n"
        "The full reference: share/doc/PdfTrimora/docs/trimora.md in the installed tree (beside\n"
        "bin/), docs/trimora.md in the source tree.\n",
        to);
}

// TRIMORA_VERSION must expand to a string literal, since it is joined with its neighbours at
// compile time; a bare number or a variable would not compile.
void PrintVersion(std::FILE* to) { std::fputs("trimora (PdfTrimora) " TRIMORA_VERSION "\n", to); }

}  // namespace trimora_cli
