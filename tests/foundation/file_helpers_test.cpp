/*
 * Runs the engine's file helpers against real files and compares what they answer with what
 * std::filesystem and plain reads see on disk. Paths are built as UTF-16 engine text below a
 * per-test root and turned into file-system bytes where the standard library needs them, so one
 * name reaches both sides. The fixtures stack: FileHelpers supplies the root and path shortcuts,
 * WalkFolderTreeTest adds a small tree and two result collections, and RecycleTest redirects the
 * trash. A derived SetUp has to call its base first, because the paths it builds start with
 * m_root.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/foundation/file_helpers.h"
#include "engine/foundation/memory_data.h"
#include "platform/fs.h"
#include "platform/trash.h"
#include "platform/trash_test_hooks.h"
#include "platform/utf.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"

namespace {

using std::u16string;
namespace fs = std::filesystem;

// A failed conversion is recorded as a non-fatal test failure, so the caller carries on with
// whatever text came back.
std::string Bytes(const u16string& path)
{
    std::string bytes;
    EXPECT_TRUE(plat::ToFsBytes(path, bytes));
    return bytes;
}

// GetSize counts bytes, hence the division by two for UTF-16 units. A null object becomes a
// visible marker, so a comparison fails with readable text instead of dereferencing null.
u16string Text(const ComPtr<IMemoryPartData>& data)
{
    if (!data)
        return u"<none>";
    return u16string(static_cast<const char16_t*>(data->GetConstData()), data->GetSize() / 2);
}

// Keeps the collection's own order, so comparing the result with an expected vector checks the
// order of a listing as well as its contents. Item sizes are in bytes and are halved to units.
std::vector<u16string> Paths(IMemoryDataCollection* collection)
{
    std::vector<u16string> paths;
    for (int32_t i = 0; i < collection->GetCount(); ++i) {
        IMemoryData* item = collection->GetItem(i);
        paths.emplace_back(static_cast<const char16_t*>(item->GetConstData()), item->GetSize() / 2);
    }
    return paths;
}

// A fresh folder for each test; names are given relative to it as engine text.
class FileHelpers : public testsupport::TempFolderTest {
protected:
    // The base goes first because m_root is converted from its root_; each path a test builds
    // afterwards depends on that value.
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_root = plat::FromFsBytes(root_);
    }

    // Joins by text alone, with no normalizing. A trailing or doubled separator in the relative
    // part therefore reaches the helper unchanged, which the folder-tree cases rely on.
    u16string At(const u16string& relative) const { return m_root + u"/" + relative; }
    std::string BytesAt(const u16string& relative) const { return Bytes(At(relative)); }

    void Write(const u16string& relative, const std::string& content) const
    {
        testsupport::WriteBytes(BytesAt(relative), content);
    }
    std::string Read(const u16string& relative) const { return testsupport::ReadBytes(BytesAt(relative)); }
    // Makes missing parents too, so "sub1/deeper" needs a single call. This overload throws when
    // the file system refuses.
    void MakeFolder(const u16string& relative) const { fs::create_directories(BytesAt(relative)); }

    u16string m_root;
};

TEST_F(FileHelpers, SizeAndKind)
{
    Write(u"empty", "");
    Write(u"five", "12345");
    MakeFolder(u"dir");
    // The answer -1 means there is nothing to measure (missing, null or empty path), while 0 is a
    // real size. A folder also answers 0, so size alone cannot tell it from an empty file;
    // IsDirectory does.
    EXPECT_EQ(GetFileSize64(At(u"missing").c_str()), -1);
    EXPECT_EQ(GetFileSize64(At(u"empty").c_str()), 0);
    EXPECT_EQ(GetFileSize64(At(u"five").c_str()), 5);
    EXPECT_EQ(GetFileSize64(At(u"dir").c_str()), 0);
    EXPECT_EQ(GetFileSize64(nullptr), -1);
    EXPECT_EQ(GetFileSize64(u""), -1);

    EXPECT_TRUE(IsDirectory(At(u"dir").c_str()));
    EXPECT_FALSE(IsDirectory(At(u"five").c_str()));
    EXPECT_FALSE(IsDirectory(At(u"missing").c_str()));
    EXPECT_FALSE(IsDirectory(nullptr));

    // A sparse file beyond 4 GiB reports its full 64-bit size.
    Write(u"large", "");
    std::error_code error;
    // The error_code overload is used because a file system may refuse a file this large; the size
    // check is then skipped rather than failed. 5 << 30 is 5,368,709,120, and a result cut to 32
    // bits would show up as 1,073,741,824.
    fs::resize_file(BytesAt(u"large"), 5ull << 30, error);
    if (!error) {
        // The operand is widened before the shift, since 5 << 30 does not fit a 32-bit int.
        EXPECT_EQ(GetFileSize64(At(u"large").c_str()), INT64{5} << 30);
    }
}

TEST_F(FileHelpers, CopyReplacesButNeverOntoItself)
{
    Write(u"a", "source");
    Write(u"b", "old");
    EXPECT_EQ(CopyFileHr(At(u"a").c_str(), At(u"b").c_str()), S_OK);
    EXPECT_EQ(Read(u"b"), "source");

    // The same file by text, through a hard link and through a symbolic link: refused, intact.
    fs::create_hard_link(BytesAt(u"a"), BytesAt(u"hard"));
    fs::create_symlink(BytesAt(u"a"), BytesAt(u"soft"));
    // Three spellings of one file. Comparing path text would catch just the first; the links need
    // the identity of the file itself.
    EXPECT_EQ(CopyFileHr(At(u"a").c_str(), At(u"a").c_str()), E_FAIL);
    EXPECT_EQ(CopyFileHr(At(u"a").c_str(), At(u"hard").c_str()), E_FAIL);
    EXPECT_EQ(CopyFileHr(At(u"a").c_str(), At(u"soft").c_str()), E_FAIL);
    // Opening the target for writing would have emptied the source before the first byte was read,
    // so the content is checked and not just the result code.
    EXPECT_EQ(Read(u"a"), "source");

    Write(u"readonly", "keep");
    fs::permissions(BytesAt(u"readonly"), fs::perms::owner_read | fs::perms::group_read);
    // The target exists but has no write permission, so the copy reports denied access and leaves
    // the old bytes in place.
    EXPECT_EQ(CopyFileHr(At(u"a").c_str(), At(u"readonly").c_str()), E_ACCESSDENIED);
    EXPECT_EQ(Read(u"readonly"), "keep");

    // A well-formed path with no file behind it is a plain failure; a null or empty path, on
    // either side, is an argument error.
    EXPECT_EQ(CopyFileHr(At(u"missing").c_str(), At(u"c").c_str()), E_FAIL);
    EXPECT_EQ(CopyFileHr(nullptr, At(u"c").c_str()), E_INVALIDARG);
    EXPECT_EQ(CopyFileHr(At(u"a").c_str(), u""), E_INVALIDARG);
}

TEST_F(FileHelpers, MoveKeepsAnExistingTargetWhenAsked)
{
    Write(u"src", "new");
    Write(u"dst", "protected");
    // With the last argument true an existing target blocks the move, and both files must survive
    // the refusal.
    EXPECT_EQ(MoveFileHr(At(u"src").c_str(), At(u"dst").c_str(), true), E_FAIL);
    EXPECT_EQ(Read(u"dst"), "protected");
    EXPECT_EQ(Read(u"src"), "new");

    // With false the target is replaced, and the source name must be gone: a copy that left it
    // behind would fail here.
    EXPECT_EQ(MoveFileHr(At(u"src").c_str(), At(u"dst").c_str(), false), S_OK);
    EXPECT_EQ(Read(u"dst"), "new");
    EXPECT_FALSE(fs::exists(BytesAt(u"src")));

    // Asking to keep a target has no effect when none exists.
    EXPECT_EQ(MoveFileHr(At(u"dst").c_str(), At(u"fresh").c_str(), true), S_OK);
    EXPECT_EQ(Read(u"fresh"), "new");
    EXPECT_EQ(MoveFileHr(At(u"missing").c_str(), At(u"x").c_str(), false), E_FAIL);
    EXPECT_EQ(MoveFileHr(u"", At(u"x").c_str(), false), E_INVALIDARG);
}

// A name longer than the file system takes says so, whichever helper meets it.
TEST_F(FileHelpers, NamesTooLongForTheFileSystemAreSaidToBe)
{
    Write(u"src", "kept");
    // 300 ASCII letters make 300 bytes, above the 255 that common Linux file systems allow for one
    // name. The source exists, so the error can come only from the target name.
    const u16string tooLong = At(u16string(300, u'n'));
    EXPECT_EQ(CopyFileHr(At(u"src").c_str(), tooLong.c_str()), E_FILENAME_EXCED_RANGE);
    EXPECT_EQ(MoveFileHr(At(u"src").c_str(), tooLong.c_str(), true), E_FILENAME_EXCED_RANGE);
    EXPECT_EQ(MoveFileHr(At(u"src").c_str(), tooLong.c_str(), false), E_FILENAME_EXCED_RANGE);
    EXPECT_EQ(DeleteExistingPath(tooLong.c_str(), false), E_FILENAME_EXCED_RANGE);
    EXPECT_EQ(DeletePath(tooLong.c_str(), false), E_FILENAME_EXCED_RANGE);
    // The two refused moves must not have consumed the source.
    EXPECT_EQ(Read(u"src"), "kept");
}

// One mapping of file errors for the whole engine; a caller may name its own plain failure.
TEST(ResultOfFsError, MapsEachFileError)
{
    const struct {
        plat::FsError error;
        HRESULT result;
    } cases[] = {
        {plat::FsError::Ok, S_OK},
        {plat::FsError::AccessDenied, E_ACCESSDENIED},
        {plat::FsError::NotFound, E_FAIL},
        {plat::FsError::Exists, TRIMORA_E_NO_OVERWRITE},
        {plat::FsError::CrossDevice, E_FAIL},
        {plat::FsError::TooLong, E_FILENAME_EXCED_RANGE},
        {plat::FsError::Changed, TRIMORA_E_ORIGINAL_CHANGED},
        {plat::FsError::Other, E_FAIL},
    };
    // Each row is checked twice, first with the default and then with a failure code named by the
    // caller. The number of the error is printed because the enumerator has no text of its own
    // here.
    for (const auto& c : cases) {
        EXPECT_EQ(ResultOfFsError(c.error), c.result) << static_cast<int>(c.error);
        // The caller's code replaces nothing but the plain E_FAIL. NotFound then yields
        // TRIMORA_E_FILE_WRITE, while AccessDenied stays E_ACCESSDENIED and Ok stays S_OK.
        const bool plain = c.result == E_FAIL;
        EXPECT_EQ(ResultOfFsError(c.error, TRIMORA_E_FILE_WRITE), plain ? TRIMORA_E_FILE_WRITE : c.result);
    }
    // errno values follow the same scheme: a read-only file system counts as denied access, and
    // EIO, which has no specific code, takes the one the caller passes.
    EXPECT_EQ(ResultOfErrno(ENAMETOOLONG), E_FILENAME_EXCED_RANGE);
    EXPECT_EQ(ResultOfErrno(EROFS), E_ACCESSDENIED);
    EXPECT_EQ(ResultOfErrno(EIO, TRIMORA_E_FILE_WRITE), TRIMORA_E_FILE_WRITE);
}

TEST_F(FileHelpers, TempFolderAndNames)
{
    const u16string folder = Text(GetTempFolderData());
    // Must stop the test on failure, since back() on an empty string is undefined.
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), u'/');
    EXPECT_TRUE(IsDirectory(folder.c_str()));

    const u16string first = Text(MakeTempFileName());
    const u16string second = Text(MakeTempFileName());
    EXPECT_NE(first, second);
    for (const u16string& name : {first, second}) {
        // A name is the temp folder, which already ends in its separator, followed by 32
        // lower-case hex digits. The digit search starts after the folder, whose own letters need
        // not be hex.
        ASSERT_EQ(name.size(), folder.size() + 32);
        EXPECT_EQ(name.compare(0, folder.size(), folder), 0);
        EXPECT_EQ(name.find_first_not_of(u"0123456789abcdef", folder.size()), u16string::npos);
        EXPECT_EQ(GetFileSize64(name.c_str()), -1);  // nothing is created
    }
}

TEST_F(FileHelpers, CreateFolderTreeCounts)
{
    // The result counts the folders newly made: a and a/b give 2. The part after the last
    // separator is taken as a file name and is not created.
    EXPECT_EQ(CreateFolderTree(At(u"a/b/file.pdf").c_str()), 2);
    EXPECT_TRUE(IsDirectory(At(u"a/b").c_str()));
    EXPECT_FALSE(fs::exists(BytesAt(u"a/b/file.pdf")));
    // The same call again finds both folders present, and 0 still means success.
    EXPECT_EQ(CreateFolderTree(At(u"a/b/file.pdf").c_str()), 0);
    // With a trailing separator there is no file name left, so d is made as well.
    EXPECT_EQ(CreateFolderTree(At(u"c/d/").c_str()), 2);
    EXPECT_TRUE(IsDirectory(At(u"c/d").c_str()));
    // The doubled separator adds no level of its own: x, y and z make 3.
    EXPECT_EQ(CreateFolderLevels(At(u"x//y/z/").c_str()), 3);
    EXPECT_TRUE(IsDirectory(At(u"x/y/z").c_str()));

    // -1 marks a missing path, which keeps it apart from 0, where there was nothing to make.
    EXPECT_EQ(CreateFolderTree(u""), -1);
    EXPECT_EQ(CreateFolderTree(nullptr), -1);
    EXPECT_EQ(CreateFolderLevels(nullptr), -1);
    // A bare file name lies in the current folder; no folder of that name is made.
    EXPECT_EQ(CreateFolderTree(u"file-helpers-bare-name.pdf"), 0);
    EXPECT_FALSE(fs::exists("file-helpers-bare-name.pdf"));
}

// root: A.txt b.pdf c.PDF sub1/{x.pdf deeper/y.pdf} sub2/
class WalkFolderTreeTest : public FileHelpers {
protected:
    // The files are created out of order (b before A), so a sorted listing cannot come from
    // creation order. The upper-case extension of c.PDF is there for the case-sensitive pattern
    // rows.
    void SetUp() override
    {
        FileHelpers::SetUp();
        MakeFolder(u"sub1/deeper");
        MakeFolder(u"sub2");
        for (const char16_t* file : {u"b.pdf", u"A.txt", u"c.PDF", u"sub1/x.pdf", u"sub1/deeper/y.pdf"})
            Write(file, "x");
    }

    // Starts with two new collections on each call, so results of an earlier walk never mix in.
    // Tests read m_files and m_folders afterwards, until the next call replaces them.
    HRESULT Walk(const u16string& folder, const char16_t* pattern, int depth,
                 const std::atomic<uint8_t>* cancel = nullptr)
    {
        m_files = NewMemoryDataCollection();
        m_folders = NewMemoryDataCollection();
        return WalkFolderTree(folder.c_str(), pattern, m_files.Get(), m_folders.Get(), depth, cancel);
    }

    // Prefixes the expected names with the root through At, giving the single-separator form the
    // walk has to produce.
    std::vector<u16string> Under(std::initializer_list<const char16_t*> relatives) const
    {
        std::vector<u16string> paths;
        for (const char16_t* relative : relatives)
            paths.push_back(At(relative));
        return paths;
    }

    ComPtr<IMemoryDataCollection> m_files;
    ComPtr<IMemoryDataCollection> m_folders;
};

TEST_F(WalkFolderTreeTest, DepthsPatternsAndOrder)
{
    struct Case {
        int depth;
        const char16_t* pattern;
        std::initializer_list<const char16_t*> files;
        std::initializer_list<const char16_t*> folders;
    };
    // Depth 0 lists the folder's own files and no folders; depth 1 also lists and enters sub1 and
    // sub2, but not sub1/deeper; -1 has no limit. The pattern filters files alone, so under
    // "*.pdf" the folders are still listed and entered, while c.PDF drops out because case counts.
    // Expected paths are in code-unit order: "A" before "b", and "sub1/deeper/y.pdf" before
    // "sub1/x.pdf".
    const Case cases[] = {
        {0, nullptr, {u"A.txt", u"b.pdf", u"c.PDF"}, {}},
        {1, nullptr, {u"A.txt", u"b.pdf", u"c.PDF", u"sub1/x.pdf"}, {u"sub1", u"sub2"}},
        {-1,
         nullptr,
         {u"A.txt", u"b.pdf", u"c.PDF", u"sub1/deeper/y.pdf", u"sub1/x.pdf"},
         {u"sub1", u"sub1/deeper", u"sub2"}},
        {-1, u"*.pdf", {u"b.pdf", u"sub1/deeper/y.pdf", u"sub1/x.pdf"}, {u"sub1", u"sub1/deeper", u"sub2"}},
        {0, u"*.pdf", {u"b.pdf"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth);
        EXPECT_EQ(Walk(m_root, c.pattern, c.depth), S_OK);
        EXPECT_EQ(Paths(m_files.Get()), Under(c.files));
        EXPECT_EQ(Paths(m_folders.Get()), Under(c.folders));
    }
    // The folder may end with its separator; the paths are joined with one.
    EXPECT_EQ(Walk(m_root + u"/", nullptr, 0), S_OK);
    EXPECT_EQ(Paths(m_files.Get()), Under({u"A.txt", u"b.pdf", u"c.PDF"}));
}

TEST_F(WalkFolderTreeTest, EmptyMissingAndUnmatched)
{
    EXPECT_EQ(Walk(At(u"sub2"), nullptr, -1), S_OK);
    EXPECT_EQ(m_files->GetCount(), 0);
    // S_FALSE is a success code, so a caller who needs to tell a missing folder from an empty one
    // must compare with it explicitly.
    EXPECT_EQ(Walk(At(u"missing"), nullptr, -1), S_FALSE);
    // At depth 0 a pattern that no name matches, even ignoring case, finds nothing at all.
    EXPECT_EQ(Walk(m_root, u"*.doc", 0), S_FALSE);
    // One that matches ignoring case is a successful search, though listing is case-sensitive.
    EXPECT_EQ(Walk(m_root, u"*.TXT", 0), S_OK);
    // A.txt makes the "*.TXT" search succeed, yet it is not listed because its case differs.
    EXPECT_EQ(m_files->GetCount(), 0);
    EXPECT_EQ(Walk(At(u"sub2"), u"*", 0), S_OK);  // "*" sees "." as a search would

    EXPECT_EQ(WalkFolderTree(nullptr, nullptr, nullptr, nullptr, 0, nullptr), E_INVALIDARG);
    EXPECT_EQ(WalkFolderTree(u"", nullptr, nullptr, nullptr, 0, nullptr), E_INVALIDARG);
    // Both collections may be null: the walk still runs and reports its result. The two failures
    // above are due to the folder argument.
    EXPECT_EQ(WalkFolderTree(m_root.c_str(), nullptr, nullptr, nullptr, -1, nullptr), S_OK);
}

// A folder path that leaves no room for the names inside fails rather than being cut.
TEST_F(WalkFolderTreeTest, TooLongPathFails)
{
    // The path comes to PATH_MAX - 2 units: root, one separator and PATH_MAX - root - 3 letters.
    // With its terminator it leaves one unit, enough for a separator but not for a name.
    const u16string longFolder = m_root + u"/" + u16string(PATH_MAX - m_root.size() - 3, u'a');
    EXPECT_EQ(Walk(longFolder, nullptr, -1), E_FAIL);
}

// Sets the cancel flag once it holds `after` entries, as another thread would mid-walk.
class CancellingCollection : public CMemoryDataCollection {
public:
    // Holds a reference to the flag, so the flag has to outlive the collection.
    CancellingCollection(std::atomic<uint8_t>& cancel, int32_t after) : m_cancel(cancel), m_after(after) {}
    // Inserts first and counts afterwards, so the entry that reaches the limit is kept. With a
    // limit of 2, the second insertion sets the flag. Relaxed order is enough because no other
    // data is handed over through it.
    int32_t Insert(IMemoryData* item, int32_t index, DWORD flags, int32_t* outIndex) override
    {
        const int32_t at = CMemoryDataCollection::Insert(item, index, flags, outIndex);
        if (GetCount() >= m_after)
            m_cancel.store(1, std::memory_order_relaxed);
        return at;
    }

private:
    std::atomic<uint8_t>& m_cancel;
    int32_t m_after;
};

TEST_F(WalkFolderTreeTest, CancelStopsTheWalk)
{
    std::atomic<uint8_t> cancel{0};
    auto files = ComPtr<IMemoryDataCollection>::Adopt(NewObject<CancellingCollection>(cancel, 2));
    ASSERT_TRUE(files);
    EXPECT_EQ(WalkFolderTree(m_root.c_str(), nullptr, files.Get(), nullptr, -1, &cancel), E_ABORT);
    // The tree holds five files; stopping at exactly two shows that the flag is looked at between
    // entries, not just once at the start.
    EXPECT_EQ(files->GetCount(), 2);

    EXPECT_EQ(Walk(m_root, nullptr, -1, &cancel), E_ABORT);  // already set: nothing listed
    EXPECT_EQ(m_files->GetCount(), 0);
    // The walk reads the flag and leaves it set, as the second call showed, so the caller has to
    // clear it before walking again.
    cancel.store(0);
    EXPECT_EQ(Walk(m_root, nullptr, -1, &cancel), S_OK);
}

// Linked folders are neither listed nor entered, so a link loop ends and nothing outside the
// tree is reached; a link to a file is listed like the file.
TEST_F(WalkFolderTreeTest, SymbolicLinks)
{
    // The first link points back to the root and the second to a sibling folder, so following
    // either would repeat files or never end. The target "gone" is never created, and that
    // dangling link must appear in neither list.
    fs::create_directory_symlink(Bytes(m_root), BytesAt(u"sub1/loop"));
    fs::create_directory_symlink(BytesAt(u"sub1"), BytesAt(u"sub2/linked"));
    fs::create_symlink(BytesAt(u"b.pdf"), BytesAt(u"sub2/file-link.pdf"));
    fs::create_symlink(BytesAt(u"gone"), BytesAt(u"sub2/dangling.pdf"));
    EXPECT_EQ(Walk(m_root, nullptr, -1), S_OK);
    EXPECT_EQ(Paths(m_files.Get()),
              Under({u"A.txt", u"b.pdf", u"c.PDF", u"sub1/deeper/y.pdf", u"sub1/x.pdf", u"sub2/file-link.pdf"}));
    EXPECT_EQ(Paths(m_folders.Get()), Under({u"sub1", u"sub1/deeper", u"sub2"}));
}

TEST_F(FileHelpers, DeleteExistingPath)
{
    MakeFolder(u"tree/inner");
    Write(u"tree/inner/f", "x");
    // A folder goes together with its contents; it need not be emptied first.
    EXPECT_EQ(DeleteExistingPath(At(u"tree").c_str(), false), S_OK);
    EXPECT_FALSE(fs::exists(BytesAt(u"tree")));

    Write(u"file", "x");
    EXPECT_EQ(DeleteExistingPath(At(u"file").c_str(), false), S_OK);
    EXPECT_FALSE(fs::exists(BytesAt(u"file")));
    EXPECT_EQ(DeleteExistingPath(At(u"missing").c_str(), false), E_FAIL);

    Write(u"readonly", "x");
    // POSIX lets a file be unlinked whatever its own permissions are, provided its folder is
    // writable. The refusal therefore has to come from a look at the file itself before deleting.
    fs::permissions(BytesAt(u"readonly"), fs::perms::owner_read);
    EXPECT_EQ(DeleteExistingPath(At(u"readonly").c_str(), false), E_ACCESSDENIED);
    EXPECT_TRUE(fs::exists(BytesAt(u"readonly")));

    // Null and empty paths get the same answer whether the trash is asked for or not.
    for (bool recycle : {false, true}) {
        EXPECT_EQ(DeleteExistingPath(nullptr, recycle), E_INVALIDARG);
        EXPECT_EQ(DeleteExistingPath(u"", recycle), E_INVALIDARG);
        EXPECT_EQ(DeletePath(nullptr, recycle), E_INVALIDARG);
        EXPECT_EQ(DeletePath(u"", recycle), E_INVALIDARG);
    }
}

// A link to a folder is removed as a link: the folder it points to keeps its contents.
TEST_F(FileHelpers, DeletingALinkLeavesItsTarget)
{
    MakeFolder(u"target");
    Write(u"target/keep", "x");
    fs::create_directory_symlink(BytesAt(u"target"), BytesAt(u"link"));
    EXPECT_EQ(DeleteExistingPath(At(u"link").c_str(), false), S_OK);
    // fs::exists would follow the link and report on the target; is_symlink looks at the link
    // itself.
    EXPECT_FALSE(fs::is_symlink(BytesAt(u"link")));
    EXPECT_EQ(Read(u"target/keep"), "x");

    fs::create_directory_symlink(BytesAt(u"target"), BytesAt(u"link2"));
    EXPECT_EQ(DeletePath(At(u"link2").c_str(), false), S_OK);
    EXPECT_EQ(Read(u"target/keep"), "x");
}

// Names are taken literally: "*" is an ordinary character, never a pattern.
TEST_F(FileHelpers, DeletePathTakesNamesLiterally)
{
    Write(u"a*", "x");
    Write(u"abc", "x");
    // Read as a pattern, "a*" would take "abc" along with it.
    EXPECT_EQ(DeletePath(At(u"a*").c_str(), false), S_OK);
    EXPECT_FALSE(fs::exists(BytesAt(u"a*")));
    EXPECT_TRUE(fs::exists(BytesAt(u"abc")));
}

// Points the home trash into the test's own folder, so recycled files can be inspected and the
// user's real trash stays out of it.
class RecycleTest : public FileHelpers {
protected:
    void SetUp() override
    {
        FileHelpers::SetUp();
        MakeFolder(u"xdg");
        setenv("XDG_DATA_HOME", BytesAt(u"xdg").c_str(), 1);
    }
    void TearDown() override
    {
        // The lookup is set through a free function and lives outside the fixture, so an empty one
        // is put back here to keep a test's fake mount from reaching the next test.
        plat::SetMountPointLookupForTests({});
        FileHelpers::TearDown();
    }

    // Constructed with the fixture, and so before SetUp overwrites the variable.
    testsupport::SavedEnv m_dataHome{"XDG_DATA_HOME"};
};

TEST_F(RecycleTest, MovesIntoTheTrash)
{
    MakeFolder(u"docs");
    Write(u"docs/report.pdf", "keep me");
    EXPECT_EQ(DeleteExistingPath(At(u"docs/report.pdf").c_str(), true), S_OK);
    EXPECT_FALSE(fs::exists(BytesAt(u"docs/report.pdf")));
    // The trash keeps two entries per item: the content under files, and a matching .trashinfo
    // record under info. Both have to be there after a successful move.
    EXPECT_EQ(Read(u"xdg/Trash/files/report.pdf"), "keep me");
    EXPECT_TRUE(fs::exists(BytesAt(u"xdg/Trash/info/report.pdf.trashinfo")));

    EXPECT_EQ(DeletePath(At(u"missing").c_str(), true), E_FAIL);
}

// When no trash can take the file, recycling fails and the file stays: it is never deleted.
TEST_F(RecycleTest, NoTrashKeepsTheFile)
{
    MakeFolder(u"volume");
    Write(u"volume/report.pdf", "keep me");
    // The folder stands for another mount whose trash cannot be made (a file is in its place).
    Write(u"volume/.Trash-" + plat::FromFsBytes(std::to_string(getuid())), "");
    // The lookup below compares text prefixes, so the mount path is taken with its links resolved.
    const std::string volume = fs::canonical(BytesAt(u"volume")).string();
    // Paths under the folder answer the folder and others answer "/", which puts the file on a
    // different mount from the home trash. The string is captured by value because the lookup
    // stays installed until TearDown, after this local is gone.
    plat::SetMountPointLookupForTests([volume](const std::string& path) {
        return path.compare(0, volume.size(), volume) == 0 ? volume : std::string("/");
    });
    EXPECT_EQ(DeletePath(At(u"volume/report.pdf").c_str(), true), E_FAIL);
    EXPECT_EQ(DeleteExistingPath(At(u"volume/report.pdf").c_str(), true), E_FAIL);
    EXPECT_EQ(Read(u"volume/report.pdf"), "keep me");
}

}  // namespace
