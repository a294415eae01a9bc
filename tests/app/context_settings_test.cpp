/*
 * Exercises the settings file from first start to failed save, against real contexts and real
 * files in a private home. Contexts are filled, saved with SaveSettings and loaded into a second
 * context, or given hand-written XML, and the tests then look at queue items, quality records and
 * switches. Loading only reports that the queue should start; AppStartup starts it later, once a
 * view is attached. The call order OpenContext, AttachView, StartQueueIfRequested is therefore
 * part of what is tested.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/app_context.h"
#include "app/core/app_startup.h"
#include "app/core/settings_file.h"
#include "app_fixture.h"

using namespace trimora_app;

namespace {

ComPtr<ITrimoraParams> FileList(ITrimoraQueue* queue)
{
    ComPtr<ITrimoraParams> list;
    queue->GetFileParams(list.Put(), nullptr, nullptr);
    return list;
}

// Looks at the first record alone. The argument must not be null, so the type looked up has to be
// in the list.
DWORD QualityOf(ITrimoraParam* param) { return param->GetRecord(0)->NewQuality; }

class SettingsFileTest : public PrivateHomeTest {
protected:
    // Lies under the XDG_CONFIG_HOME that the fixture sets; the first test checks that the
    // program's default path is the same.
    std::string SettingsPath() const { return (root / "config/PdfTrimora/TrimoraSettings.xml").string(); }
    void WriteSettings(const std::string& text)
    {
        std::filesystem::create_directories(root / "config/PdfTrimora");
        std::ofstream(SettingsPath()) << text;
    }
    // The names in the settings file's folder, sorted.
    std::vector<std::string> FolderEntries() const
    {
        // A directory iterator gives no particular order, so the names are sorted before they are
        // compared.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(root / "config/PdfTrimora"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
};

// While it lives, this process cannot make a file larger than bytes: a write past it fails with
// EFBIG (the signal it would raise is ignored), for the superuser too.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        // Ignored before the limit drops, because the default action of SIGXFSZ ends the process.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. An unprivileged process cannot raise its hard limit
        // again, so lowering that one could not be undone.
        const struct rlimit limit = {.rlim_cur = bytes, .rlim_max = m_saved.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    // A copy would restore the limit and the handler a second time, possibly in the middle of
    // another guard's life.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        // Restored after the limit, so the signal stays ignored for as long as the small limit
        // applies.
        std::signal(SIGXFSZ, m_handler);
    }

private:
    struct rlimit m_saved {};
    void (*m_handler)(int) = nullptr;
};

}  // namespace

TEST_F(SettingsFileTest, FirstStartAppliesQuality35ToImageAndPdfRecordsOnly)
{
    AppContext context;
    AppStartup startup(context);
    ASSERT_EQ(startup.OpenContext(DefaultSettingsFilePath()), S_OK);
    EXPECT_EQ(DefaultSettingsFilePath(), SettingsPath());
    // A fresh home has no settings file, so the load fails while OpenContext still succeeds with
    // the defaults.
    EXPECT_TRUE(FAILED(startup.LoadResult().result));
    EXPECT_EQ(context.GetCurrentQuality(), 35);
    ComPtr<ITrimoraParams> list = FileList(context.Queue());
    ASSERT_EQ(list->GetCount(), 10);
    EXPECT_EQ(list->GetItem(9)->GetRecord(0)->TargetDataType, 0u) << "the carrier goes last";
    for (ITrimoraParams* l : {list.Get(), context.AllConversions()})
        for (int32_t i = 0; i < l->GetCount(); ++i) {
            const TrimoraParam* r = l->GetItem(i)->GetRecord(0);
            // A record counts as a container by a bit in its new type or by its target type. Those
            // must keep quality 0; the others must carry 35, in the queue's file list and in the
            // list of all conversions.
            const bool container = (r->NewDataType & 0x40000) != 0 || IsContainerDataType(r->TargetDataType);
            EXPECT_EQ(r->NewQuality, container ? 0u : 35u) << std::hex << r->TargetDataType;
        }
    context.Shutdown();
}

TEST_F(SettingsFileTest, QualityStepKeepsContainerRecordsAndReplacesTheOthers)
{
    AppContext context;
    ASSERT_EQ(context.Initialize(), S_OK);
    ComPtr<ITrimoraParams> before = FileList(context.Queue());
    ASSERT_EQ(context.ApplyQuality(80), S_OK);
    ComPtr<ITrimoraParams> after = FileList(context.Queue());
    EXPECT_EQ(context.GetCurrentQuality(), 80);
    // Compares addresses: the folder entry must be the very same object, while the JPEG entry must
    // be a new one and not the old one edited in place. The earlier list is held throughout so
    // that the old entries can still be compared.
    EXPECT_EQ(after->FindByType(DataTypeFolder, false), before->FindByType(DataTypeFolder, false));
    EXPECT_NE(after->FindByType(DataTypeJpeg, false), before->FindByType(DataTypeJpeg, false));
    EXPECT_EQ(QualityOf(after->FindByType(DataTypeJpeg, false)), 80u);
    EXPECT_EQ(QualityOf(context.AllConversions()->FindByType(DataTypePdf, false)), 80u);

    // With nothing but a container in the list there is nothing to requalify: the call returns 0
    // and leaves the output pointer empty.
    ComPtr<ITrimoraParams> containers;
    CreateTrimoraParams(containers.Put(), before->FindByType(DataTypeZip, false));
    ComPtr<ITrimoraParams> out;
    EXPECT_EQ(RequalifyParams(containers.Get(), 50, out), 0);
    EXPECT_FALSE(out);
}

TEST_F(SettingsFileTest, ReadyAndFailedItemsAndUnfinishedOnesComeBackAsSaved)
{
    AppContext context;
    ASSERT_EQ(context.Initialize(), S_OK);
    context.SetAutoQueue(true);
    // Files f0 to f5 take these statuses in order. The finished ones, f1 and f4, are not expected
    // back; f3 and f5 were interrupted by the save and return as ready, which leaves f0, f2, f3
    // and f5.
    const DWORD statuses[] = {StatusReady,      StatusDone,           StatusFailed,
                              StatusProcessing, StatusAlreadySlimmed, StatusStopping};
    int n = 0;
    for (DWORD status : statuses) {
        ComPtr<ITrimoraItem> item;
        ASSERT_EQ(context.Queue()->CreateItemForPath(item.Put(), Text(File("f" + std::to_string(n++) + ".jpg")).c_str(),
                                                     nullptr, -1),
                  S_OK);
        item->SetStatus(status);
        context.Queue()->Insert(item.Get(), -1, 0, nullptr);
    }
    ASSERT_EQ(SaveSettings(context, SettingsPath()), S_OK);
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"TrimoraSettings.xml"}) << "no temporary file is left";

    // A second context starts without items, so whatever it holds after the load came from the
    // file.
    AppContext loaded;
    ASSERT_EQ(loaded.Initialize(), S_OK);
    const SettingsLoadResult result = LoadSettings(loaded, SettingsPath());
    EXPECT_EQ(result.result, S_OK);
    EXPECT_TRUE(result.startQueue);
    EXPECT_FALSE(loaded.Queue()->IsRunning()) << "the queue starts only once the view listens";
    // ASSERT stops the test on a wrong count, before the loop asks for items by index.
    ASSERT_EQ(loaded.Queue()->GetCount(), 4);
    const DWORD expected[] = {StatusReady, StatusFailed, StatusReady, StatusReady};
    const char* names[] = {"f0.jpg", "f2.jpg", "f3.jpg", "f5.jpg"};
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(loaded.Queue()->GetItem(i)->GetStatus(), expected[i]) << i;
        EXPECT_EQ(loaded.Queue()->GetItem(i)->GetOriginalFileName(), Text(root / "files" / names[i]));
    }
}

TEST_F(SettingsFileTest, FilesThatDoNotLoadLeaveTheDefaultsAndTheSwitches)
{
    struct Case {
        const char* what;
        std::string text;
        HRESULT expected;
        bool autoQueue;
    };
    // The second case sets IsAutoQueue but has no queue element, so the switch must stay off: a
    // failed load applies nothing. The third loads although its root has another name, and "Yes"
    // counts as on. The last must fail as a whole and not load with the entity left out.
    const Case cases[] = {
        {"broken XML", "<TrimoraSettings><Environment IsAutoQueue=\"true\"", E_FAIL, false},
        {"no queue element", "<TrimoraSettings><Environment IsAutoQueue=\"true\"/></TrimoraSettings>",
         TRIMORA_E_NOT_FOUND, false},
        {"other root name",
         "<Other><Environment IsAutoQueue=\"Yes\" IsAutoProperty=\"t\"/><TrimoraQueue "
         "ClassName=\"TrimoraQueue\"/></Other>",
         S_OK, true},
        {"queue without Environment", "<TrimoraSettings><TrimoraQueue ClassName=\"TrimoraQueue\"/></TrimoraSettings>",
         S_OK, false},
        {"external entity",
         "<!DOCTYPE r [<!ENTITY x SYSTEM \"file:///etc/passwd\">]><TrimoraSettings><Environment "
         "IsAutoQueue=\"&x;\"/><TrimoraQueue ClassName=\"TrimoraQueue\"/></TrimoraSettings>",
         E_FAIL, false},
    };
    for (const Case& c : cases) {
        WriteSettings(c.text);
        AppContext context;
        ASSERT_EQ(context.Initialize(), S_OK);
        const SettingsLoadResult result = LoadSettings(context, SettingsPath());
        // Success or failure is compared, not the exact code.
        EXPECT_EQ(SUCCEEDED(result.result), SUCCEEDED(c.expected)) << c.what;
        EXPECT_EQ(context.IsAutoQueue(), c.autoQueue) << c.what;
        EXPECT_EQ(result.startQueue, c.autoQueue) << c.what;
        // Ten is also the length of the default list at first start, so the defaults are still in
        // place after good and bad files alike.
        EXPECT_EQ(FileList(context.Queue())->GetCount(), 10) << c.what;
    }
}

TEST_F(SettingsFileTest, AFailedSaveKeepsThePreviousFileAndSaysWhy)
{
    AppContext context;
    ASSERT_EQ(context.Initialize(), S_OK);
    WriteSettings("previous");
    int error = 0;
    {
        // The limit holds for the whole process, so the inner scope ends it before anything else
        // is checked. The eight bytes of "previous" were written before it and are not affected.
        const FileSizeLimit limit(16);  // the new file cannot be written whole
        EXPECT_EQ(SaveSettings(context, SettingsPath(), &error), TRIMORA_E_FILE_WRITE);
    }
    // The system's own error must come through beside the general write failure, so that the
    // reason can be shown.
    EXPECT_EQ(error, EFBIG);
    std::ifstream in(SettingsPath());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "previous");
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{"TrimoraSettings.xml"}) << "the temporary file is removed";
}

TEST_F(SettingsFileTest, TheQueueStartsOnlyAfterTheViewIsAttached)
{
    WriteSettings(
        "<TrimoraSettings><Environment IsAutoQueue=\"1\"/><TrimoraQueue "
        "ClassName=\"TrimoraQueue\"/></TrimoraSettings>");
    AppContext context;
    AppStartup startup(context);
    ASSERT_EQ(startup.OpenContext(SettingsPath()), S_OK);
    // The request is in the file, but no view is attached yet, so the start is refused and the
    // queue stays idle.
    EXPECT_EQ(startup.StartQueueIfRequested(), E_FAIL);
    EXPECT_FALSE(context.Queue()->IsRunning());
    auto inbox = trimora::CreateQueueEventInbox();
    ViewLists lists;
    ASSERT_EQ(startup.AttachView(lists, inbox->Handle()), S_OK);
    EXPECT_EQ(context.Queue()->GetNotifyWindow(), inbox->Handle());
    EXPECT_EQ(startup.StartQueueIfRequested(), S_OK);
    EXPECT_TRUE(context.Queue()->IsRunning());
    // Locals are destroyed in reverse order, lists and inbox before context, so the running queue
    // is shut down while both still exist.
    context.Shutdown();
}
