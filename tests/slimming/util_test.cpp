/*
 * Exercises the interface that GetTrimoraUtil hands out: slimming one file, filtering paths by a
 * parameter list, archive work, GUID names and memory release. Where a slimming test installs a
 * fake pass, SlimFile runs it in place of the installed one, and the checks cover what happens
 * around the pass: which kind is chosen, where it writes, when the source is replaced and which
 * code comes back. The shared fake notes its arguments in calls_, which the tests read after the
 * call. File tests work in a fresh folder each, and a full listing of that folder shows whether a
 * temporary file was left behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <new>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/foundation/memory_data.h"
#include "engine/slimming/slim_step.h"
#include "platform/utf.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"
#include "trimora/file_name_change.h"
#include "trimora/util.h"

namespace {

ITrimoraUtil& Util() { return *GetTrimoraUtil(); }

// GetSize counts bytes, so half of it is the number of UTF-16 units: a 32-digit GUID name has 64
// bytes. The explicit length means no terminator is needed.
std::u16string TextOf(IMemoryData* data)
{
    return std::u16string(static_cast<const char16_t*>(data->GetConstData()), data->GetSize() / 2);
}

// A target of 0 names no type, which leaves the choice of pass to the source's file name.
TrimoraParam Record(TrimoraDataType target)
{
    TrimoraParam record{};
    record.cbSize = sizeof(TrimoraParam);
    record.ClassName = TrimoraParam_ClassName;
    record.TargetDataType = target;
    return record;
}

// What the slimming step was called with.
struct StepCall {
    // The texts are copies, so a test can still read them after SlimFile has returned and its
    // temporary path is gone.
    std::u16string source;
    std::u16string destination;
    bool givenNewType = false;  // the image pass decides a type, the PDF pass none
    // Kept as an address only; tests compare it to see that the caller's own flag arrived.
    const CancelFlag* cancel = nullptr;
};

// Installs a step for one test and puts the previous one back afterwards.
class ScopedSlimStep {
public:
    // SetSlimStepForTests returns the step it replaces, so a single call both installs the new one
    // and saves what the destructor has to put back.
    explicit ScopedSlimStep(SlimStep step) : previous_(SetSlimStepForTests(std::move(step))) {}
    ~ScopedSlimStep() { SetSlimStepForTests(std::move(previous_)); }
    // A copy would put the previous step back a second time, possibly over one installed since.
    ScopedSlimStep(const ScopedSlimStep&) = delete;
    ScopedSlimStep& operator=(const ScopedSlimStep&) = delete;

private:
    SlimStep previous_;
};

class SlimFileTest : public testsupport::TempFolderTest {
protected:
    // A step that records its call, writes output (when given) to its destination, sets an
    // image's new type to PNG and answers result.
    SlimStep Step(HRESULT result, std::optional<std::string> output)
    {
        // The result and output are captured by value because Step has returned by the time the
        // lambda runs. The captured this ties the step to the fixture, so it must be uninstalled
        // before the test object goes; a ScopedSlimStep local to the test body ensures that.
        return [this, result, output](const char16_t* source, const char16_t* destination, const TrimoraParam*,
                                      TrimoraDataType* newType, const CancelFlag* cancel) {
            calls_.push_back({source, destination, newType != nullptr, cancel});
            // No output leaves the destination untouched, while an empty string creates a file of
            // zero bytes. The in-place cases depend on that difference.
            if (output) {
                std::string bytes;
                EXPECT_TRUE(plat::ToFsBytes(destination, bytes));
                testsupport::WriteBytes(bytes, *output);
            }
            // Set even when the answer is a failure, so that tests can see SlimFile reset the type
            // afterwards.
            if (newType)
                *newType = DataTypePng;
            return result;
        };
    }

    // A set, because directory order is unspecified. The listing does not descend: a subfolder
    // counts as one name and its contents stay unseen.
    std::set<std::string> Names() const
    {
        std::set<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root_))
            names.insert(entry.path().filename().string());
        return names;
    }

    HRESULT Slim(const std::u16string& source, const std::u16string& destination, TrimoraDataType target,
                 TrimoraDataType* newType = nullptr, const CancelFlag* cancel = nullptr)
    {
        const TrimoraParam record = Record(target);
        return Util().SlimFile(source.c_str(), destination.c_str(), &record, newType, cancel);
    }

    // Grows with each call of the fake; a test that slims more than once clears it before looking
    // at index 0 again.
    std::vector<StepCall> calls_;
};

TEST_F(SlimFileTest, ChoosesThePassByTheRecordOrElseTheSourceName)
{
    ScopedSlimStep step(Step(S_OK, "out"));
    testsupport::WriteBytes(P("photo.jpg"), "jpeg");
    testsupport::WriteBytes(P("scan.pdf"), "pdf");
    struct Case {
        const char* source;
        TrimoraDataType target;
        bool imagePass;
    };
    // With target 0 or any-type the name decides: photo.jpg goes to the image pass. With a
    // definite target the name no longer counts, so photo.jpg with the PDF target goes to the PDF
    // pass.
    const Case cases[] = {
        {"photo.jpg", 0, true},
        {"photo.jpg", DataTypeAny, true},
        {"scan.pdf", 0, false},
        {"scan.pdf", DataTypeImageCategory, true},  // the record decides, whatever the name
        {"photo.jpg", DataTypePdf, false},
    };
    for (const Case& c : cases) {
        calls_.clear();
        // A value that no case expects, so the check below proves that SlimFile wrote the result.
        // The PDF pass gets no pointer to write through, and there the caller must still read 0.
        TrimoraDataType newType = 0xDEAD;
        EXPECT_EQ(Slim(W(c.source), W("out.bin"), c.target, &newType), S_OK) << c.source;
        // An assertion that stops the test, because the next lines index calls_[0].
        ASSERT_EQ(calls_.size(), 1u) << c.source;
        EXPECT_EQ(calls_[0].givenNewType, c.imagePass) << c.source;
        // When source and destination are different files, the pass writes straight to the
        // caller's path, with no temporary name in between.
        EXPECT_EQ(calls_[0].destination, W("out.bin")) << c.source;
        EXPECT_EQ(newType, c.imagePass ? DataTypePng : 0u) << c.source;
    }
}

TEST_F(SlimFileTest, TypesOtherThanImageOrPdfReachNoPass)
{
    ScopedSlimStep step(Step(S_OK, "out"));
    testsupport::WriteBytes(P("notes.txt"), "text");
    testsupport::WriteBytes(P("photo.jpg"), "jpeg");
    // The text file fails by its name. The others have a name that would be accepted, but their
    // record asks for a type without a pass, and the record wins.
    const std::pair<const char*, TrimoraDataType> cases[] = {
        {"notes.txt", 0},
        {"photo.jpg", DataTypeFolder},
        {"photo.jpg", DataTypeDocx},
        {"photo.jpg", DataTypeZip},
        {"photo.jpg", DataTypeContainerCategory},
    };
    for (const auto& [source, target] : cases) {
        TrimoraDataType newType = 0xDEAD;
        EXPECT_EQ(Slim(W(source), W("out.bin"), target, &newType), E_FAIL) << source << " " << std::hex << target;
        EXPECT_EQ(newType, 0u);
    }
    EXPECT_TRUE(calls_.empty());
    EXPECT_FALSE(testsupport::Exists(P("out.bin")));
}

TEST_F(SlimFileTest, WithoutAPassImagesAndPdfsFail)
{
    testsupport::WriteBytes(P("photo.jpg"), "jpeg");
    EXPECT_EQ(Slim(W("photo.jpg"), W("out.jpg"), 0), E_FAIL);
    // Only failure is required here, not a particular code, unlike the image calls around it.
    EXPECT_TRUE(FAILED(Slim(W("photo.jpg"), W("out.pdf"), DataTypePdf)));  // not a PDF
    // The in-place form must fail just the same, with the source's bytes intact and no temporary
    // file beside it.
    EXPECT_EQ(Slim(W("photo.jpg"), W("photo.jpg"), 0), E_FAIL);
    EXPECT_EQ(testsupport::ReadBytes(P("photo.jpg")), "jpeg");
    EXPECT_EQ(Names(), std::set<std::string>{"photo.jpg"});
}

TEST_F(SlimFileTest, RefusesMissingArguments)
{
    TrimoraDataType newType = 0xDEAD;
    // A refused call still resets the new type to 0, so the caller never reads a stale value.
    EXPECT_EQ(Util().SlimFile(W("a.jpg").c_str(), W("b.jpg").c_str(), nullptr, &newType, nullptr), E_INVALIDARG);
    EXPECT_EQ(newType, 0u);
    const TrimoraParam record = Record(0);
    EXPECT_EQ(Util().SlimFile(nullptr, W("b.jpg").c_str(), &record, nullptr, nullptr), E_INVALIDARG);
    // An empty destination is refused in the same way as a null pointer.
    EXPECT_EQ(Util().SlimFile(W("a.jpg").c_str(), u"", &record, nullptr, nullptr), E_INVALIDARG);
}

TEST_F(SlimFileTest, HandsTheCancelFlagToThePass)
{
    ScopedSlimStep step(Step(E_ABORT, std::nullopt));
    testsupport::WriteBytes(P("scan.pdf"), "pdf");
    // The flag already holds 1 before the call, yet the pass is still run once, and its E_ABORT is
    // what the caller gets.
    CancelFlag cancel{1};
    EXPECT_EQ(Slim(W("scan.pdf"), W("out.pdf"), 0, nullptr, &cancel), E_ABORT);
    ASSERT_EQ(calls_.size(), 1u);
    // The same address, not a copy, so a change the caller makes during the pass is visible to it.
    EXPECT_EQ(calls_[0].cancel, &cancel);
}

// In place, the pass writes a temporary file beside the source, which replaces the source
// only once the pass has succeeded; the source's permission bits stay.
TEST_F(SlimFileTest, InPlaceReplacesTheSourceOnlyOnSuccess)
{
    ScopedSlimStep step(Step(S_OK, "slim"));
    testsupport::WriteBytes(P("scan.pdf"), "original");
    // An unusual mode on purpose: a newly created file would hardly get 0640 by itself, so finding
    // it afterwards means the bits were carried over.
    ASSERT_EQ(::chmod(P("scan.pdf").c_str(), 0640), 0);

    EXPECT_EQ(Slim(W("scan.pdf"), W("scan.pdf"), 0), S_OK);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_NE(calls_[0].destination, W("scan.pdf"));
    // Searching backwards from position 0 can match only at the start, so this is a prefix test. A
    // temporary file in the same folder can be renamed over the source without crossing
    // filesystems.
    EXPECT_EQ(calls_[0].destination.rfind(plat::FromFsBytes(root_ + "/"), 0), 0u);  // in the same folder
    EXPECT_EQ(testsupport::ReadBytes(P("scan.pdf")), "slim");
    EXPECT_EQ(testsupport::ModeOf(P("scan.pdf")), 0640u);
    EXPECT_EQ(Names(), std::set<std::string>{"scan.pdf"});
}

// A file saved over the source while the pass runs is newer: it is kept, and the call fails.
TEST_F(SlimFileTest, InPlaceKeepsASourceSavedMeanwhile)
{
    testsupport::WriteBytes(P("scan.pdf"), "original");
    const std::string source = P("scan.pdf");
    const std::string saving = P("scan.pdf.saving");
    // Captures source and saving by reference, so both are declared before the step and outlive
    // it.
    ScopedSlimStep step(
        [&](const char16_t*, const char16_t* destination, const TrimoraParam*, TrimoraDataType*, const CancelFlag*) {
            std::string bytes;
            EXPECT_TRUE(plat::ToFsBytes(destination, bytes));
            testsupport::WriteBytes(bytes, "slim");
            testsupport::WriteBytes(saving, "newer");
            // Renaming a finished file over the source gives that path a different inode, as
            // programs that save through a side file do. It happens after the pass has written its
            // output, just before it reports success.
            EXPECT_EQ(::rename(saving.c_str(), source.c_str()), 0);
            return S_OK;
        });
    EXPECT_EQ(Slim(W("scan.pdf"), W("scan.pdf"), 0), TRIMORA_E_ORIGINAL_CHANGED);
    EXPECT_EQ(testsupport::ReadBytes(source), "newer");
    // The unused slim result must be removed too, although the pass itself succeeded.
    EXPECT_EQ(Names(), std::set<std::string>{"scan.pdf"});
}

TEST_F(SlimFileTest, InPlaceByAnotherNameOfTheSameFile)
{
    ScopedSlimStep step(Step(S_OK, "slim"));
    // The folder has to exist, or the path through sub/.. would not resolve to the source.
    ASSERT_TRUE(std::filesystem::create_directory(P("sub")));
    testsupport::WriteBytes(P("scan.pdf"), "original");

    EXPECT_EQ(Slim(W("scan.pdf"), W("sub/../scan.pdf"), 0), S_OK);
    ASSERT_EQ(calls_.size(), 1u);
    // Comparing the two path texts would miss that they name one file, and the pass would then
    // write over the source while reading it.
    EXPECT_NE(calls_[0].destination, W("sub/../scan.pdf"));
    EXPECT_EQ(testsupport::ReadBytes(P("scan.pdf")), "slim");
    EXPECT_EQ(Names(), (std::set<std::string>{"scan.pdf", "sub"}));

    // A hard link is the same file: the result is published under the link's name, and the
    // other name keeps the old content.
    calls_.clear();
    testsupport::WriteBytes(P("photo.png"), "original");
    ASSERT_EQ(::link(P("photo.png").c_str(), P("alias.png").c_str()), 0);
    EXPECT_EQ(Slim(W("photo.png"), W("alias.png"), 0), S_OK);
    ASSERT_EQ(calls_.size(), 1u);
    EXPECT_NE(calls_[0].destination, W("alias.png"));
    EXPECT_EQ(testsupport::ReadBytes(P("alias.png")), "slim");
    // Replacing the entry alias.png leaves the shared inode alone. Writing into the file instead
    // would have changed photo.png as well.
    EXPECT_EQ(testsupport::ReadBytes(P("photo.png")), "original");
    EXPECT_EQ(Names(), (std::set<std::string>{"alias.png", "photo.png", "scan.pdf", "sub"}));
}

TEST_F(SlimFileTest, InPlaceKeepsTheSourceWhenThereIsNoResult)
{
    struct Case {
        const char* what;
        HRESULT passResult;
        std::optional<std::string> output;
        HRESULT expected;
    };
    // The failed pass leaves partial output that has to be cleaned up, and the cancelled one
    // leaves none. In the last row the pass reports S_OK but wrote zero bytes, which SlimFile
    // turns into E_FAIL rather than emptying the source.
    const Case cases[] = {
        {"failed pass", E_FAIL, "partial", E_FAIL},
        {"cancelled pass", E_ABORT, std::nullopt, E_ABORT},
        {"nothing to do", TRIMORA_S_NOT_PROCESSED, std::nullopt, TRIMORA_S_NOT_PROCESSED},
        {"empty result", S_OK, "", E_FAIL},
    };
    testsupport::WriteBytes(P("photo.jpg"), "original");
    for (const Case& c : cases) {
        // Made inside the loop, so each case's step is taken out before the next one goes in.
        ScopedSlimStep step(Step(c.passResult, c.output));
        TrimoraDataType newType = 0xDEAD;
        EXPECT_EQ(Slim(W("photo.jpg"), W("photo.jpg"), 0, &newType), c.expected) << c.what;
        // The fake sets PNG in each case; a failing call must hide that and report 0.
        if (FAILED(c.expected)) {
            EXPECT_EQ(newType, 0u) << c.what;
        }
        EXPECT_EQ(testsupport::ReadBytes(P("photo.jpg")), "original") << c.what;
        EXPECT_EQ(Names(), std::set<std::string>{"photo.jpg"}) << c.what;
    }
}

TEST_F(SlimFileTest, AThrowingPassIsAFailure)
{
    // The return type is spelled out because a lambda that only throws would be deduced to return
    // void, which does not fit a step that answers an HRESULT.
    ScopedSlimStep step([](const char16_t*, const char16_t*, const TrimoraParam*, TrimoraDataType*,
                           const CancelFlag*) -> HRESULT { throw std::bad_alloc(); });
    testsupport::WriteBytes(P("scan.pdf"), "original");
    EXPECT_EQ(Slim(W("scan.pdf"), W("scan.pdf"), 0), E_FAIL);
    // Repeated with a separate destination, since the exception must be turned into a code on both
    // routes.
    EXPECT_EQ(Slim(W("scan.pdf"), W("out.pdf"), 0), E_FAIL);
    EXPECT_EQ(testsupport::ReadBytes(P("scan.pdf")), "original");
    EXPECT_EQ(Names(), std::set<std::string>{"scan.pdf"});
}

TEST_F(SlimFileTest, InPlaceOnAReadOnlySourceIsAccessDenied)
{
    ScopedSlimStep step(Step(S_OK, "slim"));
    testsupport::WriteBytes(P("scan.pdf"), "original");
    // Renaming over a file needs write permission on the folder, not on the file, so the read-only
    // mode would not stop a replacement by itself; SlimFile has to refuse it.
    ASSERT_EQ(::chmod(P("scan.pdf").c_str(), 0444), 0);
    EXPECT_EQ(Slim(W("scan.pdf"), W("scan.pdf"), 0), E_ACCESSDENIED);
    EXPECT_EQ(testsupport::ReadBytes(P("scan.pdf")), "original");
    EXPECT_EQ(Names(), std::set<std::string>{"scan.pdf"});
}

TEST(TrimoraUtil, ReservedAndFreeMemory)
{
    // Starts as a non-null pointer, so the later check shows that the call cleared it.
    void* out = &out;
    EXPECT_EQ(Util().Reserved(&out, 1, 2, 3), S_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Util().Reserved(nullptr, 0, 0, 0), S_OK);
    // The block comes from malloc, so FreeMemory must release it with the matching free; null is
    // accepted as well.
    Util().FreeMemory(std::malloc(16));
    Util().FreeMemory(nullptr);
}

TEST(TrimoraUtil, SpecialPaths)
{
    EXPECT_EQ(std::u16string(Util().GetDeleteUrl()), u"filenamechange://delete");
    EXPECT_EQ(std::u16string(Util().GetRecycleUrl()), u"filenamechange://recycle");
}

TEST(TrimoraUtil, GuidNames)
{
    // Each field has its own digits, so a swapped byte order would show. The name is the fields in
    // order, most significant digit first, in lower case and without braces or dashes.
    const GUID guid{0x01234567, 0x89ab, 0xcdef, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77}};
    ComPtr<IMemoryData> name;
    GUID copied{};
    ASSERT_EQ(Util().GuidToName(&guid, name.Put(), 0, &copied), S_OK);
    EXPECT_EQ(TextOf(name.Get()), u"0123456789abcdef0011223344556677");
    EXPECT_EQ(copied, guid);

    ComPtr<IMemoryData> first;
    ComPtr<IMemoryData> second;
    GUID made{};
    // Without an input GUID a new one is made, and the last argument receives it.
    ASSERT_EQ(Util().GuidToName(nullptr, first.Put(), 0, &made), S_OK);
    ASSERT_EQ(Util().GuidToName(nullptr, second.Put(), 0, nullptr), S_OK);
    const std::u16string a = TextOf(first.Get());
    // Sixteen bytes at two digits each.
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of(u"0123456789abcdef"), std::u16string::npos);
    EXPECT_NE(a, TextOf(second.Get()));
    ComPtr<IMemoryData> again;
    // Naming the returned GUID again must give the same text, which proves that made is the one
    // behind the first name.
    ASSERT_EQ(Util().GuidToName(&made, again.Put(), 0, nullptr), S_OK);
    EXPECT_EQ(TextOf(again.Get()), a);

    EXPECT_EQ(Util().CreateGuid(nullptr), E_INVALIDARG);
}

class FilterPathsTest : public ::testing::Test {
protected:
    // Inserting at -1 appends, so the collection keeps the order of the list, which the
    // comparisons rely on.
    ComPtr<IMemoryDataCollection> Paths(std::initializer_list<const char16_t*> paths)
    {
        ComPtr<IMemoryDataCollection> collection = NewMemoryDataCollection();
        for (const char16_t* path : paths) {
            ComPtr<IMemoryPartData> text = MemoryPartDataFromWide(path, kWholeText);
            collection->Insert(text.Get(), -1, 0, nullptr);
        }
        return collection;
    }
    ComPtr<ITrimoraParams> List(std::initializer_list<TrimoraDataType> targets)
    {
        ComPtr<ITrimoraParams> list;
        // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns void.
        EXPECT_EQ(CreateTrimoraParams(list.Put(), nullptr), S_OK);
        for (TrimoraDataType target : targets) {
            const TrimoraParam record = Record(target);
            EXPECT_EQ(list->AddNew(&record, nullptr), S_OK);
        }
        return list;
    }
    static std::vector<std::u16string> Texts(IMemoryDataCollection* paths)
    {
        std::vector<std::u16string> texts;
        for (int32_t i = 0; i < paths->GetCount(); ++i)
            texts.push_back(TextOf(paths->GetItem(i)));
        return texts;
    }
};

TEST_F(FilterPathsTest, KeepsThePathsTheListHasAParameterFor)
{
    // Filtering edits this collection in place: of five paths the PDF and the PNG go, and the
    // three left keep their order. The upper-case .JPEG counts as the same type as .jpg.
    ComPtr<IMemoryDataCollection> paths = Paths({u"/a/1.jpg", u"/a/2.pdf", u"/a/3.JPEG", u"/a/4.png", u"/a/5.jpg"});
    ASSERT_EQ(Util().FilterPathsByParams(paths.Get(), List({DataTypeJpeg}).Get()), S_OK);
    EXPECT_EQ(Texts(paths.Get()), (std::vector<std::u16string>{u"/a/1.jpg", u"/a/3.JPEG", u"/a/5.jpg"}));
}

// The quality carrier (target type 0) keeps no path of an unsupported type; an any-type
// parameter keeps every path.
TEST_F(FilterPathsTest, UnsupportedTypesStayOnlyForAnAnyTypeParameter)
{
    // The text file has no supported type, so a match of its type against the carrier's 0 must not
    // keep it.
    ComPtr<IMemoryDataCollection> paths = Paths({u"/a/notes.txt", u"/a/1.jpg"});
    ASSERT_EQ(Util().FilterPathsByParams(paths.Get(), List({0, DataTypeJpeg}).Get()), S_OK);
    EXPECT_EQ(Texts(paths.Get()), std::vector<std::u16string>{u"/a/1.jpg"});

    paths = Paths({u"/a/notes.txt", u"/a/2.pdf"});
    ASSERT_EQ(Util().FilterPathsByParams(paths.Get(), List({DataTypeJpeg, DataTypeAny}).Get()), S_OK);
    EXPECT_EQ(Texts(paths.Get()), (std::vector<std::u16string>{u"/a/notes.txt", u"/a/2.pdf"}));

    EXPECT_EQ(Util().FilterPathsByParams(nullptr, List({}).Get()), E_INVALIDARG);
    EXPECT_EQ(Util().FilterPathsByParams(paths.Get(), nullptr), E_INVALIDARG);
}

class ArchiveOperationsTest : public testsupport::TempFolderTest {};

// The utility's three archive operations over the engine's writer and reader; a failed
// extraction hands out no folder and leaves none behind.
TEST_F(ArchiveOperationsTest, PackUnpackAndWorkFolders)
{
    // Saved before TMPDIR is changed below, so the old value returns even if an assertion ends the
    // test early.
    testsupport::SavedEnv savedTemp("TMPDIR");
    // A temporary folder of its own, so the last check can demand that it is empty.
    ASSERT_TRUE(std::filesystem::create_directory(P("tmp")));
    ASSERT_TRUE(std::filesystem::create_directories(P("tree/sub")));
    ::setenv("TMPDIR", P("tmp").c_str(), 1);
    testsupport::WriteBytes(P("tree/a.txt"), "a");
    testsupport::WriteBytes(P("tree/sub/b.txt"), "b");
    const TrimoraParam record = Record(0);

    ASSERT_EQ(Util().CompressFolder(W("tree").c_str(), W("out.zip").c_str(), &record, nullptr), S_OK);
    // Neither x nor x/y exists beforehand. The archive stores paths relative to the packed folder,
    // so the file comes out as x/y/sub/b.txt without a tree level.
    ASSERT_EQ(Util().ExtractArchive(W("out.zip").c_str(), W("x").c_str(), u"y", nullptr), S_OK);
    EXPECT_EQ(testsupport::ReadBytes(P("x/y/sub/b.txt")), "b");

    IMemoryData* folder = nullptr;
    ASSERT_EQ(Util().MakeTempPath(W("out.zip").c_str(), &folder, nullptr), S_OK);
    ASSERT_NE(folder, nullptr);
    // Copied up to the terminator before Release, after which the text may be gone.
    const std::u16string path(static_cast<const char16_t*>(folder->GetConstData()));
    folder->Release();
    std::string bytes;
    ASSERT_TRUE(plat::ToFsBytes(path, bytes));
    EXPECT_EQ(path.rfind(W("tmp/.trimora-"), 0), 0u);
    // Only the owner may enter the folder that holds the extracted files.
    EXPECT_EQ(testsupport::ModeOf(bytes), 0700u);
    EXPECT_EQ(testsupport::ReadBytes(bytes + "/a.txt"), "a");
    // Removing the extracted folder is left to the caller, and the emptiness check at the end
    // needs it gone.
    std::filesystem::remove_all(bytes);

    // Begins with the signature of a ZIP entry, so it looks like an archive at first and fails on
    // what follows.
    testsupport::WriteBytes(P("broken.zip"), "PK\x03\x04 not an archive");
    // A bogus non-null pointer that must never be followed; it shows that a failed call overwrites
    // the result with null.
    folder = reinterpret_cast<IMemoryData*>(1);
    EXPECT_EQ(Util().MakeTempPath(W("broken.zip").c_str(), &folder, nullptr), TRIMORA_E_ARCHIVE_DAMAGED);
    EXPECT_EQ(folder, nullptr);
    EXPECT_TRUE(std::filesystem::is_empty(P("tmp")));
}

}  // namespace
