// The size report at the end of a run: one row per path of the command line, as a table or as
// JSON, and the exit status it leads to.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/trimora/children.h"
#include "tools/trimora/inputs.h"

namespace trimora_cli {

struct ReportRow {
    std::u16string path;  // the path as given, in engine text (lossless for any bytes)
    std::u16string type;
    INT64 originalSize = -1;  // -1: unknown
    INT64 resultSize = -1;  // -1: no result written
    std::u16string status;
    HRESULT result = S_OK;
    std::u16string output;  // the result's path; empty when none was written
    std::u16string parent;  // for a file of a folder or archive, the row of its container
    std::u16string reason;  // why it failed: the engine's words, or the command's for a refused path
    bool ok = false;  // Done, AlreadySlimmed or Excluded
};

ReportRow RowOf(const InputEntry& entry);
// The row of a file that a folder or archive item slimmed. A file inside an archive has no
// output of its own: it is in the archive's.
ReportRow RowOf(const ChildItem& child);

// Reduction in tenths of a percent, when the row has both sizes.
bool ReductionTenths(const ReportRow& row, long long& tenths);

void PrintTable(std::FILE* to, const std::vector<ReportRow>& rows);
void PrintJson(std::FILE* to, const std::vector<ReportRow>& rows);

// A line for standard error that explains a failed item; empty for the others. The engine's
// reason comes first; a shortage of room, when one was found, is the likely cause of a failure
// to write.
std::string FailureExplanation(const ReportRow& row, const std::string& roomShortage);

}  // namespace trimora_cli
