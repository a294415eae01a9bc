// Plain folders as queue items: their files slim one by one as children, mirrored into an
// output folder down to the listing depth; the folder itself is deleted only when every file
// it holds has an output elsewhere, and no child replaces another file of the same run.
#include <sys/stat.h>

#include "slimming/folder_fixture.h"
#include "slimming/support/xml_support.h"
#include "support/case_name.h"
#include "trimora/queue.h"

namespace foldertest {
namespace {

// Runs a folder through the queue on a real directory tree and compares the files, status, result
// code and events that follow. The fixture builds an input tree without files; each test adds its
// own, sets naming rules on the shared queue_, wraps in/ as a folder item and calls Process. Rules
// come in pairs, the first for what becomes of the original and the second for the new name, and
// the folder has its own pair apart from the one for its files. Parameterised suites vary depth,
// deletion and refusal; the last test sends a folder through XML.
class PlainFolderTest : public FolderTest {
protected:
    void SetUp() override
    {
        FolderTest::SetUp();
        // mkdir makes one level at a time, so parents come first. Three levels let depths 0, 1 and
        // -1 each give a different list, and the refusal test expects exactly these sub-folders.
        ASSERT_EQ(::mkdir(P("in").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(P("in/sub").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(P("in/sub/deeper").c_str(), 0755), 0);
    }

    // Folders mirror into out/: the folder's own rule names out/in, its files keep their
    // originals and take their new type's extension.
    void MirrorInto(const std::string& out, RuleFields folderOriginal = {})
    {
        GiveFoldersFolderOutput();
        // folderOriginal reaches the folder's pair alone. The files' pair below has an empty
        // original rule, so even with a delete rule here the files keep their originals, and in/
        // can disappear only through the folder's own deletion.
        queue_->SetFolderNameChanges(MakePair(folderOriginal, RuleFields().Path(W(out)).Overwrite()).Get());
        queue_->SetFolderFileNameChanges(MakePair({}, RuleFields().Ext(1)).Get());
    }
};

// The outputs are paths below out/in, compared as an ordered list, so a new case must name them in
// the order TreeOf gives.
struct DepthCase {
    const char* name;
    int32_t depth;
    std::vector<std::string> outputs;
};

class FolderDepthTest : public PlainFolderTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(FolderDepthTest, MirrorsTheTreeDownToTheDepth)
{
    const std::string photo = PhotoPng();
    WriteBytes(P("in/a.png"), photo);
    // A file of no slimmed type neither fails the run nor appears in the output; the folder still
    // ends as StatusDone.
    WriteBytes(P("in/notes.txt"), "not an image");
    WriteBytes(P("in/sub/b.png"), photo);
    WriteBytes(P("in/sub/deeper/c.png"), photo);
    MirrorInto("out");
    const ComPtr<ITrimoraFolder> folder = Folder("in");
    folder->SetSubFolderDepth(GetParam().depth);

    ASSERT_TRUE(SUCCEEDED(folder->Process(nullptr)));

    EXPECT_EQ(folder->GetStatus(), StatusDone);
    std::vector<std::string> outputs;
    // TreeOf lists folders too, with a trailing slash. They are dropped so that the comparison is
    // about files: at depth 1, sub/b.jpg stays and sub/ goes.
    for (const std::string& name : TreeOf(P("out/in")))
        if (name.back() != '/')
            outputs.push_back(name);
    EXPECT_EQ(outputs, GetParam().outputs);
    for (const std::string& name : outputs)
        EXPECT_TRUE(DecodesAsJpeg(ReadBytes(P("out/in/" + name)))) << name;
    EXPECT_EQ(ReadBytes(P("in/a.png")), photo);  // the originals' rule keeps them
    EXPECT_EQ(ReadBytes(P("in/notes.txt")), "not an image");
}

INSTANTIATE_TEST_SUITE_P(Depths, FolderDepthTest,
                         ::testing::Values(DepthCase{"own_files_only", 0, {"a.jpg"}},
                                           DepthCase{"one_level_down", 1, {"a.jpg", "sub/b.jpg"}},
                                           DepthCase{"whole_tree", -1, {"a.jpg", "sub/b.jpg", "sub/deeper/c.jpg"}}),
                         testsupport::NamedByField{});

TEST_F(PlainFolderTest, ReportsItsRunBetweenItsOwnBeginAndEnd)
{
    WriteBytes(P("in/a.png"), PhotoPng());
    WriteBytes(P("in/b.png"), PhotoPng(90, 60));
    MirrorInto("out");
    const ComPtr<ITrimoraFolder> folder = Folder("in");
    QueueProgress progress{0, 1};

    ASSERT_TRUE(SUCCEEDED(folder->Process(&progress)));

    // The first event comes from adding the folder to the queue, before Process. Both children are
    // then added before either is worked on, and the pair of codes that follows appears once for
    // each file, in between the folder's begin and done events.
    const std::vector<DWORD> expected = {
        EventItemAdded, EventFolderBegin, EventItemsCleared, EventItemAdded, EventItemAdded, 0x10A0, 0x10A1,
        0x10A0,         0x10A1,           EventFolderDone};
    EXPECT_EQ(Codes(), expected);
    // The run starts with a total of 1, the folder itself, and two files make it 3. The current
    // count ends at 2: Process counts the children and does not add a step for the folder.
    EXPECT_EQ(progress.total, 3);  // the folder's two files joined the run
    EXPECT_EQ(progress.current, 2);
    EXPECT_EQ(folder->GetInnerQueue()->GetCount(), 2);
}

// SetUp's nested sub-folders are still there, so empty means without files, not without entries.
TEST_F(PlainFolderTest, EmptyFolderIsAlreadySlim)
{
    MirrorInto("out");
    const ComPtr<ITrimoraFolder> folder = Folder("in");

    EXPECT_EQ(folder->Process(nullptr), TRIMORA_S_NOT_PROCESSED);
    EXPECT_EQ(folder->GetStatus(), StatusAlreadySlimmed);
    EXPECT_EQ(folder->GetResultCode(), TRIMORA_S_NOT_PROCESSED);
}

// Each case includes a good a.png, so the run always has one output and the other files decide
// whether in/ may go.
struct DeleteCase {
    const char* name;
    std::vector<std::string> files;  // below in/
    bool deleted;
};

void PrintTo(const DeleteCase& c, std::ostream* out) { *out << c.name; }

class FolderDeleteTest : public PlainFolderTest, public ::testing::WithParamInterface<DeleteCase> {};

// Deleting the original folder would lose every file that has no copy in the output.
TEST_P(FolderDeleteTest, OriginalGoesOnlyWhenEveryFileHasAnOutput)
{
    for (const std::string& file : GetParam().files)
        WriteBytes(P("in/" + file), file.ends_with(".png") && file != "broken.png" ? PhotoPng() : "text");
    MirrorInto("out", RuleFields().Path(u"filenamechange://delete"));
    const ComPtr<ITrimoraFolder> folder = Folder("in");

    const HRESULT hr = folder->Process(nullptr);

    EXPECT_EQ(folder->GetStatus(), StatusDone);
    EXPECT_EQ(Exists(P("in")), !GetParam().deleted);
    // Keeping the folder despite its delete rule is no failure: the status is StatusDone either
    // way, and S_FALSE is what tells the caller that the original stayed.
    EXPECT_EQ(hr, GetParam().deleted ? S_OK : S_FALSE);
    EXPECT_TRUE(Exists(P("out/in/a.jpg")));
}

// The last case sets no depth, so sub/b.png is not listed and gets no output. The check must
// therefore look at what the folder holds, not just at its children, or b.png would be lost.
INSTANTIATE_TEST_SUITE_P(Trees, FolderDeleteTest,
                         ::testing::Values(DeleteCase{"every file slimmed", {"a.png"}, true},
                                           DeleteCase{"a file of no slimmed type", {"a.png", "notes.txt"}, false},
                                           DeleteCase{"a file that failed", {"a.png", "broken.png"}, false},
                                           DeleteCase{"a file below the listing depth", {"a.png", "sub/b.png"}, false}),
                         testsupport::NamedByField{});

// Without a folder output the files slim in place: nothing of them exists outside the folder.
TEST_F(PlainFolderTest, FilesSlimmedInPlaceKeepTheirFolder)
{
    WriteBytes(P("in/a.png"), PhotoPng());
    // The rule naming out/ is set, but GiveFoldersFolderOutput is not called, so a.jpg lands
    // inside in/. Obeying the delete rule would then destroy the sole result.
    queue_->SetFolderNameChanges(
        MakePair(RuleFields().Path(u"filenamechange://delete"), RuleFields().Path(W("out")).Overwrite()).Get());
    const ComPtr<ITrimoraFolder> folder = Folder("in");

    EXPECT_EQ(folder->Process(nullptr), S_FALSE);

    EXPECT_EQ(folder->GetStatus(), StatusDone);
    EXPECT_TRUE(DecodesAsJpeg(ReadBytes(P("in/a.jpg"))));
    EXPECT_FALSE(Exists(P("in/a.png")));  // the archive rules' original rule, in place
}

TEST_F(PlainFolderTest, NoFileReplacesAnotherFileOfTheRun)
{
    WriteBytes(P("in/a.png"), PhotoPng());
    img::JpegEncodeOptions best;
    best.quality = 100;
    WriteBytes(P("in/xa.jpg"), imagefiles::AsText(imagefiles::Jpeg(imagefiles::Photo({100, 80}), best)));
    const std::string kept = ReadBytes(P("in/xa.jpg"));
    GiveFoldersFolderOutput();
    // With no path in the rule the output folder is in/ itself, which exists; without Overwrite
    // that is a taken name, as in the last refusal case.
    queue_->SetFolderNameChanges(MakePair({}, RuleFields().Overwrite()).Get());
    // A rule that may replace files: a.png would become xa.jpg.
    queue_->SetFolderFileNameChanges(MakePair({}, RuleFields().Prefix(u"x").Ext(1).Overwrite()).Get());
    const ComPtr<ITrimoraFolder> folder = Folder("in");

    ASSERT_TRUE(SUCCEEDED(folder->Process(nullptr)));

    ITrimoraItem* a = Child(folder.Get(), "a.png");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->GetStatus(), StatusFailed);
    // Overwrite does not extend to files of the same run. The clash fails this child alone, while
    // the folder's Process succeeds and xa.jpg, under the same rule, becomes xxa.jpg.
    EXPECT_EQ(a->GetResultCode(), TRIMORA_E_NO_OVERWRITE);
    EXPECT_EQ(ReadBytes(P("in/xa.jpg")), kept);
    EXPECT_TRUE(Exists(P("in/xxa.jpg")));  // the other file slimmed as usual
}

struct RefusalCase {
    const char* name;
    TrimoraDataType folderOutput;  // the folder record's new type; 0: no folder record
    bool withoutList;
    bool outputTaken;
    DWORD status;
    HRESULT result;
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class FolderRefusalTest : public PlainFolderTest, public ::testing::WithParamInterface<RefusalCase> {};

// Refused before anything is listed: the item events alone, nothing touched.
TEST_P(FolderRefusalTest, RefusesBeforeTouchingAnything)
{
    const RefusalCase& c = GetParam();
    WriteBytes(P("in/a.png"), PhotoPng());
    if (c.folderOutput)
        SetRecord(DataTypeFolder, 0, c.folderOutput);
    if (c.withoutList)
        queue_->SetTrimoraParams(nullptr);
    // No Overwrite here, unlike MirrorInto, so an existing out/in is enough to refuse the run.
    queue_->SetFolderNameChanges(MakePair({}, RuleFields().Path(W("out"))).Get());
    if (c.outputTaken) {
        ASSERT_EQ(::mkdir(P("out").c_str(), 0755), 0);
        ASSERT_EQ(::mkdir(P("out/in").c_str(), 0755), 0);
    }
    const ComPtr<ITrimoraFolder> folder = Folder("in");

    EXPECT_EQ(folder->Process(nullptr), c.result);

    EXPECT_EQ(folder->GetStatus(), c.status);
    // A normal run reports EventFolderBegin and EventItemsCleared; their absence shows that the
    // refusal came before the listing.
    EXPECT_EQ(Codes(), (std::vector<DWORD>{EventItemAdded, EventItemStatus, EventItemDone}));
    EXPECT_EQ(TreeOf(P("in")), (std::vector<std::string>{"a.png", "sub/", "sub/deeper/"}));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderRefusalTest,
    ::testing::Values(RefusalCase{"no parameter list", DataTypeFolder, true, false, StatusFailed, E_FAIL},
                      RefusalCase{"packed into a zip", DataTypeZip, false, false, StatusFailed, E_FAIL},
                      RefusalCase{"output folder taken", DataTypeFolder, false, true, StatusFailed,
                                  TRIMORA_E_NO_OVERWRITE}),
    testsupport::NamedByField{});

TEST_F(PlainFolderTest, SavedAndLoadedAsAFolderItem)
{
    WriteBytes(P("in/a.png"), PhotoPng());
    const ComPtr<ITrimoraFolder> folder = Folder("in");
    const testsupport::SavedDocument saved = testsupport::SaveAndReparse(queue_.Get());
    ASSERT_EQ(saved.result, S_OK);
    xmlNode* queueElement = xmlFirstElementChild(saved.Root());
    ASSERT_NE(queueElement, nullptr);
    xmlNode* items = nullptr;
    // The queue element may hold other children, text nodes among them, so QueueItems is looked up
    // by type and name, not taken as the first child.
    for (xmlNode* child = queueElement->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && xmlStrcmp(child->name, testsupport::XmlText("QueueItems")) == 0)
            items = child;
    ASSERT_NE(items, nullptr);
    xmlNode* element = xmlFirstElementChild(items);
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(reinterpret_cast<const char*>(element->name), "TrimoraFolder");
    EXPECT_EQ(testsupport::Attribute(element, "ClassName"), "TrimoraFolder");

    ComPtr<ITrimoraQueue> loaded;
    ASSERT_EQ(CreateTrimoraQueue(loaded.Put()), S_OK);
    ASSERT_EQ(testsupport::XmlOf(loaded.Get())->LoadFromNode(queueElement, 0), S_OK);
    ASSERT_EQ(loaded->GetCount(), 1);
    ComPtr<ITrimoraFolder> back;
    // The cast proves that loading made a folder item; a plain item would not offer this
    // interface.
    ASSERT_EQ(ComPtr<ITrimoraItem>(loaded->GetItem(0)).As(back), S_OK);
    EXPECT_EQ(back->GetOriginalFileName(), W("in"));
    EXPECT_EQ(back->GetDataType(), DataTypeFolder);
    EXPECT_NE(back->GetInnerQueue(), nullptr);

    // Processed once loaded, it behaves like one made from its path.
    MirrorInto("out");
    // MirrorInto set its rules on queue_, not on the loaded queue. Making queue_ the owner puts
    // the item under those rules, which is why the output is expected in out/in.
    back->SetOwner(queue_.Get());
    EXPECT_TRUE(SUCCEEDED(back->Process(nullptr)));
    EXPECT_TRUE(DecodesAsJpeg(ReadBytes(P("out/in/a.jpg"))));
}

}  // namespace
}  // namespace foldertest
