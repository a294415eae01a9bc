// Per-file processing on real files: a temp folder, a queue whose settings the test sets, a
// slimming step whose result the test decides, and the item events the queue's callback saw.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/slimming/items/plain_item_factory.h"
#include "engine/slimming/slim_step.h"
#include "pdf/support/pdf_text_builder.h"
#include "slimming/support/rule_fields.h"
#include "support/temp_folder.h"
#include "trimora/exports.h"

namespace itemtest {

using ruletest::MakePair;
using ruletest::RuleFields;
using testsupport::Exists;
using testsupport::ReadBytes;
using testsupport::WriteBytes;

struct SeenEvent {
    DWORD code = 0;
    HRESULT result = S_OK;
    bool withProgress = false;
    DWORD itemStatus = 0;  // the item's status when the event was sent
};

inline std::string FsPath(const char16_t* path)
{
    std::string bytes;
    EXPECT_TRUE(plat::ToFsBytes(path, bytes));
    return bytes;
}

// A valid PDF of a few hundred bytes: what a successful slimming writes.
inline std::string SmallPdf()
{
    pdftest::PdfText pdf;
    pdf.Object(1, "<</Type/Catalog/Pages 2 0 R>>");
    pdf.Object(2, "<</Type/Pages/Kids[]/Count 0>>");
    pdftest::ClassicSection(pdf, {{0, 0, 65535, 'f'}, {1, pdf.at[1], 0, 'n'}, {2, pdf.at[2], 0, 'n'}},
                            "/Size 3/Root 1 0 R");
    return pdf.text;
}

// What the originals hold: larger than any result, so that a result counts as reduced.
inline const std::string kOriginal(2000, 'O');

// A step that blocks until released or until the cancel flag is set (then E_ABORT).
class Gate {
public:
    void WaitEntered()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_entered; });
    }
    void Release()
    {
        std::lock_guard lock(m_mutex);
        m_released = true;
        m_changed.notify_all();
    }
    // In the step: true when released, false when cancelled.
    bool Pass(const CancelFlag* cancel)
    {
        std::unique_lock lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        while (!m_released) {
            if (cancel && cancel->load())
                return false;
            // The cancel flag has no way to wake us: look again now and then.
            m_changed.wait_for(lock, std::chrono::milliseconds(5));
        }
        return true;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_released = false;
};

class ItemTest : public testsupport::TempFolderTest {
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        m_previousStep = SetSlimStepForTests({});
        ASSERT_EQ(CreateTrimoraQueue(queue_.Put()), S_OK);
        queue_->SetUserValue(reinterpret_cast<uintptr_t>(this));
        queue_->SetCallback(&ItemTest::Record);
        ComPtr<ITrimoraParams> params;
        ASSERT_EQ(CreateTrimoraParams(params.Put(), nullptr), S_OK);
        ASSERT_EQ(params->Add(DocumentParam(5).Get()), S_OK);
        ASSERT_EQ(params->Add(ImageParam(5, 0).Get()), S_OK);
        queue_->SetTrimoraParams(params.Get());
        WriteBytes(P("a.pdf"), kOriginal);
    }
    void TearDown() override
    {
        SetSlimStepForTests(std::move(m_previousStep));
        if (queue_)
            queue_->SetCallback(nullptr);
        queue_.Reset();
        TempFolderTest::TearDown();
    }

    static ComPtr<ITrimoraParam> DocumentParam(int32_t minRate)
    {
        TrimoraParamForDocument record;
        InitDocumentParamRecord(&record);
        record.TrimoraMinRate = minRate;
        ComPtr<ITrimoraParam> param;
        EXPECT_EQ(CreateTrimoraParam(param.Put(), &record), S_OK);
        return param;
    }
    static ComPtr<ITrimoraParam> ImageParam(int32_t minRate, TrimoraDataType newType)
    {
        TrimoraParamForImage record;
        InitImageParamRecord(&record);
        record.TrimoraMinRate = minRate;
        record.NewDataType = newType;
        ComPtr<ITrimoraParam> param;
        EXPECT_EQ(CreateTrimoraParam(param.Put(), &record), S_OK);
        return param;
    }
    // The rules the queue gives its file items.
    void UseRules(const RuleFields& original, const RuleFields& output)
    {
        queue_->SetFileNameChanges(MakePair(original, output).Get());
    }

    ComPtr<ITrimoraItem> Item(std::string_view name, INT64 size = -1)
    {
        return NewPlainItem(queue_.Get(), W(name).c_str(), nullptr, size, nullptr, nullptr);
    }

    // The step writes bytes (none: nothing at all) and answers result with newType.
    void StepWrites(std::string bytes, HRESULT result = S_OK, TrimoraDataType newType = 0)
    {
        SetSlimStepForTests([bytes = std::move(bytes), result, newType](const char16_t*, const char16_t* destination,
                                                                        const TrimoraParam*, TrimoraDataType* type,
                                                                        const CancelFlag*) {
            if (!bytes.empty())
                WriteBytes(FsPath(destination), bytes);
            if (type)
                *type = newType;
            return result;
        });
    }

    std::vector<SeenEvent> ItemEvents()
    {
        std::lock_guard lock(m_eventsMutex);
        return m_events;
    }

    QueueProgress progress_{3, 7};
    ComPtr<ITrimoraQueue> queue_;

private:
    static HRESULT Record(DWORD code, HRESULT result, ITrimoraQueue* queue, ITrimoraItem* item, QueueProgress* progress,
                          const char16_t*)
    {
        const QueueEventKind kind = ClassifyQueueEvent(code);
        if (kind != QueueEventKind::ItemStatus && kind != QueueEventKind::ItemDone)
            return S_OK;
        auto* self = reinterpret_cast<ItemTest*>(queue->GetUserValue());
        std::lock_guard lock(self->m_eventsMutex);
        const bool withProgress = progress && progress->current == 3 && progress->total == 7;
        self->m_events.push_back({code, result, withProgress, item ? item->GetStatus() : 0});
        return S_OK;
    }

    SlimStep m_previousStep;
    std::mutex m_eventsMutex;
    std::vector<SeenEvent> m_events;
};

}  // namespace itemtest
