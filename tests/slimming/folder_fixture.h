// Folder and archive items on real files: a temp folder that is also $TMPDIR's parent (so the
// work folders of archives are seen), a queue with the environment's default settings, real
// images to slim, and the events the queue's callback saw.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/slimming/archives/zip/zip_reader.h"
#include "slimming/support/image_files.h"
#include "slimming/support/rule_fields.h"
#include "support/saved_env.h"
#include "support/temp_folder.h"
#include "trimora/environment.h"
#include "trimora/exports.h"
#include "trimora/folder.h"

namespace foldertest {

using ruletest::MakePair;
using ruletest::RuleFields;
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

// A photo as PNG: the default records make it a much smaller JPEG.
inline std::string PhotoPng(uint32_t width = 160, uint32_t height = 120)
{
    return imagefiles::AsText(imagefiles::Png(imagefiles::Photo({width, height})));
}

inline bool DecodesAsJpeg(const std::string& bytes)
{
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
           static_cast<unsigned char>(bytes[1]) == 0xD8 &&
           !imagefiles::Decoded(imagefiles::AsBytes(bytes)).raster.Empty();
}

// Every file and folder below root, relative, folders with a trailing "/", sorted.
inline std::vector<std::string> TreeOf(const std::string& root)
{
    std::vector<std::string> names;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        std::string name = std::filesystem::relative(it->path(), root).string();
        if (it->is_directory() && !it->is_symlink())
            name += '/';
        names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

class FolderTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        ASSERT_EQ(::mkdir(P("tmp").c_str(), 0700), 0);
        ::setenv("TMPDIR", P("tmp").c_str(), 1);
        ASSERT_EQ(CreateTrimoraQueue(queue_.Put()), S_OK);
        ASSERT_EQ(GetTrimoraEnvironment()->CreateDefaultSettings(queue_.Get(), nullptr), S_OK);
        queue_->SetUserValue(reinterpret_cast<uintptr_t>(this));
        queue_->SetCallback(&FolderTest::Record);
    }
    void TearDown() override
    {
        if (queue_)
            queue_->SetCallback(nullptr);
        queue_.Reset();
        TempFolderTest::TearDown();
    }

    // The queue's file list with a record in front that gives folders a folder output.
    void GiveFoldersFolderOutput() { SetRecord(DataTypeFolder, 0, DataTypeFolder); }

    // A record of type, with the minimum rate and new type, first in the queue's list in place of
    // any other record of type.
    void SetRecord(TrimoraDataType type, int32_t minRate, TrimoraDataType newType)
    {
        ComPtr<ITrimoraParams> current;
        queue_->GetFileParams(current.Put(), nullptr, nullptr);
        TrimoraParam record{};
        record.cbSize = sizeof record;
        record.ClassName = TrimoraParam_ClassName;
        record.TargetDataType = type;
        record.NewDataType = newType;
        record.TrimoraMinRate = minRate;
        ComPtr<ITrimoraParams> list;
        ASSERT_EQ(CreateTrimoraParams(list.Put(), nullptr), S_OK);
        ASSERT_EQ(list->AddNew(&record, nullptr), S_OK);
        for (int32_t i = 0; i < current->GetCount(); ++i) {
            if (current->GetItem(i)->GetRecord(0)->TargetDataType != type) {
                ASSERT_EQ(list->Add(current->GetItem(i)), S_OK);
            }
        }
        queue_->SetTrimoraParams(list.Get());
    }

    // The document list: PNG pictures become JPEG; with othersKeepTheirType every other picture
    // keeps its type (as the default list's "any image" record says).
    void DocumentPngBecomesJpeg(bool othersKeepTheirType = false)
    {
        ComPtr<ITrimoraParams> list;
        ASSERT_EQ(CreateTrimoraParams(list.Put(), nullptr), S_OK);
        TrimoraParamForImage record;
        InitImageParamRecord(&record);
        record.TargetDataType = DataTypePng;
        record.NewDataType = DataTypeJpeg;
        ASSERT_EQ(list->AddNew(&record, nullptr), S_OK);
        if (othersKeepTheirType) {
            record.TargetDataType = DataTypeImageCategory;
            record.NewDataType = 0;
            ASSERT_EQ(list->AddNew(&record, nullptr), S_OK);
        }
        queue_->SetDocumentTrimoraParams(list.Get());
    }

    ComPtr<ITrimoraFolder> Folder(const std::string& path)
    {
        ComPtr<ITrimoraItem> item;
        EXPECT_EQ(queue_->AddFolder(W(path).c_str(), nullptr, nullptr, nullptr, item.Put()), S_OK);
        ComPtr<ITrimoraFolder> folder;
        if (item) {
            EXPECT_EQ(item.As(folder), S_OK);
        }
        return folder;
    }

    // The child of the folder's last run whose path ends with "/" and name.
    static ITrimoraItem* Child(ITrimoraFolder* folder, const std::string& name)
    {
        const std::u16string suffix = plat::FromFsBytes("/" + name);
        ITrimoraQueue* inner = folder->GetInnerQueue();
        for (int32_t i = 0; i < inner->GetCount(); ++i) {
            const std::u16string path = inner->GetItem(i)->GetOriginalFileName();
            if (path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0)
                return inner->GetItem(i);
        }
        return nullptr;
    }

    // What the archive named zip (in the test's folder) holds, unpacked into a fresh folder.
    std::vector<std::string> EntriesOf(const std::string& zip)
    {
        const std::string into = P("unpacked-" + std::to_string(++m_unpacked));
        EXPECT_EQ(::mkdir(into.c_str(), 0700), 0);
        const HRESULT hr = ExtractZip(W(zip), plat::FromFsBytes(into), {});
        EXPECT_TRUE(SUCCEEDED(hr)) << zip << " " << std::hex << hr;
        return TreeOf(into);
    }
    std::string EntryBytes(const std::string& name)
    {
        return ReadBytes(P("unpacked-" + std::to_string(m_unpacked) + "/" + name));
    }

    std::vector<DWORD> Codes()
    {
        std::lock_guard lock(m_mutex);
        return m_codes;
    }

    std::vector<std::string> TemporaryFolderEntries() { return TreeOf(P("tmp")); }

    testsupport::SavedEnv savedTmp_{"TMPDIR"};
    ComPtr<ITrimoraQueue> queue_;

private:
    static HRESULT Record(DWORD code, HRESULT, ITrimoraQueue* queue, ITrimoraItem*, QueueProgress*, const char16_t*)
    {
        auto* self = reinterpret_cast<FolderTest*>(queue->GetUserValue());
        std::lock_guard lock(self->m_mutex);
        self->m_codes.push_back(code);
        return S_OK;
    }

    std::mutex m_mutex;
    std::vector<DWORD> m_codes;
    int m_unpacked = 0;
};

}  // namespace foldertest
