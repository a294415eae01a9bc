// trimora on files the engine refuses for a reason outside the file's pictures: a damaged PDF, one
// it cannot write again, a temporary or output folder it cannot write, a type it does not slim.
// Each row fails with exit status 1, names its reason on standard error, carries its code and the
// same reason in --json, and leaves the original as it was. Folders made read-only bind only an
// unprivileged user, so a run as root drops to "nobody" for those rows.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/utf.h"
#include "slimming/support/office_package.h"
#include "support/case_name.h"
#include "tools/json_reader.h"
#include "tools/trimora_fixture.h"

namespace {

using namespace trimoratest;

constexpr uid_t kNobody = 65534;
const char* const kSetpriv = "/usr/bin/setpriv";

struct RefusalCase {
    const char* name;
    const char* path;  // the command line's path, in the work folder
    std::string (*file)();  // the file at path; null: a folder "f" holding a photo PDF
    const char* readOnly;  // a folder of the test made read-only: "tmp" or "out"; null for none
    const char* message;  // standard error's line after "PATH: "
    const char* result;  // the --json row's code
    const char* status;  // and its status
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

// The photo PDF with its last cross-reference section and trailer cut away: only the recovery
// scan finds its objects.
std::string PdfWithoutCrossReference()
{
    std::string pdf = PhotoPdf();
    return pdf.substr(0, pdf.rfind("\nxref\n") + 1);
}

// The photo PDF with the entry of its page pointing one byte past the page's header.
std::string PdfWithAnEntryBesideItsObject()
{
    std::string pdf = PhotoPdf();
    const size_t page = pdf.find("\n3 0 obj") + 1;
    char entry[16];
    std::snprintf(entry, sizeof entry, "%010zu", page);
    char moved[16];
    std::snprintf(moved, sizeof moved, "%010zu", page + 1);
    pdf.replace(pdf.find(entry, pdf.rfind("\nxref\n")), 10, moved);
    return pdf;
}

std::string PdfWithoutPageTree()
{
    std::string pdf = PhotoPdf();
    const size_t at = pdf.find("/Type/Catalog/Pages");
    pdf.replace(at + 14, 6, "/Pagez");
    return pdf;
}

// The photo PDF with bytes before "startxref" that its trailer cannot place: once the slimmed
// picture moves the table, the file cannot be laid out again.
std::string PdfThatCannotMoveItsTable()
{
    std::string pdf = PhotoPdf();
    pdf.insert(pdf.rfind("startxref"), std::string("\n% Null characters\n\0\0s\0\n\n", 25));
    return pdf;
}

std::string PhotoZip() { return officetest::Zip({{"photo.jpg", PhotoJpeg(800, 600)}}); }

// What a path of a type the engine does not slim is refused with, in its row's status and reason.
constexpr const char* kUnsupported =
    "unsupported file type (PDF, JPEG, PNG, BMP, GIF and EMF files, Office "
    "documents, folders and zip archives are slimmed)";

class TrimoraRefusalReasonTest : public TrimoraCliTest, public ::testing::WithParamInterface<RefusalCase> {
protected:
    // trimora as a user whom a folder's mode binds.
    clitest::RunResult RunAsUser(const std::vector<std::string>& args)
    {
        if (::geteuid() != 0)
            return Trimora(args);
        std::vector<std::string> dropped{"--reuid=" + std::to_string(kNobody), "--regid=" + std::to_string(kNobody),
                                         "--clear-groups", TRIMORA_CLI_PATH};
        dropped.insert(dropped.end(), args.begin(), args.end());
        return RunInWork(kSetpriv, dropped);
    }

    // Everything of the test open to the other user, but the read-only folder.
    void OpenTo(const char* readOnly)
    {
        for (const std::string& folder : {P(""), P("home"), P("tmp"), P("work"), P("out"), Work("f")})
            ::chmod(folder.c_str(), 0777);
        for (const std::string& name : Listing(Work("f")))
            ::chmod(Work("f/" + name).c_str(), 0666);
        for (const std::string& name : WorkListing())
            ::chmod(Work(name).c_str(), 0666);
        ::chmod(Work("f").c_str(), 0777);
        if (readOnly)
            ::chmod(P(readOnly).c_str(), 0555);
    }
};

TEST_P(TrimoraRefusalReasonTest, FailsWithItsReason)
{
    const RefusalCase& c = GetParam();
    if (c.readOnly && ::geteuid() == 0 && ::access(kSetpriv, X_OK) != 0)
        GTEST_SKIP() << "running as root without setpriv: a read-only folder binds nobody";
    ASSERT_EQ(::mkdir(P("out").c_str(), 0700), 0);
    if (c.file) {
        Put(c.path, c.file());
    } else {
        ASSERT_EQ(::mkdir(Work("f").c_str(), 0700), 0);
        Put("f/a.pdf", PhotoPdf());
    }
    const std::string original = ReadBytes(Work(c.file ? c.path : "f/a.pdf"));
    OpenTo(c.readOnly);

    const std::vector<std::string> args{"--output-dir", P("out"), c.path};
    const clitest::RunResult run = RunAsUser(args);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    std::string message = c.message;
    for (const auto& [mark, folder] : {std::pair<std::string, std::string>{"TMP", P("tmp")}, {"OUT", P("out")}})
        if (const size_t at = message.find(mark); at != std::string::npos)
            message.replace(at, mark.size(), folder);
    EXPECT_NE(run.err.find(std::string(c.path) + ": " + message + "\n"), std::string::npos) << run.err;

    std::vector<std::string> jsonArgs{"--json"};
    jsonArgs.insert(jsonArgs.end(), args.begin(), args.end());
    const clitest::RunResult json = RunAsUser(jsonArgs);
    const auto rows = jsontest::Reader(json.out).ReadDocument();
    ASSERT_TRUE(rows && rows->kind == jsontest::Value::Kind::Array && !rows->items.empty()) << json.out;
    const jsontest::Value& row = rows->items.front();
    const auto text = [&row](const char* key) {
        const jsontest::Value* member = row.Member(key);
        return member ? plat::Utf16ToUtf8Replacing(member->text) : std::string("<none>");
    };
    EXPECT_EQ(text("path"), c.path);
    EXPECT_EQ(text("result"), c.result);
    EXPECT_EQ(text("status"), c.status);
    const std::string untouched = "; the original is untouched";
    EXPECT_EQ(text("reason"),
              message.ends_with(untouched) ? message.substr(0, message.size() - untouched.size()) : message);
    ASSERT_NE(row.Member("output"), nullptr);
    EXPECT_EQ(row.Member("output")->kind, jsontest::Value::Kind::Null);

    ::chmod(P("tmp").c_str(), 0700);
    ::chmod(P("out").c_str(), 0700);
    EXPECT_EQ(ReadBytes(Work(c.file ? c.path : "f/a.pdf")), original);
    EXPECT_TRUE(Listing(P("out")).empty());
    EXPECT_TRUE(TempListing().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, TrimoraRefusalReasonTest,
    ::testing::Values(
        RefusalCase{"pdf_whose_cross_reference_is_broken", "broken.pdf", PdfWithoutCrossReference, nullptr,
                    "the PDF is damaged (its cross-reference table is broken); it is not rewritten; the original "
                    "is untouched",
                    "0x8004100b", "PDFが壊れています"},
        RefusalCase{"pdf_whose_entry_misses_its_object", "beside.pdf", PdfWithAnEntryBesideItsObject, nullptr,
                    "the PDF is damaged (its cross-reference table is broken); it is not rewritten; the original "
                    "is untouched",
                    "0x8004100b", "PDFが壊れています"},
        RefusalCase{"pdf_without_a_page_tree", "nopages.pdf", PdfWithoutPageTree, nullptr,
                    "the PDF is damaged (its catalog or page tree cannot be found); the original is untouched",
                    "0x8004100c", "PDFのページが見つかりません"},
        RefusalCase{"pdf_that_cannot_be_laid_out_again", "stuck.pdf", PdfThatCannotMoveItsTable, nullptr,
                    "the PDF cannot be written again as it is laid out; the original is untouched", "0x8004100d",
                    "PDFを書き直せません"},
        RefusalCase{"archive_with_a_read_only_temporary_folder", "album.zip", PhotoZip, "tmp",
                    "the temporary folder TMP cannot be written (access denied), so it cannot be unpacked; the "
                    "original is untouched",
                    "0x80070005", "失敗 (80070005)"},
        RefusalCase{"folder_into_a_read_only_output_folder", "f", nullptr, "out",
                    "the output folder OUT/f cannot be made (access denied); the original is untouched", "0x80070005",
                    "失敗 (80070005)"},
        RefusalCase{"java_archive", "tool.jar", PhotoZip, nullptr, kUnsupported, "0x80004005", kUnsupported},
        RefusalCase{"binary_workbook", "book.xlsb", PhotoZip, nullptr, kUnsupported, "0x80004005", kUnsupported},
        RefusalCase{"tape_archive", "photos.tar", [] { return std::string(10240, '\0'); }, nullptr, kUnsupported,
                    "0x80004005", kUnsupported}),
    testsupport::NamedByField{});

}  // namespace
