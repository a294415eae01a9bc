#include "tools/trimora/report.h"

#include <algorithm>

#include "tools/trimora/text.h"
#include "trimora/result_codes.h"
#include "trimora/util.h"

namespace trimora_cli {

namespace {

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(hr));
    return text;
}

std::string SizeText(INT64 size) { return size < 0 ? std::string("-") : std::to_string(size); }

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
    row.status.assign(text, item->GetStatusText(text, sizeof text / sizeof text[0]));
    row.ok = status == StatusDone || status == StatusAlreadySlimmed || status == StatusExcluded;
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
    if (!entry.item) {
        row.originalSize = entry.size;
        row.status = FromFsBytes(entry.refusal);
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
    if (child.path.find(u"!/") != std::u16string::npos)
        row.output.clear();
    return row;
}

bool ReductionTenths(const ReportRow& row, long long& tenths)
{
    if (row.originalSize <= 0 || row.resultSize < 0)
        return false;
    // Rounded to the nearest tenth; sizes stay far below the range where this overflows.
    const long long saved = static_cast<long long>(row.originalSize) - row.resultSize;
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
    size_t widths[6] = {};
    for (const auto& line : cells) {
        for (size_t c = 0; c < 5; ++c)
            widths[c] = std::max(widths[c], DisplayWidth(line[c]));
    }
    for (const auto& line : cells) {
        std::string text;
        for (size_t c = 0; c < 6; ++c) {
            const bool numeric = c >= 2 && c <= 4;
            const std::string pad(c < 5 ? widths[c] - DisplayWidth(line[c]) : 0, ' ');
            text += numeric ? pad + line[c] : line[c] + (c < 5 ? pad : "");
            if (c < 5)
                text += "  ";
        }
        text += '\n';
        std::fputs(text.c_str(), to);
    }
    std::fflush(to);
}

void PrintJson(std::FILE* to, const std::vector<ReportRow>& rows)
{
    std::string text = "[";
    for (size_t i = 0; i < rows.size(); ++i) {
        const ReportRow& row = rows[i];
        long long tenths = 0;
        std::string reduction = "null";
        if (ReductionTenths(row, tenths)) {
            const long long magnitude = tenths < 0 ? -tenths : tenths;
            reduction = std::string(tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." +
                        std::to_string(magnitude % 10);
        }
        text += i == 0 ? "\n  {" : ",\n  {";
        text += "\"path\": " + JsonString(row.path);
        text += ", \"type\": " + JsonString(row.type);
        text += ", \"originalSize\": " + JsonNumber(row.originalSize);
        text += ", \"resultSize\": " + JsonNumber(row.resultSize);
        text += ", \"reduction\": " + reduction;
        text += ", \"status\": " + JsonString(row.status);
        text += ", \"result\": \"" + Hex(row.result) + "\"";
        text += ", \"output\": " + (row.output.empty() ? std::string("null") : JsonString(row.output));
        text += ", \"parent\": " + (row.parent.empty() ? std::string("null") : JsonString(row.parent));
        text += "}";
    }
    text += rows.empty() ? "]\n" : "\n]\n";
    std::fputs(text.c_str(), to);
    std::fflush(to);
}

std::string FailureExplanation(const ReportRow& row, const std::string& roomShortage)
{
    if (row.ok)
        return {};
    const std::string path = ToTerminalBytes(row.path);
    if (!row.reason.empty())
        return path + ": " + ToTerminalBytes(row.reason) + "; the original is untouched";
    if (!roomShortage.empty() && (row.result == E_FAIL || row.result == TRIMORA_E_FILE_WRITE))
        return path + ": the result could not be written: " + roomShortage + "; the original is untouched";
    switch (row.result) {
    case TRIMORA_E_NO_OVERWRITE: return path + ": the result's name is taken by an existing file, which is kept";
    case TRIMORA_E_ORIGINAL_CHANGED: return path + ": the original was changed meanwhile; the newer file is kept";
    case E_FILENAME_EXCED_RANGE: return path + ": the result's name would be too long; the original is untouched";
    case TRIMORA_E_FILE_WRITE:
        return path + ": the result could not be written (no room left?); the original is untouched";
    case TRIMORA_E_UNKNOWN_FORMAT: return path + ": the content is not in a format the engine reads";
    case TRIMORA_E_SOURCE_GONE:
        return path + ": the file is gone (removed or renamed before its turn); nothing was written";
    case TRIMORA_E_PDF_DAMAGED:
        return path +
               ": the PDF is damaged (its cross-reference table is broken); it is not rewritten; the original is "
               "untouched";
    case TRIMORA_E_PDF_NO_PAGE_TREE:
        return path + ": the PDF is damaged (its catalog or page tree cannot be found); the original is untouched";
    case TRIMORA_E_PDF_NOT_REWRITABLE:
        return path + ": the PDF cannot be written again as it is laid out; the original is untouched";
    case TRIMORA_E_PASSWORD_PROTECTED: return path + ": the document is password protected";
    case TRIMORA_E_ARCHIVE_LIMIT:
        return path +
               ": the archive exceeds what is read (entries, sizes, compression ratio, folder depth or nesting); it "
               "is untouched";
    case TRIMORA_E_ARCHIVE_DAMAGED:
        return path +
               ": the archive is damaged (its directory does not hold what its end record states); it is "
               "untouched";
    case TRIMORA_E_UNPACK_NO_ROOM: return path + ": the temporary folder has no room to unpack it; it is untouched";
    case TRIMORA_E_UNSAFE_ENTRY:
        return path + ": an entry's name would leave the folder it is unpacked into; the archive is untouched";
    case TRIMORA_E_IMAGE_NOT_LOADABLE: return path + ": the image cannot be decoded";
    case E_ABORT: return path + ": cancelled";
    case E_ACCESSDENIED: return path + ": access denied";
    case E_OUTOFMEMORY: return path + ": out of memory";
    default: break;
    }
    return path + ": failed (" + Hex(row.result) + ")";
}

}  // namespace trimora_cli
