/*
 * Turns the outcome of a run into rows and writes them as an aligned table or a JSON array. The
 * two RowOf overloads read an engine item through FillFromItem, so a row is a snapshot: it shows
 * the item as it stood when the row was built. The printers and FailureExplanation work on rows
 * alone. A negative size means there is no value, and becomes "-" in the table and null in JSON.
 * Both printers take the percentage from ReductionTenths, so they agree on rounding.
 */
#include "tools/trimora/report.h"

#include <algorithm>

#include "tools/trimora/text.h"
#include "trimora/result_codes.h"
#include "trimora/util.h"

namespace trimora_cli {

namespace {

// The cast shows a failure code, which is negative as an HRESULT, as its 32-bit pattern: E_FAIL
// gives 0x80004005. Ten characters and the terminator fit the buffer.
std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(hr));
    return text;
}

std::string SizeText(INT64 size) { return size < 0 ? std::string("-") : std::to_string(size); }

// The sign is split off before the division, because -5 / 10 is 0 and would lose it: -5 tenths
// gives "-0.5%", and -25 gives "-2.5%".
std::string ReductionText(const ReportRow& row)
{
    long long tenths = 0;
    if (!ReductionTenths(row, tenths))
        return "-";
    const bool negative = tenths < 0;
    const long long magnitude = negative ? -tenths : tenths;
    return std::string(negative ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10) +
           "%";
}

std::string JsonNumber(INT64 value) { return value < 0 ? std::string("null") : std::to_string(value); }

// Empty when there is no util object, the type is unsupported or the engine has no name for it, so
// callers need no null check.
std::u16string TypeNameOf(TrimoraDataType type)
{
    ITrimoraUtil* util = GetTrimoraUtil();
    const char16_t* name = util && type != DataTypeUnsupported ? util->GetTypeName(type) : nullptr;
    return name ? name : u"";
}

// Sizes, status and output of an item that was queued.
void FillFromItem(ITrimoraItem* item, ReportRow& row)
{
    const DWORD status = item->GetStatus();
    row.originalSize = item->GetOriginalFileSize();
    row.result = item->GetResultCode();
    char16_t text[256];
    // The returned length bounds the copy, so the text does not depend on a terminator.
    row.status.assign(text, item->GetStatusText(text, sizeof text / sizeof text[0]));
    row.ok = status == StatusDone || status == StatusAlreadySlimmed || status == StatusExcluded;
    row.reason = item->GetFailureReason();
    // Only a finished item has a result to read. An already slimmed or excluded one is ok too, but
    // keeps result size -1 and an empty output, so its reduction is "-".
    if (status == StatusDone) {
        row.resultSize = item->GetOutputFileSize();
        row.output = item->GetOutputFileName();
    }
}

}  // namespace

ReportRow RowOf(const InputEntry& entry)
{
    ReportRow row;
    row.path = FromFsBytes(entry.given);
    row.type = TypeNameOf(entry.type);
    // A refused path never became an item: the refusal serves as both status and reason, and ok
    // stays false.
    if (!entry.item) {
        row.originalSize = entry.size;
        row.status = FromFsBytes(entry.refusal);
        row.reason = row.status;
        row.result = E_FAIL;
        return row;
    }
    FillFromItem(entry.item.Get(), row);
    // A folder has no size of its own, nor a result file.
    if (IsFolderDataType(entry.type)) {
        row.originalSize = -1;
        row.resultSize = -1;
    }
    return row;
}

ReportRow RowOf(const ChildItem& child)
{
    ReportRow row;
    row.path = child.path;
    row.parent = child.parent;
    row.type = TypeNameOf(child.item->GetDataType());
    FillFromItem(child.item.Get(), row);
    if (IsFolderDataType(child.item->GetDataType()))
        row.resultSize = -1;
    // A path such as a.zip!/b.jpg counts as a file inside an archive. Only the output name is
    // dropped; the sizes stay, so its reduction is still shown.
    if (child.path.find(u"!/") != std::u16string::npos)
        row.output.clear();
    return row;
}

// The first test also keeps an empty original from causing a division by zero. On false, tenths is
// left as it was.
bool ReductionTenths(const ReportRow& row, long long& tenths)
{
    if (row.originalSize <= 0 || row.resultSize < 0)
        return false;
    // Rounded to the nearest tenth; sizes stay far below the range where this overflows.
    const long long saved = static_cast<long long>(row.originalSize) - row.resultSize;
    // The factor is twice the 1000 tenths of a whole, which leaves one bit for rounding half away
    // from zero. From 3 bytes to 1, 2 * 2000 / 3 is 1333, and (1333 + 1) / 2 is 667, so 66.7%. A
    // result larger than its original gives a negative value.
    const long long scaled = saved * 2000 / row.originalSize;
    tenths = (scaled + (scaled >= 0 ? 1 : -1)) / 2;
    return true;
}

void PrintTable(std::FILE* to, const std::vector<ReportRow>& rows)
{
    std::vector<std::vector<std::string>> cells;
    cells.push_back({"PATH", "TYPE", "ORIGINAL", "RESULT", "REDUCTION", "STATUS"});
    for (const ReportRow& row : rows) {
        cells.push_back({ToTerminalBytes(row.path), ToTerminalBytes(row.type), SizeText(row.originalSize),
                         SizeText(row.resultSize), ReductionText(row), ToTerminalBytes(row.status)});
    }
    // Measured over the header and all rows before anything is printed. The sixth column, the
    // status, is never padded, so its width stays 0 and lines get no trailing blanks.
    size_t widths[6] = {};
    for (const auto& line : cells) {
        for (size_t c = 0; c < 5; ++c)
            widths[c] = std::max(widths[c], DisplayWidth(line[c]));
    }
    for (const auto& line : cells) {
        std::string text;
        for (size_t c = 0; c < 6; ++c) {
            const bool numeric = c >= 2 && c <= 4;
            // Counted in terminal columns, not bytes, so that names with wide or accented
            // characters still line up. The difference cannot fall below zero, since the width is
            // the maximum over these same cells.
            const std::string pad(c < 5 ? widths[c] - DisplayWidth(line[c]) : 0, ' ');
            text += numeric ? pad + line[c] : line[c] + (c < 5 ? pad : "");
            if (c < 5)
                text += "  ";
        }
        text += '\n';
        std::fputs(text.c_str(), to);
    }
    // Pushes the text out now, so that a failed write shows in the stream's error indicator when
    // the caller gets control back.
    std::fflush(to);
}

// Each object carries the same keys in the same order, with null where a value is absent. An empty
// type or status is written as "", not as null.
void PrintJson(std::FILE* to, const std::vector<ReportRow>& rows)
{
    std::string text = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        const ReportRow& row = rows[i];
        long long tenths = 0;
        std::string reduction = "null";
        // A bare JSON number without the percent sign: 333 tenths become 33.3.
        if (ReductionTenths(row, tenths)) {
            const long long magnitude = tenths < 0 ? -tenths : tenths;
            reduction = std::string(tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." +
                        std::to_string(magnitude % 10);
        }
        // The comma goes before each object but the first, so none trails the last one.
        text += i == 0 ? "\n  {" : ",\n  {";
        text += "\"path\": " + JsonString(row.path);
        text += ", \"type\": " + JsonString(row.type);
        text += ", \"originalSize\": " + JsonNumber(row.originalSize);
        text += ", \"resultSize\": " + JsonNumber(row.resultSize);
        text += ", \"reduction\": " + reduction;
        text += ", \"status\": " + JsonString(row.status);
        text += ", \"result\": \"" + Hex(row.result) + "\"";
        text += ", \"reason\": " + (row.reason.empty() ? std::string("null") : JsonString(row.reason));
        text += ", \"output\": " + (row.output.empty() ? std::string("null") : JsonString(row.output));
        text += ", \"parent\": " + (row.parent.empty() ? std::string("null") : JsonString(row.parent));
        text += "}";
    }
    text += rows.empty() ? "]\n" : "\n]\n";
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

// The tests run from the most specific to the general: a shortage of room replaces the row's own
// reason, and the closing words depend on the result code. The text has no line end.
std::string FailureExplanation(const ReportRow& row, const std::string& roomShortage)
{
    if (row.ok)
        return {};
    const std::string path = ToTerminalBytes(row.path);
    // A shortage of room in the output's folder is the likely cause of a failure to write.
    if (!roomShortage.empty() && (row.result == E_FAIL || row.result == TRIMORA_E_FILE_WRITE))
        return path + ": the result could not be written: " + roomShortage + "; the original is untouched";
    const std::string reason = ToTerminalBytes(row.reason.empty() ? std::u16string(u"failed") : row.reason);
    // A source changed meanwhile is the newer file, and a source gone is no more: neither is "untouched".
    if (row.result == TRIMORA_E_ORIGINAL_CHANGED || row.result == TRIMORA_E_SOURCE_GONE)
        return path + ": " + reason;
    return path + ": " + reason + "; the original is untouched";
}

}  // namespace trimora_cli
