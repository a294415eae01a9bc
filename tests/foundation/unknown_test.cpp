/*
 * Exercises the reference-counted object base with a test class that exposes two interfaces from
 * one object. Interface queries hand out pointers to either part, all of them feed a single count,
 * and a global counter records when the destructor runs. The remaining tests cover the smart
 * pointer's assignment order, the library entry point, the numeric make-up of result codes and the
 * byte layout of identifiers.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "engine/foundation/library_entry_point.h"
#include "engine/foundation/unknown_impl.h"
#include "trimora/memory_data.h"

namespace {

// Shared by the tests here, so a test that checks it first sets it back to 0.
int g_destroyed = 0;

// An object with a second interface sub-object, as the naming rules have.
class Comparable : public CUnknownT<IMemoryDataCollection>, public ICompareObject {
public:
    ~Comparable() override { ++g_destroyed; }

    HRESULT QueryInterface(REFIID iid, void** out) override
    {
        // The cast moves the pointer to the second base, whose address differs from the object's.
        // Storing plain this would give callers the wrong method table.
        if (iid == IID_ICompareObject) {
            *out = static_cast<ICompareObject*>(this);
            AddRef();
            return S_OK;
        }
        return CUnknownT<IMemoryDataCollection>::QueryInterface(iid, out);
    }
    // One override serves both bases, so a call through either pointer changes the same count.
    ULONG AddRef() override { return CUnknownT<IMemoryDataCollection>::AddRef(); }
    ULONG Release() override { return CUnknownT<IMemoryDataCollection>::Release(); }
    int32_t Compare(IUnknown*, DWORD) override { return 0; }

    int32_t AddFrom(IMemoryDataCollection*, DWORD) override { return 0; }
    void Clear() override {}
    int32_t Insert(IMemoryData*, int32_t, DWORD, int32_t*) override { return -1; }
    int32_t Remove(IMemoryData*, DWORD) override { return 0; }
    int32_t Find(IMemoryData*, DWORD) override { return -1; }
    int32_t GetCount() override { return 0; }
    IMemoryData* GetItem(int32_t) override { return nullptr; }
};

}  // namespace

TEST(ObjectBase, UnansweredIdentifierLeavesThePointer)
{
    // A new object already carries one reference; Adopt takes it over without adding another.
    auto object = ComPtr<Comparable>::Adopt(NewObject<Comparable>());
    // A recognisable non-null value, never dereferenced, shows that a failed query leaves the
    // output alone instead of clearing it.
    void* untouched = reinterpret_cast<void*>(0x42);
    EXPECT_EQ(object->QueryInterface(IID_IPdfDocument, &untouched), E_NOTIMPL);
    EXPECT_EQ(untouched, reinterpret_cast<void*>(0x42));
    EXPECT_EQ(E_NOTIMPL, static_cast<HRESULT>(0x80004001));
}

TEST(ObjectBase, SubObjectsShareOneCount)
{
    g_destroyed = 0;
    Comparable* object = NewObject<Comparable>();
    IMemoryDataCollection* primary = object;

    ICompareObject* compare = nullptr;
    ASSERT_EQ(primary->QueryInterface(IID_ICompareObject, reinterpret_cast<void**>(&compare)), S_OK);
    EXPECT_NE(static_cast<void*>(compare), static_cast<void*>(primary));
    // One reference from creation, one from the query and one from this call make 3.
    EXPECT_EQ(compare->AddRef(), 3u);
    EXPECT_EQ(primary->Release(), 2u);

    IUnknown* unknown = nullptr;
    // Asking the second interface for IUnknown must lead back to the primary address, since COM
    // compares object identity through that pointer. The query raises the count to 3, and the
    // release below returns it to 2.
    ASSERT_EQ(compare->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(static_cast<void*>(unknown), static_cast<void*>(primary));
    EXPECT_EQ(unknown->Release(), 2u);

    EXPECT_EQ(compare->Release(), 1u);
    EXPECT_EQ(g_destroyed, 0);
    EXPECT_EQ(primary->Release(), 0u);
    EXPECT_EQ(g_destroyed, 1);
}

TEST(ObjectBase, HolderAssignmentTakesBeforeItDrops)
{
    g_destroyed = 0;
    auto a = ComPtr<IMemoryDataCollection>::Adopt(NewObject<Comparable>());
    a = a.Get();  // same pointer: nothing happens
    ComPtr<IMemoryDataCollection> b = a;
    // The holders a and b account for 2, so 3 here also proves that the self-assignment added
    // nothing.
    EXPECT_EQ(a->AddRef(), 3u);
    a->Release();
    // Only b still holds the object now, so it must survive until b is reset.
    a = nullptr;
    EXPECT_EQ(g_destroyed, 0);
    b.Reset();
    EXPECT_EQ(g_destroyed, 1);
}

TEST(ObjectBase, EntryPointAnswersTrueForEveryReason)
{
    for (auto reason : {LibraryEntryReason::ProcessAttach, LibraryEntryReason::ThreadAttach,
                        LibraryEntryReason::ThreadDetach, LibraryEntryReason::ProcessDetach})
        EXPECT_EQ(LibraryEntryPoint(reason), TRUE);
}

TEST(ObjectBase, ResultCodesFollowFacilityFour)
{
    EXPECT_TRUE(SUCCEEDED(TRIMORA_S_END_OF_FILE));
    EXPECT_TRUE(SUCCEEDED(TRIMORA_S_EXCLUDED));
    EXPECT_TRUE(FAILED(TRIMORA_E_IMAGE_NOT_LOADABLE));
    EXPECT_EQ(TRIMORA_S_END_OF_FILE, (4 << 16) | 1000);
    // The top bit marks failure, the facility sits from bit 16 up and the code fills the low 16
    // bits. With 5100 = 0x13EC this makes 0x800413EC; the cast avoids comparing a negative HRESULT
    // with an unsigned value.
    EXPECT_EQ(static_cast<uint32_t>(TRIMORA_E_FILE_WRITE), 0x80000000u | (4u << 16) | 5100u);
    EXPECT_EQ(static_cast<uint32_t>(E_OUTOFMEMORY), 0x8007000Eu);
}

// The identifier's memory layout is the one its registry form and its 32-digit name describe.
TEST(ObjectBase, IdentifierLayout)
{
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&IID_IAttachedDocument);
    const BYTE expected[16] = {0x68, 0x7C, 0xC4, 0xBE, 0x91, 0xB8, 0x57, 0x45,
                               0xBF, 0xC1, 0xFC, 0x4A, 0x94, 0x7C, 0x91, 0x7F};
    // Comparing raw bytes also fixes the byte order of the fields, which a comparison of two
    // identifiers would not reveal.
    EXPECT_EQ(std::memcmp(bytes, expected, 16), 0);
    EXPECT_FALSE(IID_IMemoryData == IID_IMemoryPartData);
}
