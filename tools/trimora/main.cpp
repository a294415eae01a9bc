// trimora: slims the files named on the command line with the engine library and prints a size
// report. The steps: parse the line, make the queue's settings, check and queue every path, run
// the queue's worker while following its events, report.
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <new>
#include <string>
#include <vector>

#include "tools/trimora/inputs.h"
#include "tools/trimora/interrupt.h"
#include "tools/trimora/options.h"
#include "tools/trimora/paths.h"
#include "tools/trimora/progress.h"
#include "tools/trimora/report.h"
#include "tools/trimora/run_loop.h"
#include "tools/trimora/settings.h"
#include "tools/trimora/text.h"
#include "tools/trimora/usage.h"
#include "trimora/queue.h"

namespace {

using namespace trimora_cli;

constexpr int kExitSuccess = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

void Complain(const std::string& message)
{
    std::fprintf(stderr, "trimora: %s\n", message.c_str());
    std::fflush(stderr);
}

int UsageError(const std::string& message)
{
    Complain(message);
    std::fputs("Try 'trimora --help' for more information.\n", stderr);
    return kExitUsage;
}

// A result needs at most about the original's size, in the output's folder: the engine makes
// it there.
std::string LikelyShortage(const InputEntry& entry)
{
    const long long needed = entry.item->GetOriginalFileSize();
    return RoomShortage(FolderOf(ToTerminalBytes(entry.item->GetOutputFileName())), needed);
}

int Run(const CommandOptions& options)
{
    std::string outputFolder;
    if (options.naming == NamingMode::OutputFolder) {
        outputFolder = MakeAbsolute(options.outputDir);
        if (outputFolder.empty())
            return Complain("the working folder is unknown"), kExitFailure;
        if (const std::string why = EnsureFolder(outputFolder); !why.empty())
            return Complain("cannot use output folder " + options.outputDir + ": " + why), kExitFailure;
    }

    ComPtr<ITrimoraQueue> queue;
    if (FAILED(CreateTrimoraQueue(queue.Put())) || !queue)
        return Complain("cannot create the job queue"), kExitFailure;
    if (const std::string error = PrepareSettings(queue.Get(), options, outputFolder); !error.empty())
        return Complain(error + "; nothing was processed"), kExitFailure;

    std::vector<InputEntry> entries;
    entries.reserve(options.paths.size());
    size_t queued = 0;
    for (const std::string& path : options.paths) {
        entries.push_back(QueueInput(queue.Get(), path, options.naming, outputFolder));
        if (!entries.back().refusal.empty())
            Complain(path + ": " + entries.back().refusal);
        else
            ++queued;
    }

    RunEnd end = RunEnd::Finished;
    if (queued > 0 && !InterruptRequested()) {
        const bool show = options.progress || ::isatty(STDERR_FILENO);
        ProgressPrinter progress(show, show && !options.progress, queued);
        end = RunQueue(queue.Get(), entries, progress);
        if (end == RunEnd::Interrupted)
            progress.Close();
    }
    if (end == RunEnd::StartFailed)
        Complain("cannot start the worker");
    const bool interrupted = end == RunEnd::Interrupted || InterruptRequested();
    if (interrupted)
        Complain("interrupted: the queue was stopped; no original was changed by the unfinished work");

    std::vector<ReportRow> rows;
    bool allOk = true;
    for (const InputEntry& entry : entries) {
        rows.push_back(RowOf(entry));
        allOk = allOk && rows.back().ok;
        if (entry.item && !interrupted && !rows.back().ok)
            Complain(FailureExplanation(rows.back(), LikelyShortage(entry)));
    }
    if (options.json)
        PrintJson(stdout, rows);
    else
        PrintTable(stdout, rows);
    if (interrupted)
        return kExitInterrupted;
    return allOk && end == RunEnd::Finished ? kExitSuccess : kExitFailure;
}

}  // namespace

int main(int argc, char** argv)
{
    const ParseOutcome parsed = ParseCommandLine(argc, argv);
    if (!parsed.ok)
        return UsageError(parsed.error);
    if (parsed.options.help) {
        PrintUsage(stdout);
        return kExitSuccess;
    }
    if (!InstallInterruptHandler())
        Complain("cannot install the Ctrl-C handler");
    try {
        return Run(parsed.options);
    } catch (const std::bad_alloc&) {
        Complain("out of memory");
    } catch (const std::exception& e) {
        Complain(e.what());
    }
    return kExitFailure;
}
