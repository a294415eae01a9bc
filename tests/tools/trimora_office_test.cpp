// trimora on Office packages it refuses: each fails with exit status 1, names its reason on
// standard error, and leaves the original and the folders as they were.
#include "slimming/support/office_package.h"
#include "tools/trimora_fixture.h"

namespace {

using namespace trimoratest;

struct RefusedPackage {
    const char* name;
    std::string (*file)();
    const char* message;  // after "doc.docx: "
};

void PrintTo(const RefusedPackage& c, std::ostream* out) { *out << c.name; }

class TrimoraRefusedPackageTest : public TrimoraCliTest, public ::testing::WithParamInterface<RefusedPackage> {};

// A Word package with a photo, its part index replaced by text.
std::string PhotoDocumentWith(size_t index, std::string text)
{
    std::vector<officetest::Part> parts = officetest::WordPackage(
        officetest::WordPicture("rId7", 2, 1.5), {{"rId7", officetest::kImageType, "media/image1.jpeg"}},
        {{"word/media/image1.jpeg", PhotoJpeg(1200, 900)}});
    parts[index].data = std::move(text);
    return officetest::Zip(parts);
}

TEST_P(TrimoraRefusedPackageTest, FailsWithItsReason)
{
    Put("doc.docx", GetParam().file());
    const std::string before = ReadBytes(Work("doc.docx"));
    const clitest::RunResult run = Trimora({"--in-place", "doc.docx"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find(std::string("doc.docx: ") + GetParam().message + "; the original is untouched"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(ReadBytes(Work("doc.docx")), before);
    EXPECT_EQ(WorkListing(), std::vector<std::string>{"doc.docx"});
    EXPECT_TRUE(TempListing().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Packages, TrimoraRefusedPackageTest,
    ::testing::Values(RefusedPackage{"main_part_with_a_doctype",
                                     [] {
                                         std::string document = officetest::WordDocument("<w:p/>");
                                         document.insert(document.find("?>") + 2, "<!DOCTYPE w:document>");
                                         return PhotoDocumentWith(2, document);
                                     },
                                     "part word/document.xml declares a DTD"},
                      RefusedPackage{"main_part_not_well_formed", [] { return PhotoDocumentWith(2, "<w:document>"); },
                                     "part word/document.xml is not well-formed XML"},
                      RefusedPackage{"content_types_with_a_doctype",
                                     [] {
                                         return PhotoDocumentWith(0,
                                                                  "<!DOCTYPE Types><Types xmlns=\"http://schemas."
                                                                  "openxmlformats.org/package/2006/content-types\"/>");
                                     },
                                     "part [Content_Types].xml declares a DTD"},
                      RefusedPackage{"text_file_named_docx", [] { return std::string("only a letter\n"); },
                                     "the file is no zip archive"},
                      RefusedPackage{"no_central_directory",
                                     [] {
                                         const std::string zip = PhotoDocumentWith(0, officetest::ContentTypes({}));
                                         return zip.substr(0, zip.find("PK\x01\x02"));
                                     },
                                     "the archive's central directory is missing"},
                      RefusedPackage{"climbing_entry",
                                     [] {
                                         return officetest::Zip({{"../x", "out"}, {"[Content_Types].xml", "<x/>"}});
                                     },
                                     "entry ../x climbs out of the archive"},
                      RefusedPackage{"looping_compound_file",
                                     [] { return officetest::CompoundFile(u"WordDocument", true); },
                                     "a compound file whose directory chain loops at sector 1"}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
