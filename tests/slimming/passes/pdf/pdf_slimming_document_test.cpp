// The PDF image pass on whole documents: what it refuses, what it writes, cancel, the thread
// count, and a queue item that runs it.
#include <sched.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "engine/slimming/passes/image/image_pixels.h"
#include "engine/slimming/passes/pdf/slimming_threads.h"
#include "platform/usable_cpus.h"
#include "slimming/item_fixture.h"
#include "slimming/support/pdf_slimming_fixture.h"

namespace pdfslimtest {
namespace {

using testsupport::Exists;

// The dictionary only has to be found through the trailer's /Encrypt for the pass to stop; the
// test supplies no password. Beyond the result code it checks that no output file was left behind.
TEST_F(PdfSlimmingTest, AnEncryptedDocumentIsPasswordProtectedAndNothingIsWritten)
{
    PageLayout layout;
    layout.images = {FlateRgbImage(Picture(120, 90))};
    // The single image is object 5, so the first extra becomes object 6, the number /Encrypt names
    // in the trailer below. Adding a second image would shift it and break that reference.
    layout.extras = {"<</Filter/Standard/V 1/R 2/O<" + std::string(64, '0') + ">/U<" + std::string(64, '0') +
                     ">/P -4>>"};
    layout.trailerKeys = "/Encrypt 6 0 R/ID[<00112233445566778899AABBCCDDEEFF><00112233445566778899AABBCCDDEEFF>]";
    EXPECT_EQ(Slim(PagePdf(layout)), TRIMORA_E_PASSWORD_PROTECTED);
    EXPECT_FALSE(testsupport::Exists(P("out.pdf")));
}

// A signature covers the bytes of the file, so rewriting an image would invalidate it. The pass
// has to notice a signed form by either of two independent signs, and each case carries just one
// of them.
TEST_F(PdfSlimmingTest, ASignedDocumentIsNotProcessedAndNothingIsWritten)
{
    struct Case {
        const char* name;
        std::string form;  // the catalog's /AcroForm
        std::vector<std::string> fields;  // objects 6, ...
    };
    // The first case has the flag but an empty field list, so the flag alone must be enough. The
    // second has no /SigFlags, and its signature is reached only by walking /Fields to object 6,
    // its kid 7 and the /V in object 8.
    const Case cases[] = {
        {"SigFlags", "<</Fields[]/SigFlags 3>>", {}},
        {"SignatureValueInAKid",
         "<</Fields[6 0 R]>>",
         {"<</T(parent)/Kids[7 0 R]>>", "<</Parent 6 0 R/FT/Sig/T(sig)/V 8 0 R>>",
          "<</Type/Sig/Filter/Adobe.PPKLite/ByteRange[0 10 20 30]/Contents<00>>>"}},
    };
    for (const Case& c : cases) {
        PageLayout layout;
        layout.images = {FlateRgbImage(Picture(120, 90))};
        layout.extras = c.fields;
        layout.catalogKeys = "/AcroForm" + c.form;
        EXPECT_EQ(Slim(PagePdf(layout)), TRIMORA_S_NOT_PROCESSED) << c.name;
        EXPECT_FALSE(testsupport::Exists(P("out.pdf"))) << c.name;
    }
}

// The counterpart of the signed cases: a text field with a value and a /SigFlags of 0 must not
// count as a signature, so the image is still replaced.
TEST_F(PdfSlimmingTest, AFormWithoutSignaturesIsProcessed)
{
    PageLayout layout;
    layout.images = {FlateRgbImage(Picture(120, 90))};
    // Object 6 names itself as its own kid, so a field walk that did not guard against revisiting
    // would never end.
    layout.extras = {"<</FT/Tx/T(name)/V(text)/Kids[6 0 R]>>"};  // a cycle through /Kids as well
    layout.catalogKeys = "/AcroForm<</Fields[6 0 R]/SigFlags 0>>";
    EXPECT_EQ(Slim(PagePdf(layout)), S_OK);
    EXPECT_EQ(pdftest::ValueOf(ObjectOf(LoadOutput().Get(), 5).Get(), "Filter"), "DCTDecode");
}

// A copy of the file would be all there is to write: nothing is written, and nothing said done.
TEST_F(PdfSlimmingTest, ADocumentWithoutAReplacedImageIsNotWritten)
{
    PageLayout text;
    text.content = "BT /F1 12 Tf 72 720 Td (hello) Tj ET\n";
    text.extras = {"<</Title(plain)>>"};
    PageLayout grey;  // an image the pass leaves as it is
    grey.images = {StreamObject(ImageKeys(120, 90, "/ColorSpace/DeviceGray/BitsPerComponent 8/Filter/DCTDecode"),
                                Jpeg(Picture(120, 90), 90))};
    // One layout has no image and the other has one that is refused; both must end with the same
    // result and no file.
    for (const PageLayout& layout : {text, grey}) {
        EXPECT_EQ(Slim(PagePdf(layout)), TRIMORA_S_NOT_PROCESSED);
        EXPECT_FALSE(testsupport::Exists(P("out.pdf")));
    }
}

TEST_F(PdfSlimmingTest, ADocumentWithoutPagesFails)
{
    // The file is put together by hand because it needs a catalog without /Pages. The
    // cross-reference section holds the free entry 0 and object 1 at its recorded offset, so the
    // file is otherwise readable and the lack of pages is what fails.
    pdftest::PdfText pdf;
    pdf.Object(1, "<</Type/Catalog>>");
    pdftest::ClassicSection(pdf, {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}}, "/Size 2/Root 1 0 R");
    EXPECT_TRUE(FAILED(Slim(pdf.text)));
    EXPECT_FALSE(testsupport::Exists(P("out.pdf")));
}

TEST_F(PdfSlimmingTest, CancelBeforeTheFirstObjectWritesNothing)
{
    PageLayout layout;
    layout.images = {FlateRgbImage(Picture(120, 90))};
    // The flag is already set when Slim starts, so the abort does not depend on timing.
    CancelFlag cancel{1};
    EXPECT_EQ(Slim(PagePdf(layout), nullptr, &cancel), E_ABORT);
    EXPECT_FALSE(testsupport::Exists(P("out.pdf")));
}

// The thread count is shared by the whole process, so tests that set it derive from this fixture,
// which puts it back after each of them.
class PdfSlimmingThreadsTest : public PdfSlimmingTest {
protected:
    void TearDown() override
    {
        // Zero clears the set count, so later tests again get the one from the environment or the
        // processors. TearDown also runs after a failed ASSERT, which a reset at the end of the
        // test body would not.
        SetSlimmingThreadCount(0);
        PdfSlimmingTest::TearDown();
    }
};

// Images finish in a varying order when several threads work on them, and that order must not
// reach the file.
TEST_F(PdfSlimmingThreadsTest, OneAndFourThreadsWriteTheSameBytes)
{
    PageLayout layout;
    for (uint32_t i = 0; i < 8; ++i) {
        // Sizes grow from 100 x 80 to 359 x 241, and Flate images alternate with JPEG ones, so the
        // jobs take unequal time and both decoding paths run.
        const img::Raster picture = Picture(100 + 37 * i, 80 + 23 * i, i + 1);
        layout.images.push_back(i % 2 == 0 ? FlateRgbImage(picture) : JpegImage(picture, 100));
    }
    std::string content;
    // Image i is object 5 + i and is drawn under the name /Im with that number. Each is shown
    // smaller than its pixels, so resampling is compared as well as encoding.
    for (uint32_t i = 0; i < 8; ++i)
        content += "q\n" + std::to_string(40 + 10 * i) + " 0 0 " + std::to_string(30 + 5 * i) + " 0 0 cm\n/Im" +
                   std::to_string(5 + i) + " Do\nQ\n";
    layout.content = content;
    const std::string pdf = PagePdf(layout);

    SetSlimmingThreadCount(1);
    ASSERT_EQ(Slim(pdf), S_OK);
    // Kept in memory because the next Slim writes the same output path again.
    const std::string single = Output();
    SetSlimmingThreadCount(4);
    ASSERT_EQ(Slim(pdf), S_OK);
    EXPECT_EQ(Output(), single);
    // Guards the comparison above: two untouched copies of the input would also be equal to each
    // other.
    EXPECT_NE(single, pdf);
}

// The threads of this process now.
std::set<std::string> ProcessThreads()
{
    // Linux lists one directory per thread here, named by its thread id. With the error code
    // passed, a directory that cannot be opened gives an empty set instead of an exception.
    std::set<std::string> threads;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task", error))
        threads.insert(entry.path().filename().string());
    return threads;
}

// Every thread of the process seen while it watches, sampled every few hundred microseconds.
class ThreadWatch {
public:
    ThreadWatch()
        : m_watcher([this] {
              while (!m_stop) {
                  for (const std::string& thread : ProcessThreads())
                      m_seen.insert(thread);
                  std::this_thread::sleep_for(std::chrono::microseconds(200));
              }
          })
    {}
    // Call it exactly once: destroying a thread that was not joined ends the program, and joining
    // twice throws.
    std::set<std::string> Stop()
    {
        m_stop = true;
        // The join comes before m_seen is read, so the set needs no lock: the watcher has finished
        // with it by then.
        m_watcher.join();
        return m_seen;
    }

private:
    std::atomic<bool> m_stop{false};
    std::set<std::string> m_seen;  // the watcher's own until Stop
    // Declared last because members are initialised in this order: the thread starts at once and
    // uses m_stop and m_seen, which must already exist.
    std::thread m_watcher;
};

// Worker threads are expected to be kept and shared between documents and between the PDF and
// image passes, not started anew for each piece of work.
TEST_F(PdfSlimmingThreadsTest, SeveralDocumentsAndImagesStartNoThreadsAfterTheFirst)
{
    SetSlimmingThreadCount(4);
    PageLayout layout;
    std::string content;
    for (uint32_t i = 0; i < 6; ++i) {
        layout.images.push_back(FlateRgbImage(Picture(500 + 10 * i, 400, i + 1)));
        content += "q 100 0 0 80 0 0 cm /Im" + std::to_string(5 + i) + " Do Q\n";
    }
    layout.content = content;
    const std::string pdf = PagePdf(layout);
    const img::Raster photo = Picture(1200, 900, 7);
    // Runs a document with six images and then a direct resample of a photo, so both users of the
    // threads are covered. The ASSERTs leave only this lambda, not the test.
    auto slimBoth = [&] {
        ASSERT_EQ(Slim(pdf), S_OK);
        img::Raster small;
        ASSERT_EQ(ResamplePixels(photo, {300, 225}, 0, nullptr, small), img::Status::Ok);
    };

    // The first round may start whatever threads it needs; it must come before the snapshot, or
    // those threads would count as new.
    slimBoth();
    // Started before the snapshot below, so that the watcher's own thread is not reported as a
    // late one.
    ThreadWatch watch;
    std::set<std::string> known = ProcessThreads();  // the watcher's thread among them
    for (int round = 0; round < 4; ++round)
        slimBoth();
    for (const std::string& thread : watch.Stop())
        EXPECT_EQ(known.count(thread), 1u) << "thread " << thread << " started after the first document";
}

// The count set by the program wins, then TRIMORA_THREADS, then the processors the process may use.
TEST(PdfSlimmingThreads, CountIsTheSetOneTheEnvironmentsOrTheUsableProcessors)
{
    const char* saved = std::getenv("TRIMORA_THREADS");
    // Copied because a later setenv may invalidate the string getenv returned. Afterwards the
    // pointer is only tested for null.
    const std::string savedValue = saved ? saved : "";
    // Values above 64 are cut to 64, as "65" shows. Zero, an empty value and anything that is not
    // wholly a number, such as "3x", fall back to the usable processors.
    const struct {
        const char* variable;
        unsigned expected;  // 0: the usable processors
    } cases[] = {{nullptr, 0}, {"2", 2}, {"64", 64}, {"65", 64}, {"0", 0}, {"x", 0}, {"3x", 0}, {"", 0}};
    for (const auto& c : cases) {
        if (c.variable)
            setenv("TRIMORA_THREADS", c.variable, 1);
        else
            unsetenv("TRIMORA_THREADS");
        EXPECT_EQ(SlimmingThreadCount(), c.expected ? c.expected : plat::UsableCpus())
            << (c.variable ? c.variable : "(unset)");
        // A set count wins over whatever the variable holds in this case. Setting it to 0 again
        // lets the next case see its own variable.
        SetSlimmingThreadCount(3);
        EXPECT_EQ(SlimmingThreadCount(), 3u);
        SetSlimmingThreadCount(0);
    }
    // A variable that was unset is removed again, not left empty, so the environment ends as it
    // began.
    if (saved)
        setenv("TRIMORA_THREADS", savedValue.c_str(), 1);
    else
        unsetenv("TRIMORA_THREADS");
}

// Under a mask of one processor (taskset -c 0) the images of a file go to one thread, not to one
// per core of the machine. Its own process: the count is read once.
TEST(PdfSlimmingThreadsDeathTest, OneProcessorInTheMaskGivesOneThread)
{
    // This style starts the test program afresh for the child, so a processor count already read
    // in this process is not inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The variable is removed first because it would win over the processors. The child then
    // narrows its mask to the first processor it is allowed, which need not be number 0, and
    // reports the comparison through its exit code.
    EXPECT_EXIT(
        {
            unsetenv("TRIMORA_THREADS");
            cpu_set_t mine;
            CPU_ZERO(&mine);
            sched_getaffinity(0, sizeof mine, &mine);
            size_t first = 0;
            while (first < size_t{CPU_SETSIZE} && !CPU_ISSET(first, &mine))
                ++first;
            cpu_set_t one;
            CPU_ZERO(&one);
            CPU_SET(first, &one);
            sched_setaffinity(0, sizeof one, &one);
            std::exit(SlimmingThreadCount() == 1 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace pdfslimtest

namespace itemtest {
namespace {

// Runs the pass through a queue item instead of calling it directly: the suffix goes before the
// extension, so a.pdf gives a.trimmed.pdf, and the source keeps its bytes.
TEST_F(ItemTest, AQueueItemSlimsAPdfBesideTheOriginal)
{
    pdfslimtest::PageLayout layout;
    layout.images = {pdfslimtest::FlateRgbImage(pdfslimtest::Picture(300, 200))};
    const std::string original = pdfslimtest::PagePdf(layout);
    WriteBytes(P("a.pdf"), original);
    UseRules(RuleFields(), RuleFields().Suffix(u".trimmed"));

    ComPtr<ITrimoraItem> item = Item("a.pdf");
    ASSERT_TRUE(item);
    item->Process(&progress_);
    EXPECT_EQ(item->GetStatus(), StatusDone);
    EXPECT_EQ(item->GetResultCode(), S_OK);
    EXPECT_EQ(ReadBytes(P("a.pdf")), original);
    const std::string slimmed = ReadBytes(P("a.trimmed.pdf"));
    EXPECT_LT(slimmed.size(), original.size());
    // The size the item reports must be that of the file on disk.
    EXPECT_EQ(item->GetOutputFileSize(), static_cast<INT64>(slimmed.size()));
    EXPECT_NE(pdfslimtest::ObjectText(slimmed, 5).find("/DCTDecode"), std::string::npos);
}

}  // namespace
}  // namespace itemtest
