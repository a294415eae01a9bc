// Every in-use object of every file of the qpdf test corpus is cut from its text, survives a
// forced re-serialisation (same number, generation, value and decoded stream), and decodes to
// the bytes qpdf reports for streams of Flate, ASCII85 and ASCIIHex chains. Files that cannot
// pass (encrypted, damaged beyond their cross-reference data) are listed with a reason in
// pdf_cut_expected_failures.txt; a listed file that passes fails the test too.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "corpus/support/corpus_document.h"
#include "corpus/support/corpus_files.h"
#include "corpus/support/qpdf_stream.h"
#include "engine/foundation/memory_data.h"
#include "engine/pdf/pdf_object_factory.h"
#include "engine/pdf/pdf_part_factory.h"
#include "engine/pdf/pdf_stream_codec.h"
#include "engine/pdf/pdf_stream_data.h"
#include "support/case_name.h"
#include "trimora/pdf_dictionary.h"
#include "trimora/result_codes.h"

namespace {

// Each corpus file is one test case that gathers its faults in a FileReport instead of stopping at
// the first. CheckFile opens the file, cuts the in-use objects with CheckCut, compares a sample of
// decoded streams with qpdf and finally puts each object through CheckRewrite. CheckCut's findings
// are kept in Loaded as the baseline for both later steps, and rewriting comes last so that qpdf's
// output is compared before objects are marked modified. The test then weighs the report against
// the list of expected failures: a listed file must have faults, an unlisted one none.
const std::string kCorpusDir = TRIMORA_SOURCE_DIR "/../shared/corpus/pdf/qpdf-qtest";
const std::string kExpectedFailures = TRIMORA_SOURCE_DIR "/tests/corpus/pdf_cut_expected_failures.txt";
const std::string kQpdf = TRIMORA_QPDF_PATH;
constexpr size_t kMostComparedStreams = 8;  // per file: one qpdf run each
constexpr size_t kMostFaultsShown = 12;

std::vector<std::string> CorpusFiles() { return corpus::SortedNamesIn(kCorpusDir); }

// "name reason..." per line; blank lines and lines starting with "#" are skipped.
std::map<std::string, std::string> ExpectedFailures()
{
    std::map<std::string, std::string> listed;
    std::ifstream in(kExpectedFailures);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        const size_t space = line.find(' ');
        // Without a space, substr(0, npos) takes the whole line as the name and the reason stays
        // empty, which ListedFilesExistWithReasons reports. A later line for the same name
        // replaces the earlier one.
        listed[line.substr(0, space)] = space == std::string::npos ? std::string() : line.substr(space + 1);
    }
    return listed;
}

// The length comes from the part and not from a terminating zero, so zero bytes inside the text
// are kept. A null part or null text gives an empty string.
std::string TextOf(IPdfPartBase* part)
{
    return part && part->GetConstText() ? std::string(part->GetConstText(), part->GetDataLength()) : std::string();
}

// A missing buffer and an empty one both give an empty string, so callers compare the result code
// as well.
std::string BytesOf(IMemoryData* data)
{
    return data ? std::string(static_cast<const char*>(data->GetConstData()), data->GetSize()) : std::string();
}

// The cast to unsigned prints a negative failure code as its eight hex digits, for example
// 0x80004005 for E_FAIL.
std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

// The value text without its /Length entry: an indirect /Length or one that did not match the
// data is rewritten on serialising, so only the rest is compared.
std::string WithoutLength(const std::string& value)
{
    // The text is parsed afresh, so removing the key does not touch the object under test. Text
    // that does not parse, or is no dictionary, comes back unchanged and is therefore still
    // compared in full. Both sides of a comparison go through this function, so any change of
    // layout it causes applies to both.
    ComPtr<IMemoryData> owner;
    NewMemoryData(owner, value.data(), static_cast<UINT>(value.size()), static_cast<UINT>(value.size()));
    ComPtr<IPdfPartBase> part;
    if (!owner ||
        FAILED(NewPdfPart(static_cast<const char*>(owner->GetConstData()),
                          static_cast<const char*>(owner->GetConstData()) + value.size(), owner.Get(), 0, part.Put(),
                          nullptr)) ||
        !part)
        return value;
    ComPtr<IPdfDictionary> dictionary;
    if (FAILED(part.As(dictionary)) || !dictionary)
        return value;
    dictionary->RemoveKey("Length", nullptr, 0, false);
    return TextOf(dictionary.Get());
}

// /Length is a direct integer that equals the stored data's length.
bool HasMatchingDirectLength(IPdfObject* object)
{
    IPdfDictionary* dictionary = object->GetDictionary();
    if (!dictionary)
        return false;
    // Starts as true so that a call which leaves it untouched counts as having found no length.
    bool usedDefault = true;
    const INT64 length = dictionary->GetInteger("Length", -1, &usedDefault, nullptr, 0);
    return !usedDefault && length == static_cast<INT64>(object->GetStreamSize());
}

bool IsStream(IPdfObject* object)
{
    const char* keyword = object->GetKeyword();
    return keyword && std::string_view(keyword) == "stream";
}

// The filters are a non-empty chain of FlateDecode, ASCII85Decode and ASCIIHexDecode.
bool HasComparableFilters(IPdfObject* object, IPdfDocument* document)
{
    IPdfDictionary* dictionary = object->GetDictionary();
    if (!dictionary)
        return false;
    std::vector<PdfStreamFilter> filters;
    PdfDocumentResolver resolver(document, object->GetObjectNumber());
    // Unfiltered streams are left out, and one filter outside the set excludes the whole stream:
    // ASCII85Decode followed by DCTDecode is not compared.
    if (PdfStreamFiltersOf(TextOf(dictionary), filters, &resolver) != S_OK || filters.empty())
        return false;
    static const std::set<std::string> ours{"FlateDecode", "ASCII85Decode", "ASCIIHexDecode"};
    return std::all_of(filters.begin(), filters.end(),
                       [](const PdfStreamFilter& f) { return ours.count(f.step.name); });
}

// What CheckCut found out about one object. The decode fields and lengthRewritten mean something
// only when stream is true. lengthRewritten says that the source /Length was not a direct,
// matching integer, so CheckRewrite must expect a different one.
struct Loaded {
    corpus::CorpusEntry entry;
    ComPtr<IPdfObject> object;
    std::string value;
    bool stream = false;
    HRESULT decodeResult = S_OK;
    std::string decoded;
    bool lengthRewritten = false;
};

// Only faults decides the outcome; the counters feed the printed summary. compared and
// qpdfDeclined add up to the sample taken, which can be smaller than comparable.
struct FileReport {
    std::vector<std::string> faults;
    size_t objects = 0;
    size_t streams = 0;
    size_t lengthsRewritten = 0;
    size_t comparable = 0;
    size_t compared = 0;
    size_t qpdfDeclined = 0;

    void Fault(const corpus::CorpusEntry& e, const std::string& what)
    {
        faults.push_back("object " + std::to_string(e.number) + " " + std::to_string(e.generation) + ": " + what);
    }
};

std::string Describe(HRESULT hr, const std::string& detail) { return Hex(hr) + (detail.empty() ? "" : " " + detail); }

// Cut: the object loads, carries its number and generation, has a value and its closing words.
bool CheckCut(corpus::CorpusDocument* document, Loaded& item, FileReport& report)
{
    // Returning false keeps the object out of the later steps, so a bad cut is reported once and
    // not again as a rewrite or decode fault.
    const corpus::CorpusEntry& e = item.entry;
    // An object inside an object stream has no generation in its cross-reference entry, so -1 is
    // passed and the generation check below is left out as well.
    const HRESULT hr = document->GetObject(e.number, item.object.Put(), e.streamNumber >= 0 ? -1 : e.generation);
    if (FAILED(hr) || !item.object) {
        report.Fault(e, "not loaded: " + Describe(hr, document->LastLoadError()));
        return false;
    }
    IPdfObject* object = item.object.Get();
    if (object->GetObjectNumber() != e.number || (e.streamNumber < 0 && object->GetGeneration() != e.generation)) {
        report.Fault(
            e, "cut as " + std::to_string(object->GetObjectNumber()) + " " + std::to_string(object->GetGeneration()));
        return false;
    }
    if (!object->GetValuePart()) {
        report.Fault(e, "no value");
        return false;
    }
    item.value = TextOf(object->GetValuePart());
    item.stream = IsStream(object);
    // Objects inside an object stream are stored without obj and endobj, so closing words are
    // looked for only in top-level ones.
    if (e.streamNumber < 0) {
        const std::string tail = object->GetTailText() ? object->GetTailText() : "";
        // rfind with position 0 tests the prefix only. The tail "endstream\nendobj" passes for a
        // stream; "endobj" alone passes only for an object that is not one.
        if ((item.stream && tail.rfind("endstream", 0) != 0) || tail.find("endobj") == std::string::npos) {
            report.Fault(e, "closing words not found (tail \"" + tail.substr(0, 24) + "\")");
            return false;
        }
    }
    if (item.stream) {
        ++report.streams;
        ComPtr<IMemoryData> decoded;
        // A failed decode is no fault here. Its code is stored, and CheckRewrite requires the
        // rewritten stream to end the same way.
        item.decodeResult = object->CopyStreamData(decoded.Put(), nullptr);
        item.decoded = BytesOf(decoded.Get());
        item.lengthRewritten = !HasMatchingDirectLength(object);
    }
    return true;
}

// Forced re-serialisation, then a new cut of the written text.
void CheckRewrite(corpus::CorpusDocument* document, Loaded& item, FileReport& report)
{
    const corpus::CorpusEntry& e = item.entry;
    IPdfObject* object = item.object.Get();
    // This has to precede WriteText, as the mark is what makes the serialisation a forced one.
    object->SetModified(true);
    ComPtr<IMemoryData> written;
    HRESULT hr = object->WriteText(written.Put(), 0);
    if (FAILED(hr) || !written) {
        report.Fault(e, "WriteText failed: " + Hex(hr));
        return;
    }
    // The pointer borrows from written, which is therefore also handed to the factories as the
    // owner of the text.
    const char* text = static_cast<const char*>(written->GetConstData());
    const auto length = static_cast<int32_t>(written->GetSize());
    ComPtr<IPdfObject> again;
    // The new cut follows the way the object was stored. The text of a contained object has no
    // "obj" header, so its number is passed in; for a top-level object the number is read back
    // from the text, which makes the check below meaningful.
    hr = e.streamNumber >= 0
             ? CreateContainedObject(again.Put(), document, e.streamNumber, object->GetObjectStreamIndex(), e.number,
                                     text, length, written.Get())
             : CreateObjectFromText(again.Put(), document, e.offset, text, length, written.Get(), 1);
    if (FAILED(hr) || !again) {
        report.Fault(e, "rewritten text does not cut: " + Hex(hr));
        return;
    }
    // The generation is compared with that of the first cut and not with the entry's, because the
    // entry's was not checked for contained objects.
    if (again->GetObjectNumber() != e.number || again->GetGeneration() != object->GetGeneration()) {
        report.Fault(e, "rewritten text cuts as " + std::to_string(again->GetObjectNumber()) + " " +
                            std::to_string(again->GetGeneration()));
        return;
    }
    const std::string value = TextOf(again->GetValuePart());
    // If the source says /Length 40 over 44 stored bytes, the values may differ in that entry
    // alone, and the new one must be a direct integer equal to the size now stored. In the other
    // case the value must come back byte for byte.
    if (item.lengthRewritten) {
        ++report.lengthsRewritten;
        if (WithoutLength(value) != WithoutLength(item.value))
            report.Fault(e, "rewritten value differs beyond /Length: \"" + value.substr(0, 80) + "\"");
        if (!HasMatchingDirectLength(again.Get()))
            report.Fault(e, "rewritten /Length does not match the data");
    } else if (value != item.value) {
        report.Fault(
            e, "rewritten value differs: \"" + value.substr(0, 80) + "\" was \"" + item.value.substr(0, 80) + "\"");
    }
    // Returns at once, since comparing decoded data makes no sense when only one side is a stream.
    // A differing value above does not return, so decoding is still checked after it.
    if (IsStream(again.Get()) != item.stream) {
        report.Fault(e, "stream keyword lost or gained");
        return;
    }
    if (!item.stream)
        return;
    ComPtr<IMemoryData> decoded;
    const HRESULT decodeResult = again->CopyStreamData(decoded.Put(), nullptr);
    // A stream that did not decode before passes if it now fails with the same code and gives the
    // same bytes.
    if (decodeResult != item.decodeResult || BytesOf(decoded.Get()) != item.decoded)
        report.Fault(e, "rewritten stream decodes differently (" + Hex(decodeResult) + ", " +
                            std::to_string(BytesOf(decoded.Get()).size()) + " bytes; was " + Hex(item.decodeResult) +
                            ", " + std::to_string(item.decoded.size()) + ")");
}

void CompareWithQpdf(const std::string& path, corpus::CorpusDocument* document, std::vector<Loaded>& items,
                     FileReport& report)
{
    // These pointers refer into items, so the vector must not grow or be reordered while they are
    // in use.
    std::vector<const Loaded*> comparable;
    for (const Loaded& item : items)
        if (item.stream && HasComparableFilters(item.object.Get(), document))
            comparable.push_back(&item);
    // Set before the early return so that the summary shows the number even when no qpdf is
    // configured.
    report.comparable = comparable.size();
    if (kQpdf.empty())
        return;
    // An even, deterministic sample when there are more than a few.
    const size_t take = std::min(comparable.size(), kMostComparedStreams);
    for (size_t k = 0; k < take; ++k) {
        // With 20 comparable streams, 8 are taken at indexes 0, 2, 5, 7, 10, 12, 15 and 17; with 8
        // or fewer, each is taken once. When there are none the loop does not run, so take is not
        // zero in the division.
        const Loaded& item = *comparable[k * comparable.size() / take];
        const auto theirs = corpus::QpdfFilteredStream(kQpdf, path, item.entry.number, item.entry.generation);
        // Having no reference bytes from qpdf is counted and not held against our decoder.
        if (!theirs) {
            ++report.qpdfDeclined;
            continue;
        }
        ++report.compared;
        if (item.decodeResult != S_OK || item.decoded != *theirs)
            report.Fault(item.entry, "decoded stream differs from qpdf's (ours " + Hex(item.decodeResult) + ", " +
                                         std::to_string(item.decoded.size()) + " bytes; qpdf " +
                                         std::to_string(theirs->size()) + " bytes)");
    }
}

FileReport CheckFile(const std::string& path)
{
    FileReport report;
    ComPtr<IMemoryData> bytes;
    // Early exits must leave a fault behind, because a report without faults counts as a pass.
    if (const HRESULT hr = PdfReadWholeFile(path.c_str(), bytes); FAILED(hr)) {
        report.faults.push_back("file not read: " + Hex(hr));
        return report;
    }
    ComPtr<corpus::CorpusDocument> document = corpus::MakeCorpusDocument();
    if (const HRESULT hr = document->Open(bytes.Get()); FAILED(hr)) {
        report.faults.push_back(hr == TRIMORA_E_PASSWORD_PROTECTED ? "encrypted" : "sections not read: " + Hex(hr));
        return report;
    }
    std::vector<Loaded> items;
    for (const corpus::CorpusEntry& entry : document->InUseEntries()) {
        Loaded item;
        item.entry = entry;
        if (CheckCut(document.Get(), item, report))
            items.push_back(std::move(item));
    }
    // Counts the in-use entries, including those that CheckCut turned down.
    report.objects = document->InUseEntries().size();
    CompareWithQpdf(path, document.Get(), items, report);
    for (Loaded& item : items)
        CheckRewrite(document.Get(), item, report);
    return report;
}

// With 15 faults it prints the first 12 and then "... 3 more"; with none it returns an empty
// string.
std::string FaultList(const FileReport& report)
{
    std::string text;
    for (size_t i = 0; i < report.faults.size() && i < kMostFaultsShown; ++i)
        text += "\n  " + report.faults[i];
    if (report.faults.size() > kMostFaultsShown)
        text += "\n  ... " + std::to_string(report.faults.size() - kMostFaultsShown) + " more";
    return text;
}

// The parameter is a bare file name, which is also the key into the list of expected failures.
class PdfObjectsCorpus : public testing::TestWithParam<std::string> {};

TEST_P(PdfObjectsCorpus, ObjectsCutRewriteAndDecodeAsQpdfDoes)
{
    const std::string& name = GetParam();
    const FileReport report = CheckFile(kCorpusDir + "/" + name);
    std::printf(
        "[corpus] %s: %zu objects, %zu streams, %zu /Length rewritten, %zu of %zu comparable streams "
        "compared with qpdf (%zu declined by qpdf), %zu faults\n",
        name.c_str(), report.objects, report.streams, report.lengthsRewritten, report.compared, report.comparable,
        report.qpdfDeclined, report.faults.size());
    const auto listed = ExpectedFailures();
    const auto found = listed.find(name);
    if (found != listed.end()) {
        // One fault of whatever kind is enough here; its text is not matched against the listed
        // reason.
        EXPECT_FALSE(report.faults.empty()) << name << " is listed as an expected failure (" << found->second
                                            << ") but passes: remove it from the list";
        return;
    }
    EXPECT_TRUE(report.faults.empty()) << name << ":" << FaultList(report);
}

INSTANTIATE_TEST_SUITE_P(QpdfQtest, PdfObjectsCorpus, testing::ValuesIn(CorpusFiles()), testsupport::NamedByFile{});
// Without this GoogleTest would report a failure when the corpus folder yields no names and the
// suite has no cases.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PdfObjectsCorpus);

// The list stays true: every listed file exists and carries a reason.
TEST(PdfObjectsCorpusList, ListedFilesExistWithReasons)
{
    // binary_search needs sorted names, which SortedNamesIn supplies.
    const std::vector<std::string> files = CorpusFiles();
    for (const auto& [name, reason] : ExpectedFailures()) {
        EXPECT_TRUE(std::binary_search(files.begin(), files.end(), name)) << name << " is not in the corpus";
        EXPECT_FALSE(reason.empty()) << name << " has no reason";
    }
}

// CompareWithQpdf returns quietly when the path is empty, so this test is what makes a missing
// qpdf visible as a failure.
TEST(PdfObjectsCorpusList, QpdfIsInstalled)
{
    EXPECT_FALSE(kQpdf.empty()) << "qpdf was not found when configuring (scripts/install-deps.sh installs it)";
}

}  // namespace
