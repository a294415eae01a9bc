// trimora: slims the files named on the command line with the engine library and prints a size
// report. The steps: parse the line, make the queue's settings, check and queue every path, run
// the queue's worker while following its events, report.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "tools/trimora/children.h"
#include "tools/trimora/in_place.h"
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
#include "trimora/program_support.h"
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

const char* SignalName(int signal)
{
    switch (signal) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    default: return "a signal";
    }
}

// A write to standard output that failed anywhere, or the last flush, fails the command.
bool OutputWritten(const char* what)
{
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    if (flushed && !std::ferror(stdout))
        return true;
    const int error = errno;
    Complain(std::string("cannot write ") + what + " to standard output" +
             (!flushed && error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
    return false;
}

// A result needs at most about the original's size, in the output's folder: the engine makes
// it there.
std::string LikelyShortage(ITrimoraItem* item)
{
    const long long needed = item->GetOriginalFileSize();
    return RoomShortage(FolderOf(ToTerminalBytes(item->GetOutputFileName())), needed);
}

// The engine's note of a container that did not fail: its files lie below the depth slimmed.
void ComplainOfDepth(const ReportRow& row, const std::u16string& note, bool recursive)
{
    if (row.ok && !note.empty() && !recursive)
        Complain(ToTerminalBytes(row.path) + ": " + ToTerminalBytes(note) + "; --recursive reaches them");
}

int Run(const CommandOptions& options)
{
    std::string outputFolder;
    std::vector<std::string> madeFolders;  // the output folder and its parents that this run made
    if (options.naming == NamingMode::OutputFolder) {
        outputFolder = MakeAbsolute(options.outputDir);
        if (outputFolder.empty())
            return Complain("the working folder is unknown"), kExitFailure;
        if (const std::string why = EnsureFolder(outputFolder, &madeFolders); !why.empty())
            return Complain("cannot use output folder " + options.outputDir + ": " + why), kExitFailure;
    }

    ComPtr<ITrimoraQueue> queue;
    if (FAILED(CreateTrimoraQueue(queue.Put())) || !queue)
        return Complain("cannot create the job queue"), kExitFailure;
    // The pictures among the paths are slimmed ahead on every core; the report keeps their order.
    trimora::SetPrepareAhead(queue.Get(), true);
    if (const std::string error = PrepareSettings(queue.Get(), options, outputFolder); !error.empty())
        return Complain(error + "; nothing was processed"), kExitFailure;

    // With --overwrite no result may replace a file that is itself an input.
    std::optional<FileIdentitySet> inputs;
    if (options.overwrite)
        inputs.emplace(options.paths);
    const QueueRules rules{options.naming, options.overwrite, options.recursive, outputFolder,
                           inputs ? &*inputs : nullptr};
    std::vector<InputEntry> entries;
    entries.reserve(options.paths.size());
    size_t queued = 0;
    for (const std::string& path : options.paths) {
        entries.push_back(QueueInput(queue.Get(), path, rules));
        if (!entries.back().refusal.empty())
            Complain(path + ": " + entries.back().refusal);
        else
            ++queued;
    }
    RunEnd end = RunEnd::Finished;
    EndNotes notes;
    if (queued > 0 && !InterruptRequested()) {
        const bool show = options.progress || ::isatty(STDERR_FILENO);
        ProgressPrinter progress(show, show && !options.progress, queued);
        end = RunQueue(queue.Get(), entries, progress, notes);
        if (end == RunEnd::Interrupted)
            progress.Close();
    }
    if (end == RunEnd::StartFailed)
        Complain("cannot start the worker");
    // No result was written (every path refused or failed): the output folder made for them would
    // stay behind empty.
    RemoveMadeFolders(madeFolders);
    const bool interrupted = end == RunEnd::Interrupted || InterruptRequested();
    if (interrupted)
        Complain(std::string("interrupted by ") + SignalName(InterruptSignal()) +
                 ": the queue was stopped; no original was changed by the unfinished work");

    std::vector<ReportRow> rows;
    bool allOk = true;
    for (const InputEntry& entry : entries) {
        rows.push_back(RowOf(entry));
        ReportRow& row = rows.back();
        if (entry.item && !interrupted && !row.ok)
            Complain(FailureExplanation(row, LikelyShortage(entry.item.Get())));
        ComplainOfDepth(row, notes.Of(entry.item.Get()), options.recursive);
        if (entry.inPlace && row.ok && !IsContainerDataType(entry.type)) {
            if (const std::string left = LeftOriginal(entry.absolute, row.output); !left.empty()) {
                row.ok = false;
                row.reason = FromFsBytes(left);
                Complain(entry.given + ": " + left);
            }
        }
        allOk = allOk && row.ok;
        if (!entry.item)
            continue;
        for (const ChildItem& child : ChildrenOf(rows.back().path, entry.item.Get())) {
            rows.push_back(RowOf(child));
            const ReportRow& childRow = rows.back();
            if (!interrupted && !childRow.ok)
                Complain(FailureExplanation(childRow, LikelyShortage(child.item.Get())));
            ComplainOfDepth(childRow, notes.Of(child.item.Get()), options.recursive);
            allOk = allOk && childRow.ok;
        }
    }
    if (options.json)
        PrintJson(stdout, rows);
    else
        PrintTable(stdout, rows);
    const bool reported = OutputWritten("the report");
    if (interrupted)
        return InterruptedExitStatus();
    return allOk && reported && end == RunEnd::Finished ? kExitSuccess : kExitFailure;
}

}  // namespace

int main(int argc, char** argv)
{
    const ParseOutcome parsed = ParseCommandLine(argc, argv);
    if (!parsed.ok)
        return UsageError(parsed.error);
    if (parsed.options.help) {
        PrintUsage(stdout);
        return OutputWritten("the usage text") ? kExitSuccess : kExitFailure;
    }
    if (parsed.options.version) {
        PrintVersion(stdout);
        return OutputWritten("the version") ? kExitSuccess : kExitFailure;
    }
    if (!InstallSignalHandlers())
        Complain("cannot install the signal handlers");
    try {
        return Run(parsed.options);
    } catch (const std::bad_alloc&) {
        Complain("out of memory");
    } catch (const std::exception& e) {
        Complain(e.what());
    }
    return kExitFailure;
}
